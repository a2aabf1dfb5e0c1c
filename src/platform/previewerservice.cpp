#include "platform/previewerservice.h"

#include "platform/core/processes.h"
#include "platform/filemanagers/itempaths.h"
#include "platform/platformlog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>

namespace glim::platform {

namespace {

constexpr PreviewerName kNames[2] = {kNautilusPreviewer, kNemoPreviewer};
constexpr int kNautilus = 0;

// Per name: its file manager's call reaches a previewer (Glim's, or another one Glim waits behind).
std::atomic<bool> g_callServes[2] = {false, false};

const QString kIface2 = QStringLiteral("org.gnome.NautilusPreviewer2");
const QString kIface1 = QStringLiteral("org.gnome.NautilusPreviewer");
const QString kNemoIface = QStringLiteral("org.nemo.Preview");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// RequestName's answers (asked without flags: queued, never replacing an owner, and replaceable by none).
constexpr uint kPrimaryOwner = 1;
constexpr uint kInQueue = 2;
constexpr uint kAlreadyOwner = 4;

// Longest URI taken: a path of the longest folder text, every byte escaped.
constexpr int kMaxUriChars = 3 * int(filemanagers::kMaxFolderBytes) + 16;
constexpr int kMaxHandleChars = 256;
// Longest call taken, its texts together: the longest URI, a handle and an activation token, with room to spare.
constexpr qsizetype kMaxCallChars = 64 * 1024;
// What a refusal repeats of the URI.
constexpr int kShownUriChars = 512;

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kBus, kBusPath, kBus, method);
}

// Whether the bytes of a path decoded from a URI are UTF-8: the clean-text check refuses them too, for another
// reason.
bool isUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

std::optional<QString> previewerLocalPath(const QString& uri, PreviewerRefusal* why)
{
    const auto refuse = [why](PreviewerRefusal r) -> std::optional<QString> {
        if (why)
            *why = r;
        return std::nullopt;
    };
    if (!uri.startsWith(QLatin1String("file://")))
        return refuse(PreviewerRefusal::NotLocal);
    if (uri.size() > kMaxUriChars)
        return refuse(PreviewerRefusal::BadName);
    const QByteArray utf8 = uri.toUtf8();
    const auto path = filemanagers::folderFromLocation(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!path) {
        const QStringView rest = QStringView(uri).mid(7);
        const QStringView host = rest.left(rest.indexOf(QLatin1Char('/')));
        if (rest.indexOf(QLatin1Char('/')) < 0 || (!host.isEmpty() && host != QLatin1String("localhost")))
            return refuse(PreviewerRefusal::NotLocal);
        const QByteArray decoded = QByteArray::fromPercentEncoding(utf8.mid(7 + host.size()));
        return refuse(isUtf8(decoded) ? PreviewerRefusal::BadName : PreviewerRefusal::NotUtf8);
    }
    const size_t slash = path->rfind('/');
    if (*path == "/" || !filemanagers::isSafeItemName(std::string_view(*path).substr(slash + 1)))
        return refuse(PreviewerRefusal::BadName);
    return QString::fromStdString(*path);
}

bool previewerCallServes(std::string_view program)
{
    for (int i = 0; i < 2; ++i) {
        if (program == kNames[i].caller)
            return g_callServes[i].load();
    }
    return false;
}

// A call as the user-interface thread gets it.
struct PreviewerCall {
    enum class Kind { Show, Close, Refused } kind = Kind::Close;
    QString path; // Show: the local file; Refused: the URI as given, cut
    QString handle;
    bool closeIfShown = false;
    bool followsSelection = false;
    QString caller; // Show, for Nemo's name: the caller's unique name on the bus
    PreviewerRefusal why = PreviewerRefusal::NotLocal;
};

// The one call waiting for the user-interface thread, shared by the service and its objects. Qt may still be inside
// an object's handler as the service stops: once closed, the box takes nothing, and the objects go later, on their
// own thread.
struct PreviewerMailbox {
    std::mutex lock;
    PreviewerService* owner = nullptr; // while open
    std::optional<PreviewerCall> waiting;
    bool posted = false;
    bool closed = false;

