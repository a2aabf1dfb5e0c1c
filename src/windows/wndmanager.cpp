/*
 * Keeps the program's preview windows: one main window with index 0 that is hidden and reused, and
 * secondary windows that are destroyed once hidden. One window at a time is the receiver, which
 * takes the next path; that is the main window unless it is pinned, and then a secondary window is
 * made for the role. Each window's signals are wired on creation, so hiding, pinning and commands
 * from other instances come back here and update the separated list, the pinned list and the
 * receiver. The lists hold guarded pointers, because loading or hiding a window can end it in the
 * middle of a call.
 */
#include "windows/wndmanager.h"

#include "framework/resolvers/pathrequest.h"
#include "framework/viewevent.h"
#include "platform/core/processes.h"
#include "settings/settingshelper.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"
#include "utilities/errorlog.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// A function-local static, built on first use, so the gate can be set or asked at any point of
// start-up. There is one gate for the process, not one per manager.
std::function<bool()>& hookGate()
{
    static std::function<bool()> gate;
    return gate;
}

} // namespace

// Tries all 65536 values of a quint16 once, starting at the hint and wrapping at the top. Zero is
// skipped because it is the main window's index. With hint 65535 in use, the search goes on to 0,
// passes over it and tests 1. With all 65535 non-zero values taken the result is empty.
std::optional<quint16> findFreeWndIndex(quint16 hint, const std::function<bool(quint16)>& inUse)
{
    quint16 value = hint;
    for (int i = 0; i < 65536; ++i) {
        if (value != 0 && !inUse(value))
            return value;
        value = quint16(value + 1);
    }
    return std::nullopt;
}

// Compares against the pending request, then the shown one, then the path in the window's options.
// The pending check lets a repeated request be recognised before the first one has become the
// shown preview. The last check is for file requests alone, since the others have no file path to
// compare.
bool isShowingPath(MainWndShell* window, const PathRequest& request)
{
    if (!window || !window->wndOptions())
        return false;
    if (request.isSamePreview(window->pendingRequest()))
        return true;
    if (window->mainWnd() && request.isSamePreview(window->mainWnd()->shownRequest()))
        return true;
    return request.isFile() && isSameFilePath(request.previewPath, window->wndOptions()->path());
}

// An empty path matches no window, and is turned away before a request is built from it.
bool isShowingPath(MainWndShell* window, const QString& path)
{
    return !path.isEmpty() && isShowingPath(window, makePathRequest(path));
}

void WndManager::setHookGate(std::function<bool()> gate)
{
    hookGate() = std::move(gate);
}

// With no gate set the answer is yes, so the commands work without anyone calling setHookGate.
bool WndManager::isHookGateOpen()
{
    return !hookGate() || hookGate()();
}

namespace {
WndManager::ViewerStarter& viewerStarter()
{
    static WndManager::ViewerStarter starter;
    return starter;
}
} // namespace

// A starter set here replaces openInStandaloneViewer for standalone requests. It must return 0 for
// success and write the new process id through its pointer, or the viewer is not counted against
// the limit.
void WndManager::setViewerStarter(ViewerStarter starter)
{
    viewerStarter() = std::move(starter);
}

// The main window is built here directly and not through getReceiverWnd, so it exists from the
// start but is in neither list. It joins the pinned list when it is pinned.
WndManager::WndManager(QObject* parent) : QObject(parent)
{
    m_mainWnd = new MainWndShell();
    m_mainWnd->init(0);
    m_mainWnd->setExtensionState(m_extensionState);
    connectWnd(m_mainWnd);
}

// Windows are ended through their mid widget, not by deleting the shell itself. The loop runs over
// a copy of guarded pointers, so an entry that dies along the way is skipped.
WndManager::~WndManager()
{
    // Secondary windows are hidden (and so destroyed) by the coordinator before it quits; any left go here.
    for (const QPointer<MainWndShell>& w : windowsOf(WndCategory::Both, false)) {
        if (w)
            delete w->midWidget();
    }
    if (m_mainWnd)
        delete m_mainWnd->midWidget();
    m_mainWnd = nullptr;
}

// ---- lookups -------------------------------------------------------------------------------------------------

MainWndShell* WndManager::unpinnedMainWnd() const
{
    return m_mainWnd && !m_mainWnd->isPinned() ? m_mainWnd : nullptr;
}

