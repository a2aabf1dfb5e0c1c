#include "plugins/extensionstateservice.h"

ExtensionStateService::ExtensionStateService(QSettings* mainStore, ExtensionServiceContext context, int mode,
                                             QObject* parent)
    : QObject(parent), m_store(mainStore, mode), m_context(std::move(context)),
      m_coordinator(std::make_unique<ExtensionSourceCoordinator>(&m_store, m_context))
{
}

ExtensionStateService::~ExtensionStateService() = default;

void ExtensionStateService::reload(const ExtensionServiceContext& context)
{
    m_context = context;
    m_coordinator = std::make_unique<ExtensionSourceCoordinator>(&m_store, m_context);
    m_snapshot = m_coordinator->buildSettingsSnapshot();
    m_snapshotRegistry.setRecords(m_snapshot.records);
    m_retained = m_snapshot.retainedReferences;
}

ExtensionRefreshSummary ExtensionStateService::refresh()
{
    const ExtensionRegistry before = m_runtime;
    ExtensionSourceRefreshResult result = m_coordinator->refresh(m_runtime);
    ExtensionRefreshSummary summary{result.applied, result.warnings, result.errors};
    if (result.applied) {
        QStringList errors;
        if (!ExtensionRegistry::validateExtensionRecords(m_runtime.records(), &errors)) {
            m_runtime = before;
            summary.ok = false;
            summary.errors += errors;
            return summary;
        }
        m_retained = result.retainedReferences;
    }
    return summary;
}

QList<ExtensionRegistryReference> ExtensionStateService::references() const
{
    return m_store.loadReferences();
}

void ExtensionStateService::restoreState(const ExtensionRegistry& records)
{
    m_runtime.setRecords(records.records());
}

const ExtensionStateService* ExtensionStateService::fromObject(const QObject* object)
{
    return qobject_cast<const ExtensionStateService*>(object);
}