    // On the connection's thread: the last call wins; the user-interface thread is told once until it takes it.
    void post(PreviewerCall call)
    {
        std::lock_guard guard(lock);
        if (closed)
            return;
        waiting = std::move(call);
        if (std::exchange(posted, true))
            return;
        QMetaObject::invokeMethod(owner, &PreviewerService::deliverCall, Qt::QueuedConnection);
    }
    std::optional<PreviewerCall> take()
    {
        std::lock_guard guard(lock);
        posted = false;
        return std::exchange(waiting, std::nullopt);
    }
    // Nothing when closed.
    std::optional<bool> visible()
    {
        std::lock_guard guard(lock);
        if (closed)
            return std::nullopt;
        return owner->isVisible();
    }
};

class PreviewerObject;

// The objects at the names' paths, and their mailbox.
class PreviewerCalls {
public:
    explicit PreviewerCalls(PreviewerService* owner) : m_box(std::make_shared<PreviewerMailbox>())
    {
        m_box->owner = owner;
    }
    ~PreviewerCalls() { stop(); }

    bool start(QDBusConnection& bus);
    void stop();
    std::optional<PreviewerCall> take() { return m_box->take(); }

private:
    std::shared_ptr<PreviewerMailbox> m_box;
    PreviewerObject* m_objects[2] = {nullptr, nullptr};
    bool m_registered[2] = {false, false};
};

// The object at one name's path: its interfaces and the one property.
class PreviewerObject : public QDBusVirtualObject {
public:
    PreviewerObject(std::shared_ptr<PreviewerMailbox> box, int index) : m_box(std::move(box)), m_index(index) {}

    QString introspect(const QString& path) const override
    {
        Q_UNUSED(path);
        if (m_index != kNautilus) {
            return QStringLiteral("<interface name=\"org.nemo.Preview\">"
                                  "<method name=\"ShowFile\"><arg type=\"s\" name=\"uri\" direction=\"in\"/>"
                                  "<arg type=\"i\" name=\"xid\" direction=\"in\"/>"
                                  "<arg type=\"b\" name=\"close_if_already_visible\" direction=\"in\"/></method>"
                                  "<method name=\"Close\"/>"
                                  "</interface>");
        }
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

    // On the connection's own thread, the one this object lives in.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString iface = message.interface();
        const QString member = message.member();
        const QString signature = message.signature();
        if (iface == kProps)
            return handleProperties(message, connection);
        const bool ours =
            iface.isEmpty() || (m_index == kNautilus ? (iface == kIface2 || iface == kIface1) : iface == kNemoIface);
        if (!ours)
            return false;
        if (member == QLatin1String("Close") && signature.isEmpty()) {
            connection.send(message.createReply());
            m_box->post(PreviewerCall{});
            return true;
        }
        // The newer Nautilus adds an activation token ("ssbs"); the older interfaces give an X window id.
        const bool withHandle = signature == QLatin1String("ssb") || signature == QLatin1String("ssbs");
        if (member == QLatin1String("ShowFile") && (withHandle || signature == QLatin1String("sib"))) {
            const QVariantList args = message.arguments();
            qsizetype chars = 0;
            for (const QVariant& arg : args)
                chars += arg.typeId() == QMetaType::QString ? arg.toString().size() : 0;
            if (chars > kMaxCallChars) {
                qCInfo(lcPlatform) << "previewer: refused a call of" << chars << "characters";
                connection.send(message.createErrorReply(
                    QDBusError::LimitsExceeded,
                    QStringLiteral("A ShowFile call is at most %1 characters long").arg(kMaxCallChars)));
                return true;
            }
            const QString uri = args.at(0).toString();
            PreviewerCall call;
            call.handle = withHandle ? args.at(1).toString() : QString::number(args.at(1).toInt());
            call.handle.truncate(kMaxHandleChars);
            call.closeIfShown = args.at(2).toBool();
            call.followsSelection = m_index == kNautilus && withHandle && iface != kIface1;
            const auto path = previewerLocalPath(uri, &call.why);
            if (!path) {
                const QString shown = uri.left(kShownUriChars);
                qCInfo(lcPlatform).noquote() << "previewer: refused" << shown << "(not a local file)";
                connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                         QStringLiteral("Not a local file: %1").arg(shown)));
                call.kind = PreviewerCall::Kind::Refused;
                call.path = shown;
                m_box->post(std::move(call));
                return true;
            }
            connection.send(message.createReply());
            call.kind = PreviewerCall::Kind::Show;
            call.path = *path;
            if (m_index != kNautilus)
                call.caller = message.service();
            m_box->post(std::move(call));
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
        const bool hasVisible = m_index == kNautilus && iface == kIface2;
        if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
            if (hasVisible && args.at(1).toString() == QLatin1String("Visible")) {
                const std::optional<bool> visible = m_box->visible();
                if (!visible)
                    return false;
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*visible))));
                return true;
            }
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property")));
            return true;
        }
        if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
            QVariantMap all;
            if (hasVisible)
                all.insert(QStringLiteral("Visible"), m_box->visible().value_or(false));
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

    std::shared_ptr<PreviewerMailbox> m_box;
    int m_index;
};

