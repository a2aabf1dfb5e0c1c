#pragma once
// How a viewer type is presented: whether the title and control bars stay or come and go, and which size the window
// takes. Built-in groups keep this in two settings keys, older plug-ins in their map, registry items in their preview
// state; all share the stored window-size forms below (1.0 for Auto, ["auto", r] for a limit, [w, h] for Fixed).

#include <QFileInfo>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace preview_window {

enum ChromeVisibility : int { Constant = 0, Dynamic = 1 };
enum SizeMode : int { Auto = 0, AutoMaxLimit = 1, Fixed = 2 };

struct WindowSizePolicy {
    SizeMode mode = Auto;
    double widthRatio = 0.0;  // Fixed: of the available screen area
    double heightRatio = 0.0; // Fixed
    double maxRatio = 0.0;    // AutoMaxLimit: the automatic size is limited to this share of the screen

    bool hasMaxLimit() const { return mode == AutoMaxLimit && maxRatio > 0.0; }
    double maxRatioOr(double fallback) const { return hasMaxLimit() ? maxRatio : fallback; }
    // Auto equals Auto whatever its leftover ratios; the ratios of the other modes compare fuzzily.
    friend bool operator==(const WindowSizePolicy& a, const WindowSizePolicy& b);
    friend bool operator!=(const WindowSizePolicy& a, const WindowSizePolicy& b) { return !(a == b); }
};

} // namespace preview_window

Q_DECLARE_METATYPE(preview_window::WindowSizePolicy)

using WindowSize = preview_window::WindowSizePolicy;

// A parsed window size; not ok means the input was not understood and the policy is Auto. Reads like an optional.
struct ParsedWindowSize {
    WindowSize policy;
    bool ok = false;

    explicit operator bool() const { return ok; }
    const WindowSize& operator*() const { return policy; }
    const WindowSize* operator->() const { return &policy; }
    WindowSize value_or(const WindowSize& fallback) const { return ok ? policy : fallback; }
};

// A finite number: the numeric types directly, a text after trimming (C locale). Bools and characters are not.
bool windowSizeNumber(const QVariant& value, double* out = nullptr);
// Finite and within 0.01 to 0.99, both ends included.
bool isWindowSizeRatio(double x);
ParsedWindowSize windowSizeFromPair(const QVariant& first, const QVariant& second);
ParsedWindowSize windowSizeFromVariant(const QVariant& value);
QVariant windowSizeToVariant(const WindowSize& size);

// Fixed: the ratios of the available size (rounded half away from zero); invalid for the other modes or when a side
// would be 0.
QSize fixedViewerSize(const WindowSize& policy, const QSize& available);
// fixedViewerSize bounded to maximum, then expanded to minimum (the minimum wins); invalid when there is none.
QSize clampViewerSize(const WindowSize& policy, const QSize& available, const QSize& minimum, const QSize& maximum);

// How a viewer type is presented: its bars' visibility and the window's size policy.
struct ViewerPresentation {
    preview_window::ChromeVisibility chromeVisibility = preview_window::Constant;
    WindowSize windowSize;
};

// The settings keys (bars, window size) of a built-in viewer group, e.g. "WebView/..." for "HTML"; none for
// plug-in and converter types. Names compare exactly.
std::optional<std::pair<QString, QString>> presentationKeysForViewer(const QString& type);
// An older plug-in map that describes a viewer: "type" dll or convert (any case) and, when roles are given, one
// role "viewer".
bool isLegacyViewerRecord(const QVariantMap& record);
preview_window::ChromeVisibility recordTitleCtrlVisibility(const QVariantMap& record);
// Dynamic stores 1; Constant removes the key rather than writing 0.
void setRecordTitleCtrlVisibility(QVariantMap& record, bool dynamic);
WindowSize recordWindowSize(const QVariantMap& record);
// Auto removes the key.
void setRecordWindowSize(QVariantMap& record, const WindowSize& size);
// A built-in group reads its keys through readSetting (the plug-in map is not consulted); any other type takes the
// map that recordFor gives for it and the file when that map describes a viewer. Unreadable values are the defaults:
// bars constant, size Auto.
ViewerPresentation
resolveViewerPresentation(const QString& type, const QFileInfo& file,
                          const std::function<QVariant(QAnyStringView)>& readSetting,
                          const std::function<QVariantMap(const QString&, const QFileInfo&)>& recordFor);