// Looks up the receiver without creating one, so it may return null: that happens when none is
// assigned and the main window is pinned. Use it for questions and for hiding; getReceiverWnd is
// for loading.
MainWndShell* WndManager::currentReceiver() const
{
    return m_receiver ? m_receiver.data() : unpinnedMainWnd();
}

// Returns the assigned receiver, else the unpinned main window, else a new secondary window.
// Example: with the main window pinned, the first call creates a window and stores it in
// m_receiver, and the second returns that same window. It keeps the role until it is hidden or
// pinned, even if the main window is unpinned meanwhile. The result is null only when no index is
// free.
MainWndShell* WndManager::getReceiverWnd()
{
    if (m_receiver)
        return m_receiver;
    if (MainWndShell* main = unpinnedMainWnd()) {
        m_receiver = main;
        return main;
    }
    MainWndShell* w = createWndInstance(false);
    if (!w)
        return nullptr;
    w->wndOptions()->setReceiverWnd(true);
    // The new receiver also counts as a separated window, so hideSeparatedWnds and the limit on
    // requested separated windows include it.
    m_separated.append(w);
    m_receiver = w;
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "receiver wnd created, id" << w->wndOptions()->wndIndex();
    return w;
}

MainWndShell* WndManager::findWndByIndex(quint16 index) const
{
    for (MainWndShell* w : allWnds()) {
        if (w->wndOptions() && w->wndOptions()->wndIndex() == index)
            return w;
    }
    return nullptr;
}

// A snapshot of the living windows, main window first. The contains check matters for a pinned
// main window, which is also in m_pinned and would otherwise be visited twice by the broadcasts.
QList<MainWndShell*> WndManager::allWnds() const
{
    QList<MainWndShell*> out;
    if (m_mainWnd)
        out.append(m_mainWnd);
    for (const auto* list : {&m_separated, &m_pinned}) {
        for (const QPointer<MainWndShell>& w : *list) {
            if (w && !out.contains(w.data()))
                out.append(w.data());
        }
    }
    return out;
}

// Returns guarded copies rather than the lists themselves, so callers can hide windows while
// onWndHidden removes them from the originals. With includeMain false a pinned main window is left
// out.
QList<QPointer<MainWndShell>> WndManager::windowsOf(WndCategory category, bool includeMain) const
{
    QList<QPointer<MainWndShell>> out;
    auto take = [&](const QList<QPointer<MainWndShell>>& list) {
        for (const QPointer<MainWndShell>& w : list) {
            if (w && (w.data() != m_mainWnd || includeMain))
                out.append(w);
        }
    };
    if (category == WndCategory::Separated || category == WndCategory::Both)
        take(m_separated);
    if (category == WndCategory::Pinned || category == WndCategory::Both)
        take(m_pinned);
    return out;
}

quint16 WndManager::subWndCount() const
{
    return quint16(windowsOf(WndCategory::Both, false).size());
}

// ---- creation ------------------------------------------------------------------------------------------------

std::optional<quint16> WndManager::allocateWndIndex() const
{
    return findFreeWndIndex(m_indexHint, [this](quint16 i) { return findWndByIndex(i) != nullptr; });
}

// Creates and wires a window but puts it in no list; the caller has to do that. Null means that no
// index was free, and nothing has been built in that case.
MainWndShell* WndManager::createWndInstance(bool isMain)
{
    quint16 index = 0;
    if (!isMain) {
        const std::optional<quint16> allocated = allocateWndIndex();
        if (!allocated) {
            GLIM_ERROR(lcWnd) << "wnd index exhausted, abort creating window";
            return nullptr;
        }
        index = *allocated;
        // The next search starts after this index, so a number just given up is not handed out
        // again at once. After 65535 the hint wraps to 0, which the search skips.
        m_indexHint = quint16(index + 1);
    }
    auto* w = new MainWndShell();
    w->init(index);
    w->setExtensionState(m_extensionState);
    connectWnd(w);
    return w;
}

