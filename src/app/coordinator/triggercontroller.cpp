#include "app/coordinator/triggercontroller.h"

#include "app/coordinator/coordinatorlog.h"
#include "explorers/explorer.h"
#include "explorers/hookgate.h"
#include "explorers/keyboardhookcontroller.h"
#include "framework/resolvers/pathrequest.h"
#include "platform/foreground.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"
#include "windows/wndplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <utility>

namespace {

// The preview window's content (its BorderlessBtm) is the window the user sees.
bool isVisibleWnd(MainWndShell* w)
{
    return w && w->isWndVisible();
}

// The window keeps its size, centred on the parent's centre and kept on the screen that holds that centre; the
// size that the load brings grows around the same centre.
void placeOverParent(MainWndShell* w, const QRect& parent)
{
    QScreen* screen = QGuiApplication::screenAt(parent.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect r = w->getWndRect();
    r.moveCenter(parent.center());
    if (screen) {
        const QRect area = screen->availableGeometry();
        r.moveTopLeft(WndPlacement::clampTopLeft(r, area, area));
    }
    qCDebug(lcMain) << "[main]"
                    << "over the caller's window" << parent << r;
    w->setWndRect(r);
}

} // namespace

TriggerController::TriggerController(WndManager* wndManager, QObject* parent)
    : QObject(parent), m_wndManager(wndManager)
{
    m_trackingTimer.setInterval(kTrackingIntervalMs);
    connect(&m_trackingTimer, &QTimer::timeout, this, &TriggerController::onTriggeredByTimer);
    connect(m_wndManager, &WndManager::sigReceiverShown, &m_trackingTimer, [this] {
        if (SettingsHelper::instance()->getIni("tracking_file").toBool())
            m_trackingTimer.start();
    });
    connect(m_wndManager, &WndManager::sigReceiverHidden, &m_trackingTimer, &QTimer::stop);
    connect(m_wndManager, &WndManager::sigReceiverHidden, this, [this] { forgetParentPlacement(); });
}

TriggerController::~TriggerController() = default;

void TriggerController::forgetParentPlacement()
{
    disconnect(m_placeOverParent);
    disconnect(m_placeOverParentLoaded);
}

void TriggerController::connectKeySource(KeyboardHookController* keys)
{
    connect(keys, &KeyboardHookController::sigKeyPressed, this, &TriggerController::onHookActived,
            Qt::QueuedConnection);
    connect(keys, &KeyboardHookController::sigDeleteKeyPressed, this, &TriggerController::onHookDeleteActived,
            Qt::QueuedConnection);
    connect(keys, &KeyboardHookController::sigESCKeyPressed, this, &TriggerController::onHookEscActived,
            Qt::QueuedConnection);
}

namespace {

// A link points at what it links to, one level.
QString resolvedSelection(const QString& answer)
{
    if (answer.isEmpty())
        return {};
    QFileInfo fi(answer);
    if (fi.isSymLink())
        fi.setFile(fi.symLinkTarget());
    return fi.absoluteFilePath();
}

} // namespace

void TriggerController::readSelectedPath(std::function<void(const QString& path)> done)
{
    if (!isHookGateOpen()) {
        done({});
        return;
    }
    explorers::ReadSelectedPath(this, [done = std::move(done)](const QString& answer) {
        // The gate may have closed while the file manager was read.
        done(isHookGateOpen() ? resolvedSelection(answer) : QString());
    });
}

bool TriggerController::isDebounced(qint64 keyTime, quint32 keyClock)
{
    if (!m_monotonic.isValid())
        m_monotonic.start();
    const qint64 now = m_clock ? m_clock() : m_monotonic.elapsed();
    if (m_lastTriggerMs >= 0) {
        const qint64 sinceHandled = now - m_lastTriggerMs;
        qint64 elapsed = sinceHandled;
        // Two presses are as far apart as their keys went up, however late a busy event loop ran the handlers - when
        // both times are on one key clock and that clock moved (a source that stamps every key 0 tells nothing).
        const bool oneClock = keyClock != 0 && keyClock == m_lastKeyClock && keyTime >= 0 && m_lastKeyTime >= 0;
        if (oneClock && keyTime != m_lastKeyTime && sinceHandled < kKeyTimesTrustedMs)
            elapsed = qint64(quint32(quint64(keyTime) - quint64(m_lastKeyTime)));
        if (elapsed < kTriggerDebounceMs) {
            qCDebug(lcMain) << "[main]"
                            << "triggered too fast";
            return true;
        }
    }
    m_lastTriggerMs = now;
    m_lastKeyTime = keyTime;
    m_lastKeyClock = keyClock;
    return false;
}

bool TriggerController::isIgnoredExtension(const QString& path)
{
    if (!m_ignoredLoaded) {
        m_ignoredLoaded = true;
        for (const QString& e : SettingsHelper::instance()->getIni("ignored_extensions").toStringList()) {
            const QString v = e.trimmed().toLower();
            if (!v.isEmpty())
                m_ignoredExtensions.insert(v);
        }
        if (!m_ignoredExtensions.isEmpty())
            qCDebug(lcMain) << "[main]"
                            << "ignored_extensions" << m_ignoredExtensions.values();
    }
    if (m_ignoredExtensions.isEmpty())
        return false;
    const QFileInfo fi(path);
    if (fi.isDir())
        return false;
    const QString suffix = fi.suffix().toLower();
    if (!m_ignoredExtensions.contains(suffix))
        return false;
    qCDebug(lcMain) << "[main]"
                    << "ignored" << suffix << "ignored_extensions";
    return true;
}

void TriggerController::setHeld(bool held, const std::function<void()>& first)
{
    m_held = held;
    if (!held && first)
        first();
    // In order; a call run here may hold again, and what is left then waits for the next release.
    while (!m_held && !m_deferred.empty()) {
        const std::function<void()> call = std::move(m_deferred.front());
        m_deferred.erase(m_deferred.begin());
        call();
    }
}

bool TriggerController::deferWhileHeld(std::function<void()> call)
{
    if (!m_held)
        return false;
    m_deferred.push_back(std::move(call));
    return true;
}

void TriggerController::onHookActived(bool full_scr, qint64 keyTime, quint32 keyClock)
{
    if (deferWhileHeld([this, full_scr, keyTime, keyClock] { onHookActived(full_scr, keyTime, keyClock); }))
        return;
    forgetParentPlacement();
    if (isDebounced(keyTime, keyClock))
        return;

    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (isVisibleWnd(receiver) && receiver->isForeground()) {
        if (SettingsHelper::instance()->getIni("use_trigger_key_close").toBool())
            m_wndManager->hideReceiver();
        emit sigTriggerHandled(QString(), full_scr);
        return;
    }

    readSelectedPath([this, full_scr](const QString& path) { showTriggered(path, full_scr); });
}

void TriggerController::showTriggered(const QString& path, bool full_scr)
{
    if (path.isEmpty() || isIgnoredExtension(path)) {
        emit sigTriggerHandled(QString(), full_scr);
        return;
    }

    qCDebug(lcMain) << "[main]"
                    << "trigger" << path << full_scr;
    m_wndManager->show(path, 1);

    if (full_scr) {
        MainWndShell* shown = m_wndManager->currentReceiver();
        if (isVisibleWnd(shown)) {
            if (WndOptions* o = shown->wndOptions())
                o->setPlacedByTrigger(true);
            QScreen* screen = shown->getScreen();
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen && shown->midWidget())
                shown->midWidget()->setGeometry(screen->geometry());
        }
    }
    emit sigTriggerHandled(path, full_scr);
}

