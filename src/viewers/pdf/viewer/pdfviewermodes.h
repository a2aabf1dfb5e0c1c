#pragma once
// The PDF viewer's display modes as stored in the settings: names are normalised when read, so an unknown or
// differently cased text falls back to the mode's default.

#include <QString>
#include <QtGlobal>

namespace glim_pdf::modes {

// "fit_width", "fit_height", "custom" and "default" stay; anything else is "default".
QString normalizeZoomMode(const QString& mode);
// "solid_divider", "dashed_divider" and "wavy_divider" stay; anything else is "default".
QString normalizePageGapMode(const QString& mode);
// "double" stays; anything else is "single".
QString normalizePageLayout(const QString& layout);
// 1 and 2 stay; anything else is 0.
int toColorMode(int stored);
// Zoom-mode byte of the view transform for a normalised mode: 0 default, 1 fit width, 2 fit height, 3 custom.
quint8 zoomModeByte(const QString& mode);
// Page spacing for a normalised gap mode: 12 for "default", 0 for the divider modes.
double pageSpacingFor(const QString& gapMode);
// The next gap mode of the cycle: default, solid, dashed, wavy, default.
QString nextPageGapMode(const QString& current);
// The custom zoom factor: 1.0 for a value of 0 or less (or none), else bounded to [0.1, 6.0].
double boundedCustomZoom(double stored);

// The start values a new viewer takes from the settings before the per-file state may override them.
struct InitialZoom {
    double scale = 1.0;
    quint8 zoomMode = 0;
    double spacing = 12.0;
};
InitialZoom initialZoom(const QString& defaultZoomMode, double customZoomValue, const QString& pageGapMode);

// The settings readers of the modes (values normalised).
QString defaultZoomModeSetting();
QString pageGapModeSetting();
QString pageLayoutSetting();
int colorModeSetting();
// "PDF/custom_zoom_value"; valid is false when the key holds no value.
double customZoomSetting(bool* valid = nullptr);
InitialZoom initialZoomFromSettings();

} // namespace glim_pdf::modes
