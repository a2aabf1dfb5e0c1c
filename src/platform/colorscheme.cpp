#include "platform/colorscheme.h"

#include "platform/sessionbus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>

namespace glim::platform {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Older portals wrap the value in a second variant; more than this is no answer.
constexpr int kMaxVariantDepth = 3;

ColorScheme schemeFromValue(QVariant v)
{
    for (int depth = 0; v.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        if (depth == kMaxVariantDepth)
            return ColorScheme::Unknown;
        v = v.value<QDBusVariant>().variant();
    }
    const int type = v.userType();
    if (type != QMetaType::UInt && type != QMetaType::Int)
        return ColorScheme::Unknown;
    const qlonglong value = v.toLongLong();
    return value == 1 ? ColorScheme::Dark : value == 2 ? ColorScheme::Light : ColorScheme::Unknown;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    ask(bus);
    watch();
}

DesktopColorScheme::DesktopColorScheme(std::function<QDBusConnection()> connectBus, QObject* parent)
    : QObject(parent)
{
    m_asker = std::thread([this, connectBus = std::move(connectBus)] {
        ask(connectBus());
        QMetaObject::invokeMethod(this, &DesktopColorScheme::watch, Qt::QueuedConnection);
    });
}

DesktopColorScheme::~DesktopColorScheme()
{
    if (m_asker.joinable())
        m_asker.join();
}

void DesktopColorScheme::ask(const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_answered = true;
        return;
    }
    // Any sender: a name's owner would be looked up with a call that waits for the bus. The whole message: a slot
    // with a variant among its parameters is refused until QtDBus has registered its own types. Before the question,
    // so that a change while it is out is not missed.
    QDBusConnection(bus).connect(QString(), QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface),
                                 QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface),
        QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // A portal that D-Bus must start first answers within its default time-out, while the start-up goes on.
    QDBusPendingCall pending = bus.asyncCall(call);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A change that came first is the answer already.
    if (!m_answered)
        m_pending = std::move(pending);
}

void DesktopColorScheme::watch()
{
    std::optional<QDBusPendingCall> pending;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answered || !m_pending || m_watcher)
            return;
        pending = m_pending;
    }
    m_watcher = new QDBusPendingCallWatcher(*pending, this);
    connect(m_watcher, &QDBusPendingCallWatcher::finished, this, &DesktopColorScheme::takeAnswer);
}

DesktopColorScheme* DesktopColorScheme::instance()
{
    static QPointer<DesktopColorScheme> one;
    static bool asked = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (one || !app || QThread::currentThread() != app->thread())
        return one;
    if (asked)
        return nullptr;
    asked = true;
    // Without a bus to find, a connection would fail anyway.
    if (!sessionBusExpected())
        return nullptr;
    one = new DesktopColorScheme([] { return QDBusConnection::sessionBus(); }, app);
    return one;
}

ColorScheme DesktopColorScheme::scheme()
{
    // Come in on the bus's thread, its delivery still queued here: taken now (isFinished doesn't wait).
    bool arrived = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        arrived = !m_answered && m_pending && m_pending->isFinished();
    }
    if (arrived)
        takeAnswer();
    return m_scheme;
}

bool DesktopColorScheme::answered()
{
    scheme();
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered;
}

void DesktopColorScheme::takeAnswer()
{
    std::optional<QDBusPendingCall> pending;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answered || !m_pending)
            return;
        m_answered = true;
        pending = std::move(m_pending);
        m_pending.reset();
    }
    const QDBusMessage reply = pending->reply();
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        set(schemeFromValue(reply.arguments().constFirst()));
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 3 || args.at(0).toString() != QLatin1String(kNamespace) ||
        args.at(1).toString() != QLatin1String(kKey))
        return;
    // A change says more than an answer to the question still on its way.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_answered = true;
        m_pending.reset();
    }
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    set(schemeFromValue(args.at(2)));
}

void DesktopColorScheme::set(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit changed(scheme);
}

ColorScheme desktopColorScheme()
{
    DesktopColorScheme* one = DesktopColorScheme::instance();
    return one ? one->scheme() : ColorScheme::Unknown;
}

} // namespace glim::platform
