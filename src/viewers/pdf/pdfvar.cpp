/*
 * Keeps the PDF colours in one hash that lives as long as the process: buildColorTable overwrites
 * the entry of every ColorKey, and getColor looks entries up without adding any. Until the first
 * build, each lookup logs an error and yields an invalid colour.
 */
#include "viewers/pdf/pdfvar.h"

#include "uikit/themes/apptheme.h"
#include "viewers/pdf/pdflog.h"

#include <QHash>

namespace glim_pdf::color {

namespace {
QHash<quint8, QColor>& table()
{
    static QHash<quint8, QColor> colours;
    return colours;
}
} // namespace

void buildColorTable(int theme)
{
    // The argument decides just the conditional entries below. app_theme::getColor does not
    // receive it, so those entries hold whatever it answers at the time of this call and need a
    // rebuild to pick up a change.
    const bool dark = theme != 0;
    auto& t = table();
    auto put = [&t](ColorKey key, const QColor& c) { t.insert(quint8(key), c); };
    put(ColorKey::PageAreaBackground, dark ? app_theme::getColor(2) : QColor(245, 245, 245, 255));
    put(ColorKey::PlaceholderGlyph, dark ? QColor(135, 125, 115, 255) : QColor(196, 196, 196, 255));
    put(ColorKey::Selection, app_theme::getColor(1));
    put(ColorKey::PanelBackground, app_theme::getColor(2));
    put(ColorKey::OutlinePageNumber, app_theme::getColor(4));
    put(ColorKey::Text, app_theme::getColor(50));
    put(ColorKey::SecondaryText, app_theme::getColor(51));
    put(ColorKey::PageShadow, app_theme::getColor(4));
    put(ColorKey::PageLabel, app_theme::getColor(4));
    put(ColorKey::SelectedPageLabel, app_theme::getColor(3));
    put(ColorKey::ErrorText, QColor(244, 67, 54, 255));
    put(ColorKey::EyeCareTint, dark ? QColor(255, 183, 77, 22) : QColor(244, 226, 198, 80));
    put(ColorKey::DarkTint, QColor(255, 180, 50, 8));
    put(ColorKey::DarkModeBackground, QColor(26, 26, 28, 255));
    put(ColorKey::EyeCareBackground, dark ? QColor(46, 40, 32, 255) : QColor(245, 239, 230, 255));
}

QColor getColor(ColorKey key)
{
    const auto& t = table();
    const auto it = t.constFind(quint8(key));
    if (it != t.constEnd())
        return it.value();
    GLIM_ERROR(lcPdf) << int(key);
    return QColor();
}

} // namespace glim_pdf::color