void WndManager::createSeparatedWnd(const QString& path)
{
    const PathRequest request = makePathRequest(path);
    const QString& normalized = request.raw;
    // Tells a press in the main window from other routes. sender() is valid only while a slot
    // runs, and when onCopyDataNewPathSeparated calls this method it names the shell that emitted,
    // not its inner MainWnd, so the test below fails as intended.
    QObject* from = sender();
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "separateWnd" << from << m_separated.size() << normalized;
    QPointer<MainWndShell> w = createWndInstance(false);
    if (!w) {
        GLIM_ERROR(lcWnd) << "separate wnd aborted (index exhausted)";
        return;
    }
    const int index = w->wndOptions() ? int(w->wndOptions()->wndIndex()) : -1;
    if (m_mainWnd && from && from == m_mainWnd->mainWnd()) {
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "separateWnd from main wnd btn";
        QPointer<MainWndShell> main = m_mainWnd;
        // The main window's button is refreshed when the new window has loaded and again when it
        // is destroyed. The main window is the context of both connections, so they end with it.
        connect(w.data(), &MainWndShell::sigSeparateLoaded, m_mainWnd, &MainWndShell::refreshSeparateBtn);
        connect(w.data(), &QObject::destroyed, m_mainWnd, [main] {
            if (main)
                main->refreshSeparateBtn();
        });
    }
    // The window must be listed before it loads: if the load fails and hides it, onWndHidden can
    // then take it out again. Appended afterwards, a dead window would stay in the list.
    m_separated.append(w);
    w->loadPath(request);
    // The load may have destroyed the window, so the guarded pointer is tested again, and the log
    // uses the index saved earlier.
    if (w && w->wndOptions())
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "separated wnd created, id" << index << "size" << m_separated.size();
    else
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "separated wnd load failed or destroyed, id" << index << "size" << m_separated.size();
}

// Has to run once for each window, since a second call would double every reaction. The lambdas
// may hold the raw window pointer because the window is the sender and its connections go with it.
void WndManager::connectWnd(MainWndShell* window)
{
    connect(window, &MainWndShell::sigAfterShown, this, [this, window] {
        // A help picture is not announced as a shown preview. This relies on showHelp setting
        // m_helpWnd before it loads.
        if (currentReceiver() == window && m_helpWnd != window)
            emit sigReceiverShown();
    });
    connect(window, &MainWndShell::sigAbout2Hide, this, [this, window] {
        if (m_helpWnd == window)
            m_helpWnd = nullptr;
        // Sent before the window hides, while it still has the receiver role; onWndHidden passes
        // the role on only afterwards.
        if (currentReceiver() == window)
            emit sigReceiverHidden();
    });
    connect(window, &MainWndShell::sigAfterHidden, this, &WndManager::onWndHidden);
    connect(window->mainWnd(), &MainWnd::sigSeparateWnd, this, &WndManager::createSeparatedWnd);
    connect(window, &MainWndShell::sigPinChanged, this, [this, window](bool pinned) { onPinChanged(window, pinned); });
    connect(window->mainWnd(), &MainWnd::sigCloseAllSubWnds, this, &WndManager::closeSubWnds);
    // The count returns through the reference, so the slot must run during the emit. A queued
    // connection could not answer.
    connect(window->mainWnd(), &MainWnd::sigGetSubWndCount, this, [this](quint16& count) { count = subWndCount(); });
    connectCopyDataSignals(window);
}

void WndManager::connectCopyDataSignals(MainWndShell* window)
{
    connect(window, &BorderlessBtm::sigNewInstance, this, &WndManager::onCopyDataNewInstance);
    connect(window, &BorderlessBtm::sigNewPath, this, &WndManager::onCopyDataNewPath);
    connect(window, &BorderlessBtm::sigNewPathSeparated, this, &WndManager::onCopyDataNewPathSeparated);
    connect(window, &BorderlessBtm::sigNewPathStandalone, this, &WndManager::onCopyDataNewPathStandalone);
    QPointer<MainWndShell> guarded(window);
    connect(window, &BorderlessBtm::sigNewPathPinned, this,
            [this, guarded](QString path, bool& handled) { onCopyDataNewPathPinned(guarded, path, handled); });
    connect(window, &BorderlessBtm::sigIsPreviewVisible, this, &WndManager::onCopyDataIsPreviewVisible);
    connect(window, &BorderlessBtm::sigHidePreviewWnd, this, &WndManager::onCopyDataHidePreviewWnd);
    connect(window, &BorderlessBtm::sigGetCurPath, this, &WndManager::onCopyDataGetCurPath);
    connect(window, &BorderlessBtm::sigIsTrackingEnabled, this, &WndManager::onCopyDataIsTrackingEnabled);
    connect(window, &BorderlessBtm::sigPropertyData, this, &WndManager::onCopyDataPropertyData);
}

// ---- showing and hiding --------------------------------------------------------------------------------------

void WndManager::show(const QString& path, quint8 mode)
{
    show(makePathRequest(path), mode);
}

