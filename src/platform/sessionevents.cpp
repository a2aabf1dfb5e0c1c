#include "platform/sessionevents.h"

#include <QDBusConnection>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace glim::platform {

SessionEvents::SessionEvents(QObject* parent) : QObject(parent)
{
    // Connecting takes round trips to the bus daemon (its whole time-out when the daemon hangs): a worker connects,
    // and the subscriptions are made on this object's thread once it has. Gone before then, this object gets none.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> connected = promise->future();
    QThreadPool::globalInstance()->start([promise] {
        promise->start();
        promise->addResult(QDBusConnection::systemBus().isConnected());
        promise->finish();
    });
    connected.then(this, [this](bool up) {
        if (up)
            subscribe();
    });
}

void SessionEvents::subscribe()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    const QString service = QStringLiteral("org.freedesktop.login1");
    bus.connect(service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    bus.connect(service, QStringLiteral("/org/freedesktop/login1/session/auto"),
                QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    m_connected = true;
    emit connectedChanged();
}

void SessionEvents::onUnlock()
{
    emit unlocked();
}

void SessionEvents::onPrepareForSleep(bool start)
{
    if (start)
        emit suspending();
    else
        emit resumed();
}

} // namespace glim::platform