bool PreviewerCalls::start(QDBusConnection& bus)
{
    // Qt calls a virtual object on the thread the object lives in. On the thread that reads the connection (the one
    // its interface object lives in) a call is answered as it is read: it never waits for another thread, and its
    // message is freed where it was read. Freed on another thread, a message that took the connection past the bytes
    // libdbus holds for it (63 MiB) would leave the connection not reading any more: Qt turns reading back on only
    // from its own thread.
    QThread* reader = bus.interface()->thread();
    for (int i = 0; i < 2; ++i) {
        m_objects[i] = new PreviewerObject(m_box, i);
        m_objects[i]->moveToThread(reader);
        m_registered[i] = bus.registerVirtualObject(QString::fromLatin1(kNames[i].objectPath), m_objects[i],
                                                    QDBusConnection::SingleNode);
        if (!m_registered[i]) {
            stop();
            return false;
        }
    }
    return true;
}

void PreviewerCalls::stop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (int i = 0; i < 2; ++i) {
        if (m_registered[i])
            bus.unregisterObject(QString::fromLatin1(kNames[i].objectPath));
        m_registered[i] = false;
    }
    {
        std::lock_guard guard(m_box->lock);
        m_box->closed = true;
        m_box->owner = nullptr;
    }
    // A call Qt found before the object was unregistered may still be in its handler on the connection's thread,
    // and deleting the object from here would pull it away under that call; on that thread, Qt's own bookkeeping of
    // the deletion would wait on that thread itself. Closed, the objects do nothing more: they stay, two small
    // objects for the life of the process.
    for (PreviewerObject*& object : m_objects)
        object = nullptr;
}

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
        qCInfo(lcPlatform) << "previewer: no session bus, Nautilus's and Nemo's Space are not offered";
        return false;
    }
    m_calls = std::make_unique<PreviewerCalls>(this);
    if (!m_calls->start(bus)) {
        qCInfo(lcPlatform) << "previewer: an object path is taken in this process";
        m_calls.reset();
        return false;
    }
    m_registered = true;
    m_requests = new QObject(this);
    bus.connect(kBus, kBusPath, kBus, QStringLiteral("NameAcquired"), this, SLOT(onNameAcquired(QString)));
    bus.connect(kBus, kBusPath, kBus, QStringLiteral("NameLost"), this, SLOT(onNameLost(QString)));
    for (int i = 0; i < 2; ++i)
        askForName(i);
    return true;
}

void PreviewerService::askForName(int index)
{
    QDBusMessage ask = busCall(QStringLiteral("RequestName"));
    ask << QString::fromLatin1(kNames[index].busName) << 0u;
    setNameState(index, NameState::Asking);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, 5000), m_requests);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, index](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            setNameState(index, NameState::Unasked);
            qCInfo(lcPlatform).noquote() << "previewer: the name" << kNames[index].busName
                                         << "could not be asked for:" << reply.error().message();
            return;
        }
        onNameReply(index, reply.value());
    });
}

void PreviewerService::onNameReply(int index, uint code)
{
    if (code == kPrimaryOwner || code == kAlreadyOwner) {
        setNameState(index, NameState::Held);
        return;
    }
    if (code != kInQueue) {
        setNameState(index, NameState::Unasked);
        qCInfo(lcPlatform) << "previewer: the name" << kNames[index].busName << "was not given (" << code << ")";
        return;
    }
    // Another previewer serves the file manager's call meanwhile. The name may have come already (NameAcquired
    // arrives before the answer when the owner left in between).
    if (m_names[index] == NameState::Asking)
        setNameState(index, NameState::Queued);
    tellOwner(index);
}

