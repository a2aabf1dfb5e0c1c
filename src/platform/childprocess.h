#pragma once
// The one set-up of every program Glim starts on outside input (7-Zip and its feeding run, the drawing helper,
// thumbnailers, process plug-ins, the PDF and hash helpers): argv only, never a shell; a process group of its own,
// killed whole when its run stops; the parent-death signal, so that none runs on once Glim is gone, however it ends;
// and the limits of its run (address space, processor time, file size; the run's owner keeps the clock).
//
// The kernel sends the parent-death signal when the *thread* that started the child ends, not the process. Every
// child here is started by a thread that waits for its end or ends it (a pool thread inside its run, a keeper's
// thread for the spares it keeps, the owner's thread of a QProcess), so none outlives the thread that started it
// while it is wanted; one whose thread ends goes with it, as it would with its owner.
//
// Only the child itself gets the signal: what it starts in turn goes with its group when a run stops or Glim quits,
// but not when Glim is killed outright.

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include <sys/types.h>

class QProcess;

namespace glim::platform {

struct ChildLimits {
    qint64 maxAddressSpace = 0; // RLIMIT_AS in bytes; 0 for none
    int cpuSeconds = 0;         // RLIMIT_CPU: SIGXCPU at it, SIGKILL a second later; 0 for none
    qint64 maxFileBytes = -1;   // RLIMIT_FSIZE: a write past it fails (SIGXFSZ); negative for none
    // The pipe of the child's standard output grown to this many bytes (up to the system's pipe-max-size), so that a
    // child writing fast runs on while its reader is busy with what came before; 0 leaves it at 64 KiB.
    int outputPipeBytes = 0;
};

// The child's side of the set-up, between fork and exec: async-signal-safe, and safe after vfork. `parent` is the
// starting process's getpid(), taken before the fork. False when that parent has gone already (it died before the
// parent-death signal was armed): the child must then _exit without running the program.
bool enterChildSetUp(const ChildLimits& limits, pid_t parent) noexcept;

// Gives every later start of `process` the set-up (as its child-process modifier, replacing any other).
void prepareChild(QProcess& process, const ChildLimits& limits = {});

// SIGKILL to the process group that child `pid` leads (and to the child); never blocks. Call it on the thread that
// reaps the child: only a child not reaped yet is signalled (its pid can't have been taken by another process then).
// Never signals this process or its own group.
void killChildGroup(qint64 pid);

// Whether pid is a live (not zombie) process of this user.
bool isChildAlive(qint64 pid);

// Children to end with the application: whoever keeps some enlists how to end them, and endAll() ends every one
// enlisted, once. Safe from any thread. An ending runs under the registry's lock, so that withdraw() waits for one in
// progress: it must not enlist or withdraw itself.
class ChildRegistry {
public:
    using Ending = std::function<void()>;

    // Its id, for withdraw().
    quint64 enlist(Ending ending);
    void withdraw(quint64 id);
    // Marks the registry ended, then runs every ending enlisted; later calls do nothing.
    void endAll();
    // True from the start of endAll() on: a child that dies from then on was ended on purpose.
    bool ended() const { return m_ended.load(); }

private:
    std::mutex m_mutex;
    std::map<quint64, Ending> m_endings;
    quint64 m_nextId = 1;
    std::atomic_bool m_ended{false};
};

// The application's registry. From the first call made while a QCoreApplication exists, it is ended when that
// application quits, or, if it never runs its loop, when its object goes.
ChildRegistry& applicationChildren();

} // namespace glim::platform