// Loads into the receiver, or hides it when the same request comes twice. If the receiver already
// shows a.png, a call for a.png with mode 4 hides it, while mode 2 loads it again.
void WndManager::show(const PathRequest& request, quint8 mode)
{
    MainWndShell* receiver = getReceiverWnd();
    if (!receiver)
        return;
    if (receiver == m_helpWnd && !isShowingPath(receiver, request))
        putAwayHelp();
    // Asking for the very picture shown as help ends its help status too: from here on it is an
    // ordinary preview, and the repeat check below applies to it.
    m_helpWnd = nullptr;
    if (mode != 2 && receiver->isWndVisible() && isShowingPath(receiver, request)) {
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "hide, triggered twice" << logQuote(request.raw) << mode;
        receiver->hideWnd(true);
        return;
    }
    qCDebug(lcWnd) << "[wnd_mgr]" << logQuote(request.raw) << mode;
    receiver->loadPath(request);
}

void WndManager::showHelp(const PathRequest& request)
{
    MainWndShell* receiver = getReceiverWnd();
    if (!receiver)
        return;
    // A preview showing gives way first: its selection following stops and its previewer is told it closed.
    if (receiver != m_helpWnd)
        receiver->hideWnd(false);
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "help picture" << logQuote(request.raw);
    // Set after the hide above and before the load, so the sigAfterShown handler already sees a
    // help window and does not emit sigReceiverShown.
    m_helpWnd = receiver;
    receiver->loadPath(request);
}

bool WndManager::isShowingHelp() const
{
    return m_helpWnd && m_helpWnd->isWndVisible();
}

bool WndManager::putAwayHelp()
{
    if (!isShowingHelp())
        return false;
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "help picture put away";
    // The mark is cleared before hiding, so whatever runs during the hide no longer finds a help
    // window.
    const QPointer<MainWndShell> help = std::exchange(m_helpWnd, nullptr);
    // Shown again, the next preview's window is mapped anew: on top, where the help stayed below the file manager.
    help->hideWnd(false);
    return true;
}

void WndManager::hideReceiver()
{
    if (MainWndShell* r = currentReceiver()) {
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "hideReceiver" << r->wndOptions()->wndIndex();
        r->hideWnd(true);
    }
}

void WndManager::hideMainWnd()
{
    if (m_mainWnd)
        m_mainWnd->hideWnd(true);
}

void WndManager::waggleMainWnd()
{
    if (m_mainWnd)
        m_mainWnd->waggleWnd();
}

// Takes a list from windowsOf, not a member list: hiding a window leads to onWndHidden, which
// edits the members. Each pointer is tested because an earlier hide may have ended a later window.
void WndManager::hideAll(const QList<QPointer<MainWndShell>>& windows)
{
    for (const QPointer<MainWndShell>& w : windows) {
        if (w)
            w->hideWnd(true);
    }
}

void WndManager::hideSeparatedWnds()
{
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "hideSeparatedWnds" << m_separated.size();
    hideAll(windowsOf(WndCategory::Separated, true));
}

void WndManager::closeAllPinnedWnds()
{
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "closeAllPinnedWnds" << m_pinned.size();
    // The main window is included, so it is hidden too if it is pinned. closeSubWnds, by contrast,
    // leaves it alone.
    hideAll(windowsOf(WndCategory::Pinned, true));
}

void WndManager::closeSubWnds()
{
    hideAll(windowsOf(WndCategory::Both, false));
}

void WndManager::hideWndsShowingPath(const QString& path)
{
    if (!path.isEmpty())
        hideWndsShowingPath(makePathRequest(path));
}

// Looks through the separated windows only. A pinned window showing the same request stays open.
void WndManager::hideWndsShowingPath(const PathRequest& request)
{
    for (const QPointer<MainWndShell>& w : windowsOf(WndCategory::Separated, true)) {
        if (w && isShowingPath(w, request))
            w->hideWnd(true);
    }
}

// Keeps a window out of both lists at once and takes the receiver role from one that gets pinned,
// so the next preview does not replace its content.
void WndManager::onPinChanged(MainWndShell* window, bool pinned)
{
    if (!window)
        return;
    m_separated.removeAll(window);
    if (pinned) {
        // Must be read before m_receiver is reassigned below, or the change of role would go
        // unnoticed.
        const bool wasReceiver = currentReceiver() == window;
        if (!m_pinned.contains(window))
            m_pinned.append(window);
        if (m_receiver == window)
            m_receiver = unpinnedMainWnd();
        // The window is still on screen, but listeners follow the receiver, and for them this
        // preview is over.
        if (wasReceiver)
            emit sigReceiverHidden();
    } else {
        m_pinned.removeAll(window);
    }
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "pin changed" << window->wndOptions()->wndIndex() << pinned << "pinned:" << m_pinned.size();
}

