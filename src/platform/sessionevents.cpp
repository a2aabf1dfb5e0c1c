#include "platform/sessionevents.h"

#include <QDBusConnection>

namespace glim::platform {

SessionEvents::SessionEvents(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_connected = true;
    const QString service = QStringLiteral("org.freedesktop.login1");
    bus.connect(service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    bus.connect(service, QStringLiteral("/org/freedesktop/login1/session/auto"),
                QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), this, SLOT(onUnlock()));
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