bool TriggerController::trackingMayLoadAnother()
{
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (!isVisibleWnd(receiver)) {
        m_trackingTimer.stop();
        return false;
    }
    if (!SettingsHelper::instance()->getIni("tracking_file").toBool()) {
        m_trackingTimer.stop();
        return false;
    }
    MainWndShell* main = m_wndManager->mainWnd();
    const bool front = (main && main->isForeground()) || receiver->isForeground();
    if (std::exchange(m_trackingHeldByFront, front) != front)
        qCDebug(lcMain) << "[main]" << (front ? "tracking waits: a window of Glim's is in front" : "tracking goes on");
    return !front;
}

void TriggerController::onTriggeredByTimer()
{
    if (!trackingMayLoadAnother())
        return;
    if (m_selectionSource) {
        m_selectionSource();
        return;
    }
    if (m_trackingAsked)
        return;
    m_trackingAsked = true;
    readSelectedPath([this](const QString& path) {
        m_trackingAsked = false;
        followSelection(path);
    });
}

void TriggerController::followSelection(const QString& selected)
{
    // A selection read on another thread comes later: the preview may have gone, or come to the front, meanwhile.
    if (selected.isEmpty() || !isHookGateOpen() || !trackingMayLoadAnother())
        return;
    MainWndShell* receiver = m_wndManager->currentReceiver();
    const PathRequest request = makePathRequest(selected);
    const QString& path = request.raw;
    if (const WndOptions* o = receiver->wndOptions()) {
        if (isSameFilePath(path, o->path()) || isSameFilePath(path, o->requestedPath()) ||
            isSameFilePath(path, o->containerPath()))
            return;
    }
    if (request.isSamePreview(receiver->pendingRequest()))
        return;
    qCDebug(lcMain) << "[main]"
                    << "tracking" << path;
    m_wndManager->show(request, 2);
}