// Finds its window through sender(), so it works only as a slot of the window's own signal. The
// window leaves the lists and the receiver role before it is destroyed, so that no later lookup
// here returns it.
void WndManager::onWndHidden()
{
    auto* window = qobject_cast<MainWndShell*>(sender());
    if (!window) {
        GLIM_ERROR(lcWnd);
        return;
    }
    m_separated.removeAll(window);
    m_pinned.removeAll(window);
    if (m_receiver == window)
        m_receiver = unpinnedMainWnd();
    if (window->wndOptions()->isMainWnd()) {
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "mainWnd  hidden";
    } else {
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "separateWnd hidden" << window << window->wndOptions()->wndIndex();
        const bool destroyed = window->destroyWnd();
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "separateWnd deleted, left" << m_separated.size() << destroyed;
    }
    // Guarded pointers turn null when their window dies. They are cleared out here because the
    // isEmpty checks below would count them as open windows.
    m_separated.removeAll(nullptr);
    m_pinned.removeAll(nullptr);
    // The reset waits until the last preview is gone: nothing separated, nothing pinned, and the
    // main window not visible.
    if (m_separated.isEmpty() && m_pinned.isEmpty() && m_mainWnd && !m_mainWnd->isWndVisible())
        resetAutoDelDir();
}

// ---- broadcasts ----------------------------------------------------------------------------------------------

void WndManager::updateTheme(int theme)
{
    for (MainWndShell* w : allWnds())
        QTimer::singleShot(0, w, [w, theme] { w->updateTheme(theme); });
}

void WndManager::updateI18nNFont()
{
    for (MainWndShell* w : allWnds()) {
        w->updateFont();
        // Passes the ratio the window already has, so its scale is applied again without changing.
        w->updateDPR(w->wndOptions()->devicePixelRatio(), false);
    }
}

void WndManager::setStayOnTop(bool on)
{
    for (MainWndShell* w : allWnds())
        w->setStayOnTop(on);
}

void WndManager::setExtensionState(QObject* state)
{
    // Remembered as well as passed on, because createWndInstance gives it to windows made later.
    m_extensionState = state;
    for (MainWndShell* w : allWnds())
        w->setExtensionState(state);
}

void WndManager::resetPluginState()
{
    for (MainWndShell* w : allWnds())
        w->resetPluginState();
}

void WndManager::closeDllViewers(const std::function<bool(ViewerBase*)>& predicate)
{
    for (MainWndShell* w : allWnds())
        w->closeDllViewer(predicate);
}

// ---- instance commands ---------------------------------------------------------------------------------------

void WndManager::onCopyDataNewInstance(const QStringList& args)
{
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "sigNewInstance" << logQuote(args);
    if (!isHookGateOpen())
        return;
    emit sigNewInsRequestedFromWinMSG(args);
}

void WndManager::onCopyDataNewPath(const QString& path)
{
    const PathRequest request = makePathRequest(path);
    if (!request.isFile())
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "sigNewPath virtual" << logQuote(path);
    else
        qCDebug(lcWnd) << "[wnd_mgr]"
                       << "sigNewPath" << QFile::exists(path) << logQuote(path);
    if (!isHookGateOpen())
        return;
    // Mode 4 leaves the repeat check in show active, so sending the same path twice shows the
    // preview and then hides it. Whether the file exists is only logged.
    show(request, 4);
}

void WndManager::onCopyDataNewPathSeparated(const QString& path)
{
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "sigNewPathSeparated" << logQuote(path);
    if (!isHookGateOpen())
        return;
    // Null entries of destroyed windows are not counted. The limit applies to requests arriving
    // here; the window's own separate signal goes straight to createSeparatedWnd.
    const auto open =
        std::count_if(m_separated.cbegin(), m_separated.cend(), [](const auto& w) { return !w.isNull(); });
    if (open >= kMaxRequestedSeparatedWnds) {
        GLIM_ERROR(lcWnd) << "separate wnd refused, already open:" << open;
        return;
    }
    createSeparatedWnd(path);
}

