#pragma once
// How one stored registry reference becomes a record: a user control action directly, an older entry through the
// legacy restore, a canonical package through its manifest under the install root. Whatever fails, the reference is
// retained (kept in the store with diagnostics that say why) and yields no record.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/extensionservicecontext.h"

#include <QHash>
#include <QStringList>

#include <optional>

struct PropertyDefaults {
    QStringList extensions;
    QStringList arguments;
};

struct ManifestDefaults {
    QStringList extensions;
    QHash<ExtensionCapability, QStringList> arguments;
};

struct ReferenceResolution {
    std::optional<ExtensionRecord> record;
    std::optional<ExtensionRegistryReference> resolvedReference; // canonical: the form to write back
    std::optional<ExtensionRegistryReference> retainedReference;
    std::optional<PropertyDefaults> propertyDefaults;
    std::optional<ManifestDefaults> manifestDefaults;
};

ReferenceResolution resolveUserControlReference(const ExtensionRegistryReference& ref, QStringList* warnings);
ReferenceResolution resolveLegacyReference(const ExtensionRegistryReference& ref,
                                           const ExtensionServiceContext& context, QStringList* warnings);
ReferenceResolution resolveCanonicalReference(const ExtensionRegistryReference& ref,
                                              const ExtensionServiceContext& context, QStringList* warnings);

// The user's state of a reference on its record: enabled (only with extensions), added time, presentation,
// control choice and orders.
void applyReferenceState(ExtensionRecord& record, const ExtensionRegistryReference& ref);
// The user's overrides that pass the manifest rules; one line per ignored override goes to `ignored`.
void applyReferenceOverrides(ExtensionRecord& record, const ExtensionRegistryReference& ref, QStringList& ignored);
// The reference's diagnostics about overrides (they contain "override", any case), in order.
QStringList overrideDiagnostics(const ExtensionRegistryReference& ref);
