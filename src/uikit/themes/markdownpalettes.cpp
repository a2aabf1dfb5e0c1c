/*
 * Looks the key up in a fixed list before building the path, so an unknown key never ends up in
 * one.
 */
#include "uikit/themes/markdownpalettes.h"

QString markdownPaletteCss(const QString& key)
{
    static const char* const palettes[] = {"obsidian", "studio",    "papyrus", "amethyst",
                                           "prism",    "evergreen", "sahara",  "nordic"};
    for (const char* palette : palettes)
        if (key == QLatin1String(palette))
            return QStringLiteral(":/css/md_%1.css").arg(key);
    return {};
}
