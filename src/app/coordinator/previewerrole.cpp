#include "app/coordinator/previewerrole.h"

#include "app/coordinator/coordinatorlog.h"
#include "app/coordinator/triggercontroller.h"
#include "platform/foreground.h"
#include "platform/frontfilemanager.h"
#include "platform/previewerservice.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

// The caller's window in the toolkit's coordinates: X gives device pixels, and each screen keeps its origin while
// its content is scaled by the screen's ratio.
std::optional<QRect> parentRectOf(const QString& handle)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const std::optional<QRect> native = glim::platform::parentWindowRect(handle);
    if (!native)
        return std::nullopt;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qreal ratio = s->devicePixelRatio();
        const QRect nativeArea(g.topLeft(), g.size() * ratio);
        if (!nativeArea.contains(native->center()))
            continue;
        const QPoint origin = g.topLeft();
        const QPoint topLeft = origin + (native->topLeft() - origin) / ratio;
        return QRect(topLeft, native->size() / ratio);
    }
    return std::nullopt;
}

// The folder of an absolute path ("/" for an item of the root); empty for no path.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : slash == 0 ? QStringLiteral("/") : QString();
}

} // namespace

using glim::platform::PreviewerDirection;
using glim::platform::PreviewerService;

PreviewerRole::PreviewerRole(TriggerController* trigger, WndManager* wndManager, QObject* parent)
    : QObject(parent), m_trigger(trigger), m_wndManager(wndManager), m_service(std::make_unique<PreviewerService>())
{
    connect(m_service.get(), &PreviewerService::showFileRequested, this,
            [this](const QString& path, const QString& handle, bool closeIfShown, bool followsSelection,
                   const QString& caller) {
                qCDebug(lcMain) << "[main]"
                                << "ShowFile from" << handle;
                // The help picture is no preview of the caller's item: it goes, and the call opens the preview
                // anew, over the caller's window.
                m_wndManager->putAwayHelp();
                m_inCall = followsSelection;
                m_callCaller = caller;
                m_callPath = path;
                m_callHandle = handle;
                m_trigger->onPreviewerShowFile(path, closeIfShown, parentRectOf(handle));
                m_inCall = false;
                m_callCaller.clear();
                takeFocusForCall(path, handle);
            });
    connect(m_service.get(), &PreviewerService::showFileRefused, this,
            [this](const QString& uri, glim::platform::PreviewerRefusal why) {
                qCDebug(lcMain) << "[main]"
                                << "previewer call refused" << uri.left(200);
                emit sigCallRefused(uri, why);
            });
    // Whatever the trigger shows decides where the arrow keys go: the file manager that called (when it follows the
    // selection Glim moves), or the viewer.
    connect(m_trigger, &TriggerController::sigTriggerHandled, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        m_shownByCall = m_inCall;
        // Whatever else shows now (the trigger key, another call) ends the following.
        if (!m_callCaller.isEmpty() && path == m_callPath)
            startFollowing(m_callCaller, m_callHandle, path);
        else
            stopFollowing();
    });
    connect(m_service.get(), &PreviewerService::closeRequested, m_wndManager, &WndManager::hideReceiver);
    connect(m_wndManager, &WndManager::sigReceiverShown, m_service.get(), [this] { m_service->setVisible(true); });
    connect(m_wndManager, &WndManager::sigReceiverHidden, m_service.get(), [this] {
        m_shownByCall = false;
        stopFollowing();
        m_service->setVisible(false);
    });
}

void PreviewerRole::takeFocusForCall(const QString& path, const QString& handle)
{
    // Glim through Xwayland, called from a Wayland window: a compositor that focuses no window it maps unasked
    // (mutter) leaves the keys with the file manager, and Space in the preview would not close it. An X11 caller keeps
    // its focus, as the trigger key's file manager does.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        handle.startsWith(QLatin1String("x11:")) ||
        (!handle.isEmpty() && handle.front().isDigit() && handle != QLatin1String("0")))
        return;
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (!receiver || !receiver->isWndVisible() || !isShowingPath(receiver, path))
        return;
    qCDebug(lcMain) << "[main]"
                    << "the preview asks for the focus (a Wayland caller)";
    receiver->setForeground();
}

