#include "app/coordinator/previewerrole.h"

#include "app/coordinator/coordinatorlog.h"
#include "app/coordinator/triggercontroller.h"
#include "platform/foreground.h"
#include "platform/previewerservice.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"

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

} // namespace

using glim::platform::PreviewerDirection;
using glim::platform::PreviewerService;

PreviewerRole::PreviewerRole(TriggerController* trigger, WndManager* wndManager, QObject* parent)
    : QObject(parent), m_trigger(trigger), m_wndManager(wndManager), m_service(std::make_unique<PreviewerService>())
{
    connect(m_service.get(), &PreviewerService::showFileRequested, this,
            [this](const QString& path, const QString& handle, bool closeIfShown, bool followsSelection) {
                qCDebug(lcMain) << "[main]"
                                << "ShowFile from" << handle;
                // The help picture is no preview of the caller's item: it goes, and the call opens the preview
                // anew, over the caller's window.
                m_wndManager->putAwayHelp();
                m_inCall = followsSelection;
                m_trigger->onPreviewerShowFile(path, closeIfShown, parentRectOf(handle));
                m_inCall = false;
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
        if (!path.isEmpty())
            m_shownByCall = m_inCall;
    });
    connect(m_service.get(), &PreviewerService::closeRequested, m_wndManager, &WndManager::hideReceiver);
    connect(m_wndManager, &WndManager::sigReceiverShown, m_service.get(), [this] { m_service->setVisible(true); });
    connect(m_wndManager, &WndManager::sigReceiverHidden, m_service.get(), [this] {
        m_shownByCall = false;
        m_service->setVisible(false);
    });
}

PreviewerRole::~PreviewerRole()
{
    if (qApp)
        qApp->removeEventFilter(this);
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