void TriggerController::onHookDeleteActived()
{
    if (deferWhileHeld([this] { onHookDeleteActived(); }))
        return;
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (isVisibleWnd(receiver) && receiver->isForeground()) {
        const WndOptions* o = receiver->wndOptions();
        if (!o || o->isLoading())
            return;
        const QString path = o->path();
        m_wndManager->hideWndsShowingPath(path);
        m_wndManager->hideReceiver();
        QString trashed;
        const bool ok = !path.isEmpty() && QFile::moveToTrash(path, &trashed);
        qCDebug(lcMain) << "[main]"
                        << "onHookDeleteActived" << ok << path << trashed;
        return;
    }
    readSelectedPath([this](const QString& path) {
        if (path.isEmpty())
            return;
        const PathRequest request = makePathRequest(path);
        if (isShowingPath(m_wndManager->currentReceiver(), request))
            m_wndManager->hideReceiver();
        m_wndManager->hideWndsShowingPath(request);
    });
}

void TriggerController::onHookEscActived()
{
    if (deferWhileHeld([this] { onHookEscActived(); }))
        return;
    m_wndManager->hideReceiver();
}

void TriggerController::onTrayTriggered(bool is_mid)
{
    if (!isHookGateOpen())
        return;
    if (!explorers::IsForegroundSupported()) {
        const explorers::WindowHandle h = explorers::EnumTopWindows();
        if (!h)
            return;
        glim::platform::setForegroundWindow(h);
    }
    emit KeyboardHookController::instance()->sigKeyPressed(is_mid);
}

void TriggerController::onCommandLinePreview(const PathRequest& request)
{
    if (deferWhileHeld([this, request] { onCommandLinePreview(request); }))
        return;
    forgetParentPlacement();
    if (isHookGateOpen())
        m_wndManager->show(request, 3);
}

void TriggerController::onPreviewerShowFile(const QString& path, bool closeIfShown, std::optional<QRect> parent)
{
    if (deferWhileHeld([this, path, closeIfShown, parent] { onPreviewerShowFile(path, closeIfShown, parent); }))
        return;
    forgetParentPlacement();
    if (!isHookGateOpen() || isIgnoredExtension(path)) {
        emit sigTriggerHandled(QString(), false);
        return;
    }
    MainWndShell* receiver = m_wndManager->currentReceiver();
    const PathRequest request = makePathRequest(path);
    if (isVisibleWnd(receiver) && isShowingPath(receiver, request)) {
        if (closeIfShown)
            m_wndManager->hideReceiver();
        emit sigTriggerHandled(QString(), false);
        return;
    }
    qCDebug(lcMain) << "[main]"
                    << "previewer call" << path << closeIfShown;
    // A preview this call opens goes over the caller's window, after the window's own placement (Auto, Center) and
    // before the load sizes it around its centre. "Keep" keeps the user's place; an open preview stays where it is.
    if (parent && parent->isValid() &&
        SettingsHelper::instance()->getIni("Others/keep_wnd_sz_pos_mode", 0).toInt() != 1) {
        MainWndShell* target = m_wndManager->getReceiverWnd();
        if (target && !isVisibleWnd(target) && target->mainWnd()) {
            const QPointer<MainWndShell> shell(target);
            const QRect rect = *parent;
            m_placeOverParent = connect(target->mainWnd(), &MainWnd::sig2ExBe4Load, this, [this, shell, rect] {
                disconnect(m_placeOverParent);
                if (shell)
                    placeOverParent(shell, rect);
            });
            // The window manager may still answer the window's first placement while it loads: the size the load
            // brings is centred over the caller again, and that request is the last.
            m_placeOverParentLoaded =
                connect(target->mainWnd(), &MainWnd::sig2ExAfterLoaded, this, [this, shell, rect] {
                    forgetParentPlacement();
                    if (shell)
                        placeOverParent(shell, rect);
                });
        }
    }
    // Not the trigger's toggle: the item shown is known different here.
    m_wndManager->show(request, 2);
    emit sigTriggerHandled(path, false);
}
