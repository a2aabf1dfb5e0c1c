#include "platform/filemanagers/busfolders.h"

#include "platform/frontfilemanager.h"
#include "platform/platformlog.h"
#include "platform/sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>

#include <unistd.h>

namespace glim::platform {

namespace {

bool busIsOurs(const QDBusConnection& bus)
{
    // The bus daemon answers for its own name with its own user.
    const QDBusReply<uint> owner = bus.interface()->serviceUid(QStringLiteral("org.freedesktop.DBus"));
    return owner.isValid() && owner.value() == ::getuid();
}

} // namespace

namespace filemanagers {

int busNamePid(BusPids& pids, const std::string& busName)
{
    if (busName.empty() || busName.size() > 255)
        return 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    auto known = pids.find(busName);
    if (known == pids.end()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        ask << QString::fromStdString(busName);
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 100);
        const int owner = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                              ? int(reply.arguments().first().toUInt())
                              : 0;
        if (pids.size() > 64)
            pids.clear();
        known = pids.emplace(busName, owner).first;
    }
    return known->second;
}

std::string busFolderOf(BusPids& pids, const std::string& busName, const std::string& objectPath, int pid)
{
    if (objectPath.empty() || objectPath.size() > 1024)
        return {};
    if (pid <= 0 || busNamePid(pids, busName) != pid)
        return {};
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromStdString(busName), QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 100);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto windows = qdbus_cast<QMap<QString, QStringList>>(value.value<QDBusArgument>());
    const QStringList locations = windows.value(QString::fromStdString(objectPath));
    return locations.isEmpty() ? std::string() : locations.first().toStdString();
}

} // namespace filemanagers

bool enableDesktopAccessibility()
{
    if (!sessionBusExpected())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !busIsOurs(bus))
        return false;
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(set, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcPlatform) << "accessibility could not be switched on:" << reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace glim::platform