// Says who holds a name Glim waits for, without waiting for the answer.
void PreviewerService::tellOwner(int index)
{
    QDBusMessage ask = busCall(QStringLiteral("GetConnectionUnixProcessID"));
    ask << QString::fromLatin1(kNames[index].busName);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, 5000), m_requests);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [index](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        ProcessInfo info;
        QString who = QStringLiteral("another program");
        if (!reply.isError()) {
            who = QStringLiteral("process %1").arg(reply.value());
            if (processInfo(pid_t(reply.value()), &info))
                who += QStringLiteral(" (%1)").arg(
                    QString::fromStdString(info.exePath.empty() ? info.name : info.exePath));
        }
        qCInfo(lcPlatform).noquote() << "previewer: the name" << kNames[index].busName << "is owned by" << who
                                     << "- its file manager's Space stays with it; Glim takes the name when it quits";
    });
}

void PreviewerService::onNameAcquired(const QString& name)
{
    for (int i = 0; i < 2; ++i) {
        if (m_names[i] != NameState::Unasked && name == QLatin1String(kNames[i].busName))
            setNameState(i, NameState::Held);
    }
}

void PreviewerService::onNameLost(const QString& name)
{
    for (int i = 0; i < 2; ++i) {
        if (m_names[i] == NameState::Held && name == QLatin1String(kNames[i].busName)) {
            qCInfo(lcPlatform) << "previewer: the name" << kNames[i].busName << "was lost";
            setNameState(i, NameState::Unasked);
        }
    }
}

void PreviewerService::setNameState(int index, NameState state)
{
    const NameState before = m_names[index];
    if (before == state)
        return;
    const bool held = holdsRole();
    m_names[index] = state;
    g_callServes[index].store(state == NameState::Queued || state == NameState::Held);
    if (state == NameState::Held)
        qCInfo(lcPlatform) << "previewer: Glim is the desktop's previewer (" << kNames[index].busName << ")";
    if (holdsRole() != held)
        emit roleChanged(holdsRole());
}

bool PreviewerService::holdsRole() const
{
    return m_names[0] == NameState::Held || m_names[1] == NameState::Held;
}

void PreviewerService::stop()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(kBus, kBusPath, kBus, QStringLiteral("NameAcquired"), this, SLOT(onNameAcquired(QString)));
    bus.disconnect(kBus, kBusPath, kBus, QStringLiteral("NameLost"), this, SLOT(onNameLost(QString)));
    // Answers still on their way are dropped with their watchers.
    delete m_requests;
    m_requests = nullptr;
    // Not waited for: the bus handles it after a request still on its way, and gives the names back by itself when
    // this process ends. A name waited for leaves its queue the same way.
    for (int i = 0; i < 2; ++i) {
        if (m_names[i] != NameState::Unasked) {
            QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
            release << QString::fromLatin1(kNames[i].busName);
            bus.send(release);
        }
        m_names[i] = NameState::Unasked;
        g_callServes[i].store(false);
    }
    m_calls.reset();
    m_registered = false;
}

void PreviewerService::deliverCall()
{
    if (!m_calls)
        return;
    std::optional<PreviewerCall> call = m_calls->take();
    if (!call)
        return;
    // Each receiver may end the service: nothing runs after the signal.
    switch (call->kind) {
    case PreviewerCall::Kind::Show:
        emit showFileRequested(call->path, call->handle, call->closeIfShown, call->followsSelection, call->caller);
        return;
    case PreviewerCall::Kind::Close:
        emit closeRequested();
        return;
    case PreviewerCall::Kind::Refused:
        emit showFileRefused(call->path, call->why);
        return;
    }
}

void PreviewerService::setVisible(bool visible)
{
    if (m_visible.exchange(visible) == visible)
        return;
    if (!m_registered)
        return;
    QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(kNautilusPreviewer.objectPath), kProps,
                                                      QStringLiteral("PropertiesChanged"));
    changed << kIface2 << QVariantMap{{QStringLiteral("Visible"), visible}} << QStringList();
    QDBusConnection::sessionBus().send(changed);
}

void PreviewerService::sendSelectionEvent(PreviewerDirection direction)
{
    if (m_names[kNautilus] != NameState::Held)
        return;
    QDBusMessage event = QDBusMessage::createSignal(QString::fromLatin1(kNautilusPreviewer.objectPath), kIface2,
                                                    QStringLiteral("SelectionEvent"));
    event << quint32(direction);
    QDBusConnection::sessionBus().send(event);
}

} // namespace glim::platform
