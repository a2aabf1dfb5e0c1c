/*
 * Ties message windows to Qt's event loop: a socket notifier on the thread dispatcher's descriptor
 * calls processPending, and a message for a window ends in dispatchMessage, which copies it into
 * Qt types, runs the handler and then emits the signal. The windows of one thread share that
 * notifier through a thread-local count of users. A window therefore has to be destroyed on the
 * thread that created it, or the wrong thread's count goes down.
 */
#include "platform/qtmessagewindow.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <mutex>

namespace glim::platform {

namespace {

// One notifier per thread watches the dispatcher of that thread for all its windows.
struct ThreadNotifier {
    QPointer<QSocketNotifier> notifier;
    int users = 0;
};

thread_local ThreadNotifier tlsNotifier;

void acquireNotifier()
{
    // The count rises in either case. The QPointer turns null if the notifier was deleted
    // elsewhere, and the next window then builds a new one although the count is above 0.
    if (tlsNotifier.users++ > 0 && tlsNotifier.notifier)
        return;
    auto* n = new QSocketNotifier(MessageDispatcher::current().fd(), QSocketNotifier::Read);
    QObject::connect(n, &QSocketNotifier::activated, n, [] { MessageDispatcher::current().processPending(); });
    tlsNotifier.notifier = n;
}

void releaseNotifier()
{
    // With two windows the first release takes the count from 2 to 1 and the notifier stays; the
    // second reaches 0 and retires it.
    if (--tlsNotifier.users > 0)
        return;
    if (QSocketNotifier* n = tlsNotifier.notifier) {
        // Possibly inside this notifier's own signal (a handler destroyed the last window).
        n->setEnabled(false);
        // A QObject must not be deleted while its own signal is being delivered, so the event loop
        // does it later; disabled above, it doesn't fire in between.
        n->deleteLater();
    }
    tlsNotifier.notifier = nullptr;
}

void routeLogToQt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MessageDispatcher::setLogSink(
            [](const std::string& line) { qWarning().noquote() << QString::fromStdString(line); });
    });
}

} // namespace

void QtMessageWindow::prepareThread()
{
    // Both are the thread's own objects with destructors: their first use registers those.
    MessageDispatcher::current();
    static_cast<void>(tlsNotifier.users);
}

QtMessageWindow::QtMessageWindow(const QString& className, const QString& title, QObject* parent, bool visible)
    : QObject(parent), m_className(className)
{
    // A static initializer runs once per process, at the first window; the registered type can
    // then travel through queued signal connections.
    static const int registered = qRegisterMetaType<QtWindowMessage>();
    Q_UNUSED(registered);
    routeLogToQt();
    MessageWindow::Options options;
    options.className = className.toStdString();
    options.title = title.toStdString();
    options.visible = visible;
    std::string error;
    m_window = MessageWindow::create(
        options, [this](const WindowMessage& m) { return dispatchMessage(m); }, &error);
    if (!m_window) {
        m_error = QString::fromStdString(error);
        return;
    }
    // Reached only with a registered window, and the destructor skips the release without one, so
    // each acquire has its one release.
    acquireNotifier();
}

QtMessageWindow::~QtMessageWindow()
{
    if (!m_window)
        return;
    m_window.reset();
    releaseNotifier();
}

bool QtMessageWindow::isValid() const
{
    return m_window != nullptr;
}

QString QtMessageWindow::errorString() const
{
    return m_error;
}

WindowHandle QtMessageWindow::handle() const
{
    return m_window ? m_window->handle() : 0;
}

QString QtMessageWindow::className() const
{
    return m_className;
}

QString QtMessageWindow::title() const
{
    return m_window ? QString::fromStdString(m_window->info().title) : QString();
}

void QtMessageWindow::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool QtMessageWindow::setTitle(const QString& title)
{
    return m_window && m_window->setTitle(title.toStdString());
}

bool QtMessageWindow::setVisible(bool visible)
{
    return m_window && m_window->setVisible(visible);
}

bool QtMessageWindow::markActivated()
{
    return m_window && m_window->markActivated();
}

void QtMessageWindow::followWindow(QWindow* window)
{
    if (!window || !m_window)
        return;
    // With `this` as context, the connections end with whichever of the two objects goes first.
    connect(window, &QWindow::windowTitleChanged, this, [this](const QString& t) { setTitle(t); });
    connect(window, &QWindow::visibleChanged, this, [this](bool v) { setVisible(v); });
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (window->isActive())
            markActivated();
    });
    if (m_window->info().title != window->title().toStdString())
        setTitle(window->title());
    if (m_window->info().visible != window->isVisible())
        setVisible(window->isVisible());
}

qint64 QtMessageWindow::dispatchMessage(const WindowMessage& m)
{
    QtWindowMessage q;
    q.window = m.window;
    q.msg = m.msg;
    q.wParam = m.wParam;
    q.lParam = m.lParam;
    q.data = QByteArray(m.data.data(), qsizetype(m.data.size()));
    q.senderPid = m.senderPid;
    // The handler may delete this object; keep what the signal needs first.
    QPointer<QtMessageWindow> self(this);
    // A copy, because the handler may replace itself through setHandler or delete this object
    // while it runs, which would destroy the member during its own call.
    const Handler handler = m_handler;
    const qint64 result = handler ? handler(q) : 0;
    // When the handler deleted this object the signal is skipped, but the sender still gets the
    // result.
    if (self)
        emit sigMessage(q, result);
    return result;
}

SendResult sendWindowMessage(WindowHandle target, quint32 msg, quint64 wParam, quint64 lParam, const QByteArray& data,
                             int timeoutMs)
{
    return sendMessage(target, msg, wParam, lParam, std::string_view(data.constData(), size_t(data.size())), timeoutMs);
}

} // namespace glim::platform
