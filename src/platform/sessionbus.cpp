#include "platform/sessionbus.h"

#include <QDBusConnection>
#include <QtGlobal>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// An address of no known transport fails at once; Qt keeps the failed default connection and never asks again.
constexpr const char* kFailingAddress = "disabled:";

std::atomic<bool> g_held{false};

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

bool busToFind()
{
    return !qEnvironmentVariableIsEmpty(kAddressVariable) || hasRuntimeBusSocket();
}

} // namespace

void holdSessionBusAutolaunch()
{
    if (g_held.load() || busToFind())
        return;
    qputenv(kAddressVariable, kFailingAddress);
    g_held.store(true);
}

bool preventSessionBusAutolaunch()
{
    if (!g_held.exchange(false)) {
        if (busToFind())
            return false;
        qputenv(kAddressVariable, kFailingAddress);
    }
    const bool connected = QDBusConnection::sessionBus().isConnected();
    if (qgetenv(kAddressVariable) == kFailingAddress)
        qunsetenv(kAddressVariable);
    return !connected;
}

bool sessionBusExpected()
{
    return !g_held.load() && qgetenv(kAddressVariable) != kFailingAddress && busToFind();
}

} // namespace glim::platform
