#pragma once
// The extension state service: owns the stored-reference store and the resolved records that the windows, the
// viewer framework and the settings dialog read. A reload rebuilds the settings snapshot; a refresh re-resolves the
// stored references into the runtime registry, whose address never changes. Mode 1 makes the store read-only
// (the standalone viewer's).

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionsourcecoordinator.h"

#include <QObject>

#include <memory>

class QSettings;

struct ExtensionRefreshSummary {
    bool ok = false;
    QStringList warnings;
    QStringList errors;
};

class ExtensionStateService : public QObject {
    Q_OBJECT
public:
    ExtensionStateService(QSettings* mainStore, ExtensionServiceContext context, int mode, QObject* parent = nullptr);
    ~ExtensionStateService() override;

    void reload(const ExtensionServiceContext& context);
    ExtensionRefreshSummary refresh();

    // The resolved records the program runs with; valid while the service lives.
    const ExtensionRegistry* currentState() const { return &m_runtime; }
    const ExtensionSourceRefreshResult* currentSnapshot() const { return &m_snapshot; }
    const QList<ExtensionRegistryReference>* retainedReferences() const { return &m_retained; }
    QList<ExtensionRegistryReference> references() const;
    // Puts earlier records back after the runtime refused to publish them.
    void restoreState(const ExtensionRegistry& records);
    QString installRoot() const { return m_context.installRoot; }
    const ExtensionReferenceStore& referenceStore() const { return m_store; }

    // The service behind a window's extension state object, or null.
    static const ExtensionStateService* fromObject(const QObject* object);

private:
    ExtensionReferenceStore m_store;
    ExtensionServiceContext m_context;
    std::unique_ptr<ExtensionSourceCoordinator> m_coordinator;
    ExtensionRegistry m_runtime;
    ExtensionRegistry m_snapshotRegistry;
    ExtensionSourceRefreshResult m_snapshot;
    QList<ExtensionRegistryReference> m_retained;
};
