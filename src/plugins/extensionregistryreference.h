#pragma once
// One stored item of the extension registry ("Plugins/registry") as a value: where an extension comes from (a
// canonical package, an older plug-in or control-action entry, or a user control action) and what the user changed
// about it. Reading a stored item: parseRegistryReference, then readRegistryStateKeys, then validateRegistryReference;
// writing it: serializeRegistryReference.

#include "plugins/extensiontypes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct LegacyPayload {
    LegacySource source = LegacySource::None;
    int sourceIndex = 0;
    QVariantMap data;
};

struct UserControlAction {
    QString executable;
    QStringList arguments;
    QStringList extensions;
    QString note;
};

struct ExtensionOverrides {
    std::optional<QStringList> extensions;
    QHash<ExtensionCapability, QStringList> arguments;
};

struct ExtensionRegistryReference {
    QString id;
    QString packageRoot;
    QString manifestRelativePath;
    ExecutionContract executionContract = ExecutionContract::CanonicalV1;
    std::optional<LegacyPayload> legacyPayload;
    std::optional<UserControlAction> userControlAction;
    bool enabled = true;
    std::optional<ExtensionStatus> status;
    qint64 addedAt = 0;
    QHash<ExtensionCapability, int> capabilityOrdering;
    std::optional<ExtensionPreviewState> previewState;
    std::optional<ExtensionControlState> controlState;
    QVariantMap controlExtra;
    ExtensionOverrides overrides;
    QVariantMap overridesExtra;
    QSet<QString> clearedOverrideKeys;
    QSet<QString> clearedArgumentKeys;
    QVariantMap extraFields;
    QString displayName;
    QSet<ExtensionCapability> capabilityHints;
    QStringList diagnostics;
};

bool isKnownRegistryKey(QStringView key);
// A stored item's "schema_version": 1 when it has none, 0 when it is not a number.
int registryItemSchema(const QVariantMap& item);

// The identity part of a stored item; false with *error set when it cannot be read.
bool parseRegistryReference(const QVariantMap& item, ExtensionRegistryReference& out, QString* error = nullptr);

// The state keys of the same item (enabled, status, orders, overrides, presentation, control); texts go to warnings.
void readRegistryStateKeys(const QVariantMap& item, ExtensionRegistryReference& ref, QStringList* warnings);

bool validateRegistryReference(const ExtensionRegistryReference& ref, QString* error = nullptr);

// The stored item of a reference; what this version does not understand is written back as it was read.
QVariantMap serializeRegistryReference(const ExtensionRegistryReference& ref);
