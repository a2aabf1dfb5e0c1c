#pragma once
// Resolves the plug-in references stored in the settings into records (referenceresolution.h), drops the Preview
// plug-ins whose viewers would register under one name, and adds the install root's unreferenced packages. The
// refresh writes the references it updated back and replaces the runtime registry's records; the settings snapshot
// writes nothing. A reference that cannot be resolved is retained with diagnostics and yields no record.

#include "plugins/extensionregistry.h"
#include "plugins/extensionservicecontext.h"
#include "plugins/referenceresolution.h"

#include <QHash>

struct ExtensionSourceRefreshResult {
    bool applied = false;
    QStringList warnings;
    QStringList errors;
    QList<ExtensionRecord> records; // the settings view
    QList<ExtensionRegistryReference> retainedReferences;
    QHash<QString, PropertyDefaults> propertyDefaults;
    QHash<QString, ManifestDefaults> manifestDefaults;
};

class ExtensionSourceCoordinator {
public:
    ExtensionSourceCoordinator(ExtensionReferenceStore* store, ExtensionServiceContext context);

    // Resolves, writes the updated references back and, when all of that works, replaces the runtime's records.
    ExtensionSourceRefreshResult refresh(ExtensionRegistry& runtime);
    // The same resolution for the settings pages; writes nothing.
    ExtensionSourceRefreshResult buildSettingsSnapshot();
    // The same over references read from the store beforehand (and the warnings their reading gave); the store is
    // not touched, so this runs on any thread.
    ExtensionSourceRefreshResult buildSettingsSnapshot(QList<ExtensionRegistryReference> stored,
                                                       QStringList loadWarnings);

    const ExtensionServiceContext& context() const { return m_context; }

private:
    struct Pass;
    void resolve(Pass& pass);

    ExtensionReferenceStore* m_store;
    ExtensionServiceContext m_context;
};
