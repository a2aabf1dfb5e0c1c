#include "platform/previewerservice.h"

#include "platform/filemanagers/itempaths.h"
#include "platform/platformlog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QPointer>
#include <QVariantMap>

#include <atomic>

namespace glim::platform {

namespace {

std::atomic<bool> g_roleHeld{false};

const QString kIface2 = QStringLiteral("org.gnome.NautilusPreviewer2");
const QString kIface1 = QStringLiteral("org.gnome.NautilusPreviewer");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

// RequestName's flag and answers.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// Longest URI taken: a path of the longest folder text, every byte escaped.
constexpr int kMaxUriChars = 3 * int(filemanagers::kMaxFolderBytes) + 16;
constexpr int kMaxHandleChars = 256;

QString processName(uint pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64)).trimmed();
}

} // namespace

std::optional<QString> previewerLocalPath(const QString& uri)
{
    if (uri.size() > kMaxUriChars || !uri.startsWith(QLatin1String("file://")))
        return std::nullopt;
    const QByteArray utf8 = uri.toUtf8();
    const auto path = filemanagers::folderFromLocation(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!path || *path == "/")
        return std::nullopt;
    const size_t slash = path->rfind('/');
    if (!filemanagers::isSafeItemName(std::string_view(*path).substr(slash + 1)))
        return std::nullopt;
    return QString::fromStdString(*path);
}

bool previewerRoleHeld()
{
    return g_roleHeld.load();
}

// The object at /org/gnome/NautilusPreviewer: both interfaces and their one property.
class PreviewerObject : public QDBusVirtualObject {
public:
    explicit PreviewerObject(PreviewerService* owner) : m_owner(owner) {}

    QString introspect(const QString& path) const override
    {
        Q_UNUSED(path);
        return QStringLiteral(
            "<interface name=\"org.gnome.NautilusPreviewer2\">"
            "<method name=\"ShowFile\"><arg type=\"s\" name=\"uri\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"window_handle\" direction=\"in\"/>"
            "<arg type=\"b\" name=\"close_if_shown\" direction=\"in\"/></method>"
            "<method name=\"Close\"/>"
            "<signal name=\"SelectionEvent\"><arg type=\"u\" name=\"direction\"/></signal>"
            "<property name=\"Visible\" type=\"b\" access=\"read\"/>"
            "</interface>"
            "<interface name=\"org.gnome.NautilusPreviewer\">"
            "<method name=\"ShowFile\"><arg type=\"s\" name=\"uri\" direction=\"in\"/>"
            "<arg type=\"i\" name=\"xid\" direction=\"in\"/>"
            "<arg type=\"b\" name=\"close_if_shown\" direction=\"in\"/></method>"
            "<method name=\"Close\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString iface = message.interface();
        const QString member = message.member();
        const QString signature = message.signature();
        if (iface == kProps)
            return handleProperties(message, connection);
        const bool ours = iface.isEmpty() || iface == kIface2 || iface == kIface1;
        if (!ours)
            return false;
        if (member == QLatin1String("Close") && signature.isEmpty()) {
            connection.send(message.createReply());
            QMetaObject::invokeMethod(m_owner, &PreviewerService::closeRequested, Qt::QueuedConnection);
            return true;
        }
        // The newer Nautilus adds an activation token ("ssbs"); the older interface gives an X window id.
        if (member == QLatin1String("ShowFile") &&
            (signature == QLatin1String("ssb") || signature == QLatin1String("ssbs") ||
             signature == QLatin1String("sib"))) {
            const QVariantList args = message.arguments();
            const QString uri = args.at(0).toString();
            QString handle = signature == QLatin1String("sib") ? QString::number(args.at(1).toInt())
                                                                 : args.at(1).toString();
            handle.truncate(kMaxHandleChars);
            const bool closeIfShown = args.at(2).toBool();
            const auto path = previewerLocalPath(uri);
            if (!path) {
                qCInfo(lcPlatform).noquote() << "previewer: refused" << uri.left(512) << "(not a local file)";
                connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                         QStringLiteral("Not a local file: %1").arg(uri.left(512))));
                QMetaObject::invokeMethod(
                    m_owner, [owner = QPointer<PreviewerService>(m_owner), uri] {
                        if (owner)
                            emit owner->showFileRefused(uri);
                    },
                    Qt::QueuedConnection);
                return true;
            }
            connection.send(message.createReply());
            QMetaObject::invokeMethod(
                m_owner,
                [owner = QPointer<PreviewerService>(m_owner), p = *path, handle, closeIfShown] {
                    if (owner)
                        emit owner->showFileRequested(p, handle, closeIfShown);
                },
                Qt::QueuedConnection);
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("No method %1(%2)").arg(member, signature)));
        return true;
    }

