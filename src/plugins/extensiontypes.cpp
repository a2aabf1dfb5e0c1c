/*
 * Converts the enums of the plug-in system to their stored names and back, and gives capabilities
 * a separate display name. The reverse lookups for capabilities, contracts and legacy sources loop
 * over the enumerators and compare with the forward function, so the spelling of a name exists in
 * one place. A new enumerator has to be added to both the switch and the loop's list.
 */
#include "plugins/extensiontypes.h"

#include <QStringList>

QString capabilityKey(ExtensionCapability capability)
{
    switch (capability) {
    case ExtensionCapability::Preview:
        return QStringLiteral("preview");
    case ExtensionCapability::Property:
        return QStringLiteral("property");
    case ExtensionCapability::Control:
        return QStringLiteral("control");
    }
    return {};
}

// The match is exact and case-sensitive: "preview" is found, "Preview" is not.
std::optional<ExtensionCapability> capabilityFromKey(QStringView key)
{
    for (ExtensionCapability c :
         {ExtensionCapability::Preview, ExtensionCapability::Property, ExtensionCapability::Control}) {
        if (key == capabilityKey(c))
            return c;
    }
    return std::nullopt;
}

QString extensionCapabilityName(ExtensionCapability capability)
{
    switch (capability) {
    case ExtensionCapability::Preview:
        return QStringLiteral("Preview");
    case ExtensionCapability::Property:
        return QStringLiteral("Property");
    case ExtensionCapability::Control:
        return QStringLiteral("Control");
    }
    return QStringLiteral("Unknown");
}

QString executionContractName(ExecutionContract contract)
{
    switch (contract) {
    case ExecutionContract::CanonicalV1:
        return QStringLiteral("canonical_v1");
    case ExecutionContract::UserControlV1:
        return QStringLiteral("user_control_v1");
    default:
        return QStringLiteral("legacy");
    }
}

// Unknown text gives no value instead of Legacy, although executionContractName falls back to
// "legacy" in the other direction.
std::optional<ExecutionContract> executionContractFromName(QStringView name)
{
    for (ExecutionContract c :
         {ExecutionContract::Legacy, ExecutionContract::CanonicalV1, ExecutionContract::UserControlV1}) {
        if (name == executionContractName(c))
            return c;
    }
    return std::nullopt;
}

QString extensionStatusName(ExtensionStatus status)
{
    switch (status) {
    case ExtensionStatus::Enabled:
        return QStringLiteral("enabled");
    case ExtensionStatus::Disabled:
        return QStringLiteral("disabled");
    default:
        return QStringLiteral("unknown");
    }
}

// Accepts names in any case and with surrounding spaces, then the numbers 0 and 1, which equal the
// enum's values. " Enabled " and 0 give Enabled, "1" gives Disabled, and 2 or an invalid value
// gives Unknown.
ExtensionStatus extensionStatusFromVariant(const QVariant& value)
{
    const QString text = value.toString().trimmed().toCaseFolded();
    if (text == QLatin1String("enabled"))
        return ExtensionStatus::Enabled;
    if (text == QLatin1String("disabled"))
        return ExtensionStatus::Disabled;
    bool ok = false;
    const int n = value.toInt(&ok);
    // A failed conversion also returns 0, so without the ok test unreadable text would count as
    // Enabled.
    if (ok && n == 0)
        return ExtensionStatus::Enabled;
    if (ok && n == 1)
        return ExtensionStatus::Disabled;
    return ExtensionStatus::Unknown;
}

QString legacySourceName(LegacySource source)
{
    switch (source) {
    case LegacySource::PluginsLocal:
        return QStringLiteral("plugins_local");
    case LegacySource::ControlsActions:
        return QStringLiteral("controls_actions");
    default:
        return {};
    }
}

// None is left out of the loop, so the result is a real source or no value.
std::optional<LegacySource> legacySourceFromName(QStringView name)
{
    for (LegacySource s : {LegacySource::PluginsLocal, LegacySource::ControlsActions}) {
        if (name == legacySourceName(s))
            return s;
    }
    return std::nullopt;
}
