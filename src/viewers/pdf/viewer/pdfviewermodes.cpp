/*
 * Turns the stored display settings of the PDF viewer into values the view can use. Each reader
 * fetches its setting anew, since nothing is kept here, and the modes pass through a normaliser on
 * the way. The custom zoom comes out as the raw number and is bounded later, when initialZoom
 * combines it with the zoom mode and the page gap.
 */
#include "viewers/pdf/viewer/pdfviewermodes.h"

#include "settings/settingshelper.h"

#include <QVariant>

#include <algorithm>

namespace glim_pdf::modes {

QString normalizeZoomMode(const QString& mode)
{
    if (mode == QLatin1String("fit_width") || mode == QLatin1String("fit_height") || mode == QLatin1String("custom"))
        return mode;
    return QStringLiteral("default");
}

QString normalizePageGapMode(const QString& mode)
{
    if (mode == QLatin1String("solid_divider") || mode == QLatin1String("dashed_divider") ||
        mode == QLatin1String("wavy_divider"))
        return mode;
    return QStringLiteral("default");
}

QString normalizePageLayout(const QString& layout)
{
    return layout == QLatin1String("double") ? layout : QStringLiteral("single");
}

int toColorMode(int stored)
{
    return (stored == 1 || stored == 2) ? stored : 0;
}

quint8 zoomModeByte(const QString& mode)
{
    // Normalising first means an unknown name ends at 0, the same byte as "default".
    const QString m = normalizeZoomMode(mode);
    if (m == QLatin1String("fit_width"))
        return 1;
    if (m == QLatin1String("fit_height"))
        return 2;
    if (m == QLatin1String("custom"))
        return 3;
    return 0;
}

double pageSpacingFor(const QString& gapMode)
{
    return normalizePageGapMode(gapMode) == QLatin1String("default") ? 12.0 : 0.0;
}

// The current name is not normalised here: an unknown one such as "abc" gives "default", not
// "solid_divider".
QString nextPageGapMode(const QString& current)
{
    if (current == QLatin1String("default"))
        return QStringLiteral("solid_divider");
    if (current == QLatin1String("solid_divider"))
        return QStringLiteral("dashed_divider");
    if (current == QLatin1String("dashed_divider"))
        return QStringLiteral("wavy_divider");
    return QStringLiteral("default");
}

double boundedCustomZoom(double stored)
{
    // NaN fails every comparison; treat it like an unset value.
    if (!(stored > 0.0))
        return 1.0;
    // A stored 9.0 becomes 6.0 and 0.04 becomes 0.1.
    return std::clamp(stored, 0.1, 6.0);
}

InitialZoom initialZoom(const QString& defaultZoomMode, double customZoomValue, const QString& pageGapMode)
{
    InitialZoom z;
    const QString mode = normalizeZoomMode(defaultZoomMode);
    z.zoomMode = zoomModeByte(mode);
    // The custom factor counts in mode 3 only; the other modes start at the struct's scale of 1.0.
    if (z.zoomMode == 3)
        z.scale = boundedCustomZoom(customZoomValue);
    z.spacing = pageSpacingFor(pageGapMode);
    return z;
}

QString defaultZoomModeSetting()
{
    return normalizeZoomMode(SettingsHelper::instance()->getIni("PDF/default_zoom_mode").toString());
}

QString pageGapModeSetting()
{
    return normalizePageGapMode(SettingsHelper::instance()->getIni("PDF/page_gap_mode").toString());
}

QString pageLayoutSetting()
{
    return normalizePageLayout(SettingsHelper::instance()->getIni("PDF/page_layout").toString());
}

int colorModeSetting()
{
    bool ok = false;
    const int v = SettingsHelper::instance()->getIni("PDF/color_mode").toInt(&ok);
    // Text that is no number, or no value at all, leaves ok false and gives colour mode 0.
    return ok ? toColorMode(v) : 0;
}

double customZoomSetting(bool* valid)
{
    const QVariant v = SettingsHelper::instance()->getIni("PDF/custom_zoom_value");
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (valid)
        *valid = v.isValid() && ok;
    // The -1.0 marks a missing or unreadable number; boundedCustomZoom turns it into 1.0.
    return ok ? d : -1.0;
}

InitialZoom initialZoomFromSettings()
{
    return initialZoom(defaultZoomModeSetting(), customZoomSetting(), pageGapModeSetting());
}

} // namespace glim_pdf::modes
