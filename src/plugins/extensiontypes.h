#pragma once
// The small vocabulary of the plug-in system: capabilities, execution contracts, statuses, legacy sources, and the
// presentation and control state that the registry keeps per extension, with their stored names.

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

enum class ExtensionCapability { Preview = 0, Property = 1, Control = 2 };
enum class ExecutionContract { Legacy = 0, CanonicalV1 = 1, UserControlV1 = 2 };
enum class ExtensionStatus { Enabled = 0, Disabled = 1, Unknown = 2 };
enum class LegacySource { None = 0, PluginsLocal = 1, ControlsActions = 2 };
enum class ExtensionBackend { Dll = 0, Process = 1 };

inline size_t qHash(ExtensionCapability c, size_t seed = 0) noexcept
{
    return ::qHash(int(c), seed);
}

QString capabilityKey(ExtensionCapability capability);
std::optional<ExtensionCapability> capabilityFromKey(QStringView key);
QString extensionCapabilityName(ExtensionCapability capability);
QString executionContractName(ExecutionContract contract);
std::optional<ExecutionContract> executionContractFromName(QStringView name);
QString extensionStatusName(ExtensionStatus status);
ExtensionStatus extensionStatusFromVariant(const QVariant& value);
QString legacySourceName(LegacySource source);
std::optional<LegacySource> legacySourceFromName(QStringView name);

namespace preview_window {

// 0: the title and control bars follow the window's mode; 1: the plug-in asks for them to stay hidden.
using ChromeVisibility = int;

// How a window sizes itself: 0 Auto, 1 Auto with a maximum (maxRatio of the screen), 2 Fixed (width and height
// ratios of the screen).
struct WindowSizePolicy {
    int mode = 0;
    double widthRatio = 0.0;
    double heightRatio = 0.0;
    double maxRatio = 0.0;
};

} // namespace preview_window

using WindowSize = preview_window::WindowSizePolicy;

std::optional<WindowSize> windowSizeFromVariant(const QVariant& value);
QVariant windowSizeToVariant(const WindowSize& size);

// How a viewer type is presented: its bars' visibility and the window's size policy.
struct ViewerPresentation {
    preview_window::ChromeVisibility chromeVisibility = 0;
    WindowSize windowSize;
};

// The settings keys (bars, window size) of a built-in viewer group, e.g. "WebView/..." for "HTML"; none for
// plug-in and converter types. Names compare exactly.
std::optional<std::pair<QString, QString>> presentationKeysForViewer(const QString& type);
// An older plug-in map that describes a viewer: "type" dll or convert (any case) and, when roles are given, one
// role "viewer".
bool isLegacyViewerRecord(const QVariantMap& record);
preview_window::ChromeVisibility recordTitleCtrlVisibility(const QVariantMap& record);
WindowSize recordWindowSize(const QVariantMap& record);
// A built-in group reads its keys through readSetting (the plug-in map is not consulted); any other type takes the
// map that recordFor gives for it and the file when that map describes a viewer. Unreadable values are the defaults:
// bars constant, size Auto.
ViewerPresentation
resolveViewerPresentation(const QString& type, const QFileInfo& file,
                          const std::function<QVariant(QAnyStringView)>& readSetting,
                          const std::function<QVariantMap(const QString&, const QFileInfo&)>& recordFor);

struct ExtensionPreviewState {
    preview_window::ChromeVisibility titleCtrlVisibility = 0;
    WindowSize windowSize;
};

struct ExtensionControlState {
    bool closeAfterSuccess = true;
};
