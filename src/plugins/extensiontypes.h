#pragma once
// The small vocabulary of the plug-in system: capabilities, execution contracts, statuses, legacy sources, and the
// presentation and control state that the registry keeps per extension, with their stored names.

#include "plugins/viewerpresentation.h"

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

struct ExtensionPreviewState {
    int titleCtrlVisibility = 0; // 1: the bars are dynamic
    WindowSize windowSize;
};

struct ExtensionControlState {
    bool closeAfterSuccess = true;
};
