// The previewer caller followed (a file manager whose call says nothing when its selection moves): its window is
// read on the front file-manager reader's worker.

#include "platform/filemanagers/busfolders.h"
#include "platform/frontfilemanager.h"
#include "platform/owndisplay.h"
#include "platform/platformlog.h"
#include "platform/xwindowquery.h"

#include <QObject>

#include "platform/filemanagers/frontreader_p.h"

#include <mutex>
#include <utility>

namespace glim::platform {

using namespace filemanagers;
using namespace filemanagers::frontreader;

namespace {

// Bumped when the caller followed changes or is no longer followed: a reading's answer for another generation is
// dropped. Under g_lock.
quint64 g_followGeneration = 0;

// X's resource ids fit in 29 bits: a key above them stands for the window of a program that has no X window (a
// Wayland window), found in its tree as its only window, its active one, or the one with the title kept.
constexpr unsigned long kProgramWindowKey = 1ul << 30;

// The followed caller's window: the X window its call named while that is still the caller's, else the program's.
FrontWindow callerWindow(WorkerState& s, const WorkerState::Followed& f)
{
    FrontWindow w;
    w.pid = f.pid;
    if (f.xid && s.x && !displayLost(s.x) && xwindows::windowPid(s.x, f.xid) == f.pid) {
        w.xid = f.xid;
        w.title = xwindows::textProperty(s.x, f.xid, "_NET_WM_NAME", "UTF8_STRING");
    } else {
        w.xid = kProgramWindowKey | (unsigned long)(f.pid);
        w.title = f.title;
    }
    // The call named the folder: the reader takes it as the folder the window shows.
    w.busFolder = f.folder;
    return w;
}

// The followed caller's selection in the call's folder, while its window shows that folder (the title it had then).
std::optional<FileManagerSelection> readFollowed(WorkerState& s)
{
    if (!s.session || !s.followed)
        return std::nullopt;
    WorkerState::Followed& f = *s.followed;
    if (f.pid <= 0)
        f.pid = busNamePid(s.busPids, f.busName);
    if (f.pid <= 0 || isThisProcess(f.pid))
        return std::nullopt;
    const Reading r = s.session->read(callerWindow(s, f), readerLimits());
    if (!r.known || r.folder != f.folder)
        return std::nullopt;
    if (f.title.empty()) {
        f.title = r.title;
    } else if (r.title != f.title) {
        // At each reading, as the key path's readings are logged: the tracking asks every few hundred milliseconds.
        qCDebug(lcPlatform) << "the previewer's caller shows another folder (its window's title is not the one it had "
                               "at the call): its selection is not followed";
        f.otherFolder = true;
        return std::nullopt;
    }
    if (std::exchange(f.otherFolder, false))
        qCDebug(lcPlatform) << "the previewer's caller shows the call's folder again: the caller's selection is "
                               "followed again";
    qCDebug(lcPlatform).nospace() << "the previewer's caller read in " << s.session->stats().readingMs
                                  << " ms: " << r.items.size() << " items";
    return selectionOf(r);
}

} // namespace

void followPreviewerCaller(const PreviewerCaller& caller)
{
    std::lock_guard lock(g_lock);
    ++g_followGeneration;
    if (!ensureStarted())
        return;
    WorkerState::Followed f;
    f.busName = caller.busName.toStdString();
    f.xid = (unsigned long)(caller.xid);
    f.folder = caller.folder.toStdString();
    g_worker->post([f] {
        WorkerState* s = g_state;
        if (!s || !s->session)
            return;
        s->followed = f;
        s->followed->pid = busNamePid(s->busPids, f.busName);
        // Walked now, giving way to any query, so that the readings that follow only read.
        if (s->followed->pid > 0 && !isThisProcess(s->followed->pid))
            s->session->prefetch(callerWindow(*s, *s->followed), readerLimits());
    });
}

void stopFollowingPreviewerCaller()
{
    std::lock_guard lock(g_lock);
    ++g_followGeneration;
    if (g_worker)
        g_worker->post([] {
            if (g_state)
                g_state->followed.reset();
        });
}

void readPreviewerCaller(QObject* context, std::function<void(std::optional<FileManagerSelection>)> done)
{
    std::lock_guard lock(g_lock);
    if (!context)
        return;
    // Always answered, so that nobody waits on a reader that is off.
    if (!ensureStarted()) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    const quint64 generation = g_followGeneration;
    ++g_queriesQueued;
    g_worker->post([context, generation, done = std::move(done)] {
        --g_queriesQueued;
        auto result = g_state ? readFollowed(*g_state) : std::nullopt;
        // The context is told only while it follows this caller: it stops following before it goes.
        std::lock_guard told(g_lock);
        if (generation != g_followGeneration)
            return;
        QMetaObject::invokeMethod(
            context, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    });
}

} // namespace glim::platform
