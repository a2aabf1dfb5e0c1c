// Fuzz target of the stylesheet reader behind the Markdown theme swatch: any text as the user's stylesheet and as a
// palette. A first byte of 0 repeats the rest up to the largest file read (1 MiB), so work that grows faster than
// the text shows as a time-out. A pair that is found is two valid colours; stripping comments only ever removes text.
#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0 && !bytes.isEmpty()) {
        const qsizetype copies = kCustomCssMaxBytes / bytes.size();
        bytes = bytes.repeated(copies > 0 ? copies : 1).left(kCustomCssMaxBytes);
    }
    const QString css = QString::fromUtf8(bytes);
    const QString stripped = stripCssComments(css);
    if (stripped.size() > css.size() || (!css.contains(QLatin1String("/*")) && stripped != css))
        std::abort();
    ThemePreviewColors colors;
    if (customCssColors(css, colors) && (!colors.background.isValid() || !colors.text.isValid()))
        std::abort();
    for (const bool dark : {false, true}) {
        ThemePreviewColors palette;
        if (cssThemeVariableColors(css, dark, palette) && (!palette.background.isValid() || !palette.text.isValid()))
            std::abort();
    }
    return 0;
}
