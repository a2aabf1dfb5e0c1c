// The desktop's colour scheme through the settings portal. The first answer is asked for over a private libdbus
// connection on a thread of its own, so that it can start before the application object and Qt's bus connection:
// a portal that D-Bus must start first then answers while the rest of the start-up runs.
#include "platform/sessionbus.h"
#include "platform/shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutex>

#include <dbus/dbus.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace glim::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Older portals wrap the value in a second variant; more than this is no answer.
constexpr int kMaxVariantDepth = 3;
// The reader's own time-out ends the call at the deadline; this covers handing the reply over.
constexpr auto kHandOver = std::chrono::milliseconds(20);
// How long after its time-out an answer asked for ahead still stands for the desktop's preference.
constexpr auto kFreshFor = std::chrono::seconds(5);

ColorScheme schemeFromValue(quint64 value)
{
    return value == 1 ? ColorScheme::Dark : value == 2 ? ColorScheme::Light : ColorScheme::Unknown;
}

ColorScheme schemeFromReply(DBusMessage* reply)
{
    DBusMessageIter iters[kMaxVariantDepth + 1];
    if (!dbus_message_iter_init(reply, &iters[0]))
        return ColorScheme::Unknown;
    int depth = 0;
    while (dbus_message_iter_get_arg_type(&iters[depth]) == DBUS_TYPE_VARIANT) {
        if (depth == kMaxVariantDepth)
            return ColorScheme::Unknown;
        dbus_message_iter_recurse(&iters[depth], &iters[depth + 1]);
        ++depth;
    }
    switch (dbus_message_iter_get_arg_type(&iters[depth])) {
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&iters[depth], &value);
        return schemeFromValue(value);
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&iters[depth], &value);
        return value < 0 ? ColorScheme::Unknown : schemeFromValue(quint64(value));
    }
    default:
        return ColorScheme::Unknown;
    }
}

// On the reader's thread: a connection of its own, closed again, so that nothing of it is left to Qt's.
ColorScheme readOverPrivateConnection(Clock::time_point deadline)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return ColorScheme::Unknown;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    ColorScheme scheme = ColorScheme::Unknown;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    DBusMessage* call =
        left > 0 ? dbus_message_new_method_call(kPortalService, kPortalPath, kSettingsInterface, "Read") : nullptr;
    if (call) {
        const char* space = kNamespace;
        const char* key = kKey;
        if (dbus_message_append_args(call, DBUS_TYPE_STRING, &space, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
            if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, int(left), &error)) {
                scheme = schemeFromReply(reply);
                dbus_message_unref(reply);
            } else {
                dbus_error_free(&error);
            }
        }
        dbus_message_unref(call);
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return scheme;
}

// Later questions go over Qt's connection.
ColorScheme queryDesktopColorScheme(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColorScheme::Unknown;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface),
        QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorScheme::Unknown;
    QVariant v = reply.arguments().constFirst();
    for (int depth = 0; depth < kMaxVariantDepth && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const qlonglong value = v.toLongLong(&ok);
    return ok && value >= 0 ? schemeFromValue(quint64(value)) : ColorScheme::Unknown;
}

struct Prefetched {
    std::shared_future<ColorScheme> answer;
    Clock::time_point deadline;
};

QMutex g_prefetchMutex;
std::optional<Prefetched> g_prefetched;

} // namespace

void prefetchDesktopColorScheme(int timeoutMs)
{
    const QMutexLocker lock(&g_prefetchMutex);
    if (g_prefetched)
        return;
    // Without a bus the first question fails at once anyway; a connection of libdbus's own would start one.
    if (!sessionBusExpected())
        return;
    auto promise = std::make_shared<std::promise<ColorScheme>>();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    try {
        std::thread([promise, deadline] { promise->set_value(readOverPrivateConnection(deadline)); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the first call asks itself.
        return;
    }
    g_prefetched = Prefetched{promise->get_future().share(), deadline};
}

ColorScheme desktopColorScheme(int timeoutMs)
{
    std::optional<Prefetched> prefetched;
    {
        const QMutexLocker lock(&g_prefetchMutex);
        prefetched = std::exchange(g_prefetched, std::nullopt);
    }
    // An answer nobody took during the start-up may be out of date by now (the theme setting asked for none then).
    if (!prefetched || Clock::now() > prefetched->deadline + kFreshFor)
        return queryDesktopColorScheme(timeoutMs);
    // A bus that never finishes the connection must not hold the caller past the time the question was given.
    if (prefetched->answer.wait_until(prefetched->deadline + kHandOver) != std::future_status::ready)
        return ColorScheme::Unknown;
    return prefetched->answer.get();
}

} // namespace glim::platform
