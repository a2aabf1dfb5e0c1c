#include "app/coordinator/extensionreloader.h"

#include "plugins/extensionreload.h"
#include "plugins/extensionstateservice.h"
#include "services/buildinfo.h"
#include "settings/plugininstalldir.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QProcessEnvironment>

ExtensionReloader::ExtensionReloader(ExtensionStateService* state, QSettings* store, QObject* parent)
    : QObject(parent), m_state(state), m_store(store)
{
}

// A worker still running keeps only its own copies; its result goes to a watcher that is gone with this object.
ExtensionReloader::~ExtensionReloader() = default;

void ExtensionReloader::reload(std::function<void()> then)
{
    m_waiters.push_back(std::move(then));
    const quint64 generation = ++m_generation;
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.programVersion = glim_core::buildinfo::version();
    context.installRoot = pluginInstallDir();
    auto* watcher = new QFutureWatcher<PreparedExtensionState>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation) {
            emit sigResultArrived(generation, false);
            return;
        }
        m_state->applyReload(watcher->result());
        // A continuation may start another reload: it waits for that one's result.
        const std::vector<std::function<void()>> waiters = std::exchange(m_waiters, {});
        const QPointer<ExtensionReloader> alive(this);
        for (const std::function<void()>& then : waiters) {
            if (then)
                then();
        }
        if (alive)
            emit sigResultArrived(generation, true);
    });
    watcher->setFuture(startExtensionReload(readExtensionReloadInput(m_store, std::move(context))));
}