PreviewerRole::~PreviewerRole()
{
    stopFollowing();
    if (qApp)
        qApp->removeEventFilter(this);
}

void PreviewerRole::startFollowing(const QString& caller, const QString& handle, const QString& path)
{
    // Nemo names its window by its decimal X id; 0, or no number, where it has none (Wayland).
    bool ok = false;
    const quint64 xid = handle.toULongLong(&ok);
    m_followFolder = folderOf(path);
    ++m_followGeneration;
    m_followReading = false;
    qCDebug(lcMain) << "[main]"
                    << "following the caller's selection in" << m_followFolder;
    glim::platform::followPreviewerCaller({caller, ok ? xid : 0, m_followFolder});
    m_trigger->setSelectionSource([this] { readFollowed(); });
}

void PreviewerRole::stopFollowing()
{
    if (m_followFolder.isEmpty())
        return;
    qCDebug(lcMain) << "[main]"
                    << "no longer following the caller's selection in" << m_followFolder;
    m_followFolder.clear();
    ++m_followGeneration;
    m_followReading = false;
    m_trigger->setSelectionSource({});
    glim::platform::stopFollowingPreviewerCaller();
}

void PreviewerRole::readFollowed()
{
    // One reading at a time: a caller slow to answer is not asked again until it did.
    if (m_followReading || m_followFolder.isEmpty())
        return;
    // The preview shows what the caller asked for, or what following it loaded: an item of the call's folder. One
    // that shows something else now (the command line, another program's request) is no longer the caller's.
    MainWndShell* receiver = m_wndManager->currentReceiver();
    const WndOptions* options = receiver ? receiver->wndOptions() : nullptr;
    if (!receiver || !options)
        return;
    bool named = false, inFolder = false;
    for (const QString& shown : {receiver->pendingRequest().naturalPath, options->requestedPath(), options->path()}) {
        if (shown.isEmpty())
            continue;
        named = true;
        inFolder |= folderOf(shown) == m_followFolder;
    }
    if (named && !inFolder) {
        stopFollowing();
        return;
    }
    m_followReading = true;
    const quint64 generation = m_followGeneration;
    glim::platform::readPreviewerCaller(
        this,
        [this, generation](std::optional<glim::platform::FileManagerSelection> s) { onFollowedRead(generation, s); });
}

void PreviewerRole::onFollowedRead(quint64 generation, const std::optional<glim::platform::FileManagerSelection>& s)
{
    if (generation != m_followGeneration)
        return;
    m_followReading = false;
    // Nothing selected that exists in the call's folder, or a tree that answered nothing: the preview stays.
    if (!s || s->editing || s->items.isEmpty())
        return;
    m_trigger->followSelection(s->items.first());
}

void PreviewerRole::start()
{
    if (m_service->start())
        qApp->installEventFilter(this);
}

bool PreviewerRole::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_shownByCall || !m_service->holdsRole())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    PreviewerDirection direction;
    switch (key->key()) {
    case Qt::Key_Up:
        direction = PreviewerDirection::Up;
        break;
    case Qt::Key_Down:
        direction = PreviewerDirection::Down;
        break;
    case Qt::Key_Left:
        direction = PreviewerDirection::Left;
        break;
    case Qt::Key_Right:
        direction = PreviewerDirection::Right;
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (!widget || !receiver || !receiver->isWndVisible() || widget->window() != receiver->window())
        return false;
    qCDebug(lcMain) << "[main]"
                    << "SelectionEvent" << quint32(direction);
    m_service->sendSelectionEvent(direction);
    return true;
}
