#include "platform/sessionbus.h"

#include <QDBusConnection>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// What libdbus itself accepts in place of an address: the runtime folder's "bus" socket, owned by us.
bool hasRuntimeBusSocket()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat st {};
    const QByteArray path = runtime + "/bus";
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

bool preventSessionBusAutolaunch()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || hasRuntimeBusSocket())
        return false;
    // An address of no known transport fails at once; Qt keeps the failed default connection and never asks again.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    const bool connected = QDBusConnection::sessionBus().isConnected();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return !connected;
}

} // namespace glim::platform