// Shared opening of the requests that report back. It clears handled first, so every early return
// in the callers counts as a refusal, and they set it again only from the result of the launch or
// load.
bool WndManager::acceptsPathRequest(const char* signal, const QString& path, bool& handled, const char* emptyError)
{
    qCDebug(lcWnd) << "[wnd_mgr]" << signal << logQuote(path);
    handled = false;
    if (path.isEmpty()) {
        GLIM_ERROR(lcWnd) << emptyError;
        return false;
    }
    return isHookGateOpen();
}

void WndManager::onCopyDataNewPathStandalone(const QString& path, bool& handled)
{
    if (!acceptsPathRequest("sigNewPathStandalone", path, handled, "empty path for standalone launch"))
        return;
    // Viewers that have ended are dropped before the limit is checked; otherwise the list would
    // only grow and in the end refuse each request.
    m_requestedViewers.removeIf([](qint64 pid) { return !glim::platform::isOwnProcess(pid_t(pid)); });
    if (m_requestedViewers.size() >= kMaxRequestedViewers) {
        GLIM_ERROR(lcWnd) << "LaunchStandaloneViewer refused, viewers running:" << m_requestedViewers.size();
        return;
    }
    qint64 pid = 0;
    const int r = viewerStarter() ? viewerStarter()(path, &pid) : openInStandaloneViewer(path, -1, false, &pid);
    // A start that succeeds without giving a process id is still reported as handled, but cannot
    // be tracked and does not count towards the limit.
    if (r == 0 && pid > 0)
        m_requestedViewers.append(pid);
    if (r == 0)
        handled = true;
    else if (r == 1)
        GLIM_ERROR(lcWnd) << "LaunchStandaloneViewer failed"
                          << "GlimViewer.exe is missing";
    else
        GLIM_ERROR(lcWnd) << "LaunchStandaloneViewer failed"
                          << "start detached failed";
}

void WndManager::onCopyDataNewPathPinned(MainWndShell* window, const QString& path, bool& handled)
{
    if (!acceptsPathRequest("sigNewPathPinned", path, handled, "empty path for pin request"))
        return;
    // A window that is already pinned takes the new path itself. Otherwise the receiver is pinned,
    // and is created first if there is none.
    MainWndShell* target = window && window->isPinned() ? window : getReceiverWnd();
    if (!target) {
        GLIM_ERROR(lcWnd) << "failed to get target window for pin request";
        return;
    }
    handled = target->pinAndLoad(path);
}

// With the gate closed, visible keeps the value the sender put in. The same holds for the path and
// tracking answers below.
void WndManager::onCopyDataIsPreviewVisible(bool& visible)
{
    if (!isHookGateOpen())
        return;
    MainWndShell* r = currentReceiver();
    visible = r && r->isWndVisible();
}

void WndManager::onCopyDataHidePreviewWnd()
{
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "sigHidePreviewWnd";
    if (!isHookGateOpen())
        return;
    MainWndShell* r = currentReceiver();
    if (r && r->isWndVisible())
        r->hideWnd(true);
}

// The path is written only when a receiver is visible; a hidden window's last path is not
// reported.
void WndManager::onCopyDataGetCurPath(QString& path)
{
    if (!isHookGateOpen())
        return;
    MainWndShell* r = currentReceiver();
    if (r && r->isWndVisible()) {
        path = r->wndOptions()->path();
        if (!path.isEmpty())
            qCDebug(lcWnd) << "[wnd_mgr]"
                           << "sigGetCurPath" << path;
    }
}

void WndManager::onCopyDataIsTrackingEnabled(bool& tracking)
{
    if (!isHookGateOpen())
        return;
    const SettingsHelper* s = SettingsHelper::instance();
    tracking = s->getIni(QStringLiteral("tracking_file")).toBool();
    qCDebug(lcWnd) << "[wnd_mgr]"
                   << "sigIsTrackingEnabled" << tracking;
}

// Passes property data to the window with the given index, where 0 finds the main window. A window
// closed in the meantime is no longer found, and the data is dropped with an error line.
void WndManager::onCopyDataPropertyData(int index, const QString& path, const QJsonArray& data)
{
    MainWndShell* w = findWndByIndex(quint16(index));
    if (!w) {
        GLIM_ERROR(lcWnd);
        return;
    }
    qCDebug(lcWnd) << "[wnd_mgr]" << index << "sigPropertyData" << logQuote(path) << data.size();
    ViewEvent event(1, QVariantList{path, data});
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack. postEvent would need one allocated on the heap.
    QCoreApplication::sendEvent(w->mainWnd(), &event);
}