private:
    bool handleProperties(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QVariantList args = message.arguments();
        const QString member = message.member();
        const QString iface = args.isEmpty() ? QString() : args.first().toString();
        if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
            if (iface == kIface2 && args.at(1).toString() == QLatin1String("Visible")) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_owner->isVisible()))));
                return true;
            }
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property")));
            return true;
        }
        if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
            QVariantMap all;
            if (iface == kIface2)
                all.insert(QStringLiteral("Visible"), m_owner->isVisible());
            connection.send(message.createReply(all));
            return true;
        }
        if (member == QLatin1String("Set")) {
            connection.send(
                message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("Visible is read-only")));
            return true;
        }
        return false;
    }

    PreviewerService* m_owner;
};

PreviewerService::PreviewerService(QObject* parent) : QObject(parent) {}

PreviewerService::~PreviewerService()
{
    stop();
}

bool PreviewerService::start()
{
    if (m_registered)
        return true;
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.startsWith("disabled:"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcPlatform) << "previewer: no session bus, Nautilus's Space is not offered";
        return false;
    }
    m_object = std::make_unique<PreviewerObject>(this);
    if (!bus.registerVirtualObject(QString::fromLatin1(kPreviewerObjectPath), m_object.get(),
                                   QDBusConnection::SingleNode)) {
        qCInfo(lcPlatform) << "previewer: the object path is taken in this process";
        m_object.reset();
        return false;
    }
    m_registered = true;
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameLost"), this, SLOT(onNameLost(QString)));
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    ask << QString::fromLatin1(kPreviewerBusName) << kDoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcPlatform).noquote() << "previewer: the name could not be asked for:" << reply.error().message();
            return;
        }
        onNameReply(reply.value());
    });
    return true;
}

void PreviewerService::onNameReply(uint code)
{
    if (code == kPrimaryOwner || code == kAlreadyOwner) {
        qCInfo(lcPlatform) << "previewer: Glim is the desktop's previewer (" << kPreviewerBusName << ")";
        setHeld(true);
        return;
    }
    // Someone else previews: say who, without waiting for it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << QString::fromLatin1(kPreviewerBusName);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const QString who = reply.isError() ? QStringLiteral("another program")
                                            : QStringLiteral("process %1 (%2)")
                                                  .arg(reply.value())
                                                  .arg(processName(reply.value()));
        qCInfo(lcPlatform).noquote() << "previewer: the name" << kPreviewerBusName << "is owned by" << who
                                     << "- Nautilus's Space stays with it";
    });
}

void PreviewerService::onNameLost(const QString& name)
{
    if (name == QLatin1String(kPreviewerBusName) && m_held) {
        qCInfo(lcPlatform) << "previewer: the name was lost";
        setHeld(false);
    }
}

void PreviewerService::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    g_roleHeld.store(held);
    emit roleChanged(held);
}

void PreviewerService::stop()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Not waited for: the bus gives the name back by itself when this process ends.
    if (m_held) {
        QDBusMessage release = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        release << QString::fromLatin1(kPreviewerBusName);
        bus.send(release);
    }
    bus.unregisterObject(QString::fromLatin1(kPreviewerObjectPath));
    m_registered = false;
    m_held = false;
    g_roleHeld.store(false);
}

void PreviewerService::setVisible(bool visible)
{
    if (m_visible.exchange(visible) == visible)
        return;
    if (!m_registered)
        return;
    QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(kPreviewerObjectPath), kProps,
                                                      QStringLiteral("PropertiesChanged"));
    changed << kIface2 << QVariantMap{{QStringLiteral("Visible"), visible}} << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

void PreviewerService::sendSelectionEvent(PreviewerDirection direction)
{
    if (!m_held)
        return;
    QDBusMessage event =
        QDBusMessage::createSignal(QString::fromLatin1(kPreviewerObjectPath), kIface2, QStringLiteral("SelectionEvent"));
    event << quint32(direction);
    QDBusConnection::sessionBus().send(event);
}

} // namespace glim::platform
