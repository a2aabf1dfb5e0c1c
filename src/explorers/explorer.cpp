/*
 * Chooses how to read the selected path from the kind of window in front. ReadSelectedPath sends a
 * registered window to DispatchRegistered, which looks up its class name and calls the matching
 * reader, and leaves the case of no such window to the accessibility reader. The support checks
 * use the same table without reading a selection. The last point, the desktop flag and the running
 * flag are plain globals without locking. The detail helpers give the readers child lookup, window
 * titles and reply registration.
 */
#include "explorers/explorer.h"

#include "explorers/accessiblefilemanager.h"
#include "explorers/commondlg.h"
#include "explorers/desktop.h"
#include "explorers/dopus.h"
#include "explorers/everything.h"
#include "explorers/explorerslog.h"
#include "explorers/extraexplorer.h"
#include "explorers/filemanagerprotocol.h"
#include "explorers/txzmzl.h"
#include "platform/core/messagewindow.h"
#include "platform/foreground.h"

#include <QDebug>

using namespace glim::platform;

namespace explorers {

namespace {

// Filled before main runs; read-only afterwards.
const QHash<QString, ExplorerKind> g_classTable = {
    {QStringLiteral("Progman"), ExplorerKind::Desktop},
    {QStringLiteral("WorkerW"), ExplorerKind::Desktop},
    {QStringLiteral("CabinetWClass"), ExplorerKind::Explorer},
    {QStringLiteral("#32770"), ExplorerKind::FileDialog},
    {QStringLiteral("dopus.lister"), ExplorerKind::DirectoryOpus},
    {QStringLiteral("EVERYTHING"), ExplorerKind::Everything},
    {QStringLiteral("EVERYTHING_(1.5a)"), ExplorerKind::Everything15},
    {QStringLiteral("TXMiniSkin"), ExplorerKind::Txzmzl},
    {QStringLiteral("ThunderRT6FormDC"), ExplorerKind::ThunderRT6},
};

// Set by desktop and Explorer queries alike; g_lastFromDesktop tells whether the latest dispatched
// query was for the desktop.
QPoint g_lastPoint;
bool g_lastFromDesktop = false;
// A query waits in a nested loop (Directory Opus); a timer tick or a key that runs meanwhile must not start another.
bool g_queryRunning = false;
// Its functions are empty until setReplyRouter is called, so ExpectReply tests them before each
// call.
ReplyRouter g_router;

// "#32770" is the class of ordinary Windows dialogs too, so a dialog counts as a file dialog only
// if it has this child view.
bool hasDialogView(WindowHandle window)
{
    return detail::findChildWindow(window, QStringLiteral("DUIViewWndClassName")) != 0;
}

// The reader of a registered window in front.
QString DispatchRegistered(WindowHandle fg)
{
    const QString cls = QString::fromStdString(className(fg));
    if (cls.isEmpty()) {
        GLIM_ERROR(lcExplorersIpc) << "no class name for the foreground window" << fg;
        return {};
    }
    // Reset before the lookup, so that the desktop case alone leaves it true.
    g_lastFromDesktop = false;
    const auto it = g_classTable.constFind(cls);
    if (it != g_classTable.constEnd()) {
        switch (*it) {
        case ExplorerKind::Desktop: {
            g_lastFromDesktop = true;
            QPoint p;
            const QString path = GetDesktopFocusedItem(fg, true, &p);
            detail::setLastSelectionPoint(p);
            return path;
        }
        case ExplorerKind::Explorer: {
            QPoint p;
            const QString path = GetDesktopFocusedItem(fg, false, &p);
            detail::setLastSelectionPoint(p);
            return path;
        }
        case ExplorerKind::FileDialog:
            // A dialog without the view gives an empty path and is not offered to the extra
            // explorers.
            return hasDialogView(fg) ? GetPathByHook() : QString();
        case ExplorerKind::DirectoryOpus:
            return GetPathDopus();
        case ExplorerKind::Everything:
            return GetPathEverything(fg);
        case ExplorerKind::Everything15:
            return GetPathEverything15(fg);
        case ExplorerKind::Txzmzl:
            return GetPathTxzmzl(fg);
        case ExplorerKind::ThunderRT6:
            return GetPathThunderRT6(fg);
        }
        // Reached when a table entry has a kind without a case above; each case returns by itself.
        GLIM_ERROR(lcExplorersIpc) << "unknown reader" << int(*it);
        return {};
    }
    // Asked after the table, so a class listed there is never passed to the extra explorers.
    if (MatchExtraExplorer(fg, cls))
        return GetPathExtraExplorer(fg);
    return {};
}


bool skipsNestedQuery()
{
    if (!g_queryRunning)
        return false;
    qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                            << "selection query already running, skipped";
    return true;
}

} // namespace

const QHash<QString, ExplorerKind>& explorerClassTable()
{
    return g_classTable;
}

// For a registered window `done` runs before this returns, and `context` is not used. Without one,
// both go to ReadPathAccessibleFileManager, which may answer later.
void ReadSelectedPath(QObject* context, std::function<void(const QString& path)> done)
{
    if (skipsNestedQuery()) {
        // A nested query is answered with an empty path rather than dropped, so its caller still
        // gets its callback.
        done({});
        return;
    }
    const WindowHandle fg = foregroundWindow();
    if (!fg) {
        ReadPathAccessibleFileManager(context, std::move(done));
        return;
    }
    g_queryRunning = true;
    const QString path = DispatchRegistered(fg);
    // Cleared before `done` runs, so the callback may start a query of its own without being
    // skipped.
    g_queryRunning = false;
    done(path);
}

bool GetLastSelectionPoint(QPoint& point)
{
    // The point is written even when the result is false, for example after an Explorer query.
    point = g_lastPoint;
    return g_lastFromDesktop;
}

// Follows the order of DispatchRegistered: the table first, then the extra explorers. For a
// "#32770" window it may send a message and wait for the answer, because hasDialogView looks for a
// child.
bool IsSupportedExplorer(WindowHandle window)
{
    if (!window)
        return false;
    const QString cls = QString::fromStdString(className(window));
    if (cls.isEmpty())
        return false;
    const auto it = g_classTable.constFind(cls);
    if (it != g_classTable.constEnd())
        return *it != ExplorerKind::FileDialog || hasDialogView(window);
    return MatchExtraExplorer(window, cls);
}

bool IsForegroundSupported()
{
    const WindowHandle fg = foregroundWindow();
    return fg ? IsSupportedExplorer(fg) : IsAccessibleFileManagerInFront();
}

WindowHandle EnumTopWindows()
{
    for (const WindowInfo& info : enumWindows()) {
        // These cheap tests come first, since IsSupportedExplorer may have to message the window.
        if (!info.visible || info.title.empty())
            continue;
        if (IsSupportedExplorer(info.handle))
            return info.handle;
    }
    return 0;
}

void setReplyRouter(ReplyRouter router)
{
    g_router = std::move(router);
}

namespace detail {

// Arms the router for one reply id and the process that owns `target`. With no known process or no
// router nothing is armed, and the destructor then forgets nothing. The object has to live for as
// long as the reply is awaited.
ExpectReply::ExpectReply(quint64 replyId, WindowHandle target, ReplySink sink) : m_id(replyId)
{
    const pid_t pid = windowPid(target);
    if (pid > 0 && g_router.expect) {
        g_router.expect(replyId, pid, std::move(sink));
        m_armed = true;
    }
}

ExpectReply::~ExpectReply()
{
    if (m_armed && g_router.forget)
        g_router.forget(m_id);
}

void setLastSelectionPoint(const QPoint& point)
{
    g_lastPoint = point;
}

QString windowText(WindowHandle window, int maxUnits)
{
    const auto info = readWindowInfo(window);
    if (!info)
        return {};
    QString text = QString::fromStdString(info->title);
    // `maxUnits` includes a terminating NUL: with 2048, a title of 3000 units is cut to 2047.
    if (text.size() > maxUnits - 1)
        text.truncate(maxUnits - 1);
    return text;
}

// Asks the parent's program for the child first, then searches the window list. An answer that
// fails the check gives 0 without that search; a failed send or a result of 0 leads to it.
WindowHandle findChildWindow(WindowHandle parent, const QString& className)
{
    if (!parent)
        return 0;
    const QByteArray name = className.toUtf8();
    // Needed by both ways below: it verifies the answered handle and filters the listed windows.
    const pid_t pid = windowPid(parent);
    if (!pid)
        return 0;
    const SendResult r =
        sendMessage(parent, WM_COPYDATA, 0, protocol::kFindChild,
                    std::string_view(name.constData(), size_t(name.size())), protocol::kFindChildTimeoutMs);
    if (r.ok() && r.result != 0) {
        const WindowHandle child = WindowHandle(r.result);
        // Only a window of the same program that really has that class counts.
        if (windowPid(child) != pid || QString::fromStdString(glim::platform::className(child)) != className)
            return 0;
        return child;
    }
    // A program that doesn't answer the request: its window of that class is its child (the hook protocol's rule).
    for (const WindowInfo& info : enumWindows(name.toStdString())) {
        // The parent is left out, so a parent that itself has the wanted class is not returned as
        // its own child.
        if (info.pid == pid && info.handle != parent)
            return info.handle;
    }
    return 0;
}

} // namespace detail

} // namespace explorers
