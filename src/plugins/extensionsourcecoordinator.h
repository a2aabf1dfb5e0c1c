#pragma once
// Resolves the plug-in references stored in the settings into records: a user control action directly, an older
// entry through the legacy restore, a canonical package through its manifest. A reference that cannot be resolved
// is retained with diagnostics that say why and yields no record.

#include "plugins/extensionregistry.h"
#include "plugins/installedpackages.h"

#include <QProcessEnvironment>

#include <optional>

struct ExtensionServiceContext {
    QProcessEnvironment environment;
    QString installRoot;
    std::optional<InstallRootInventory> inventory;
    QString appVersion; // empty: "4.8.0"
};

struct ExtensionSourceRefreshResult {
    bool applied = false;
    QStringList warnings;
    QStringList errors;
    QList<ExtensionRecord> records;
    QList<ExtensionRegistryReference> retainedReferences;
};

class ExtensionSourceCoordinator {
public:
    ExtensionSourceCoordinator(const ExtensionReferenceStore* store, ExtensionServiceContext context);

    // Resolves and, when the records validate, replaces the runtime registry's records.
    ExtensionSourceRefreshResult refresh(ExtensionRegistry& runtime);
    // The same resolution for the settings pages; writes nothing.
    ExtensionSourceRefreshResult buildSettingsSnapshot();

private:
    ExtensionSourceRefreshResult resolveAll();

    const ExtensionReferenceStore* m_store;
    ExtensionServiceContext m_context;
};

// Applies a reference's user state (enabled, added, orders, presentation, control) to its resolved record.
void applyReferenceState(const ExtensionRegistryReference& ref, ExtensionRecord& record);
