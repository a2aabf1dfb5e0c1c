#pragma once
// Runs a program that works on outside input where neither a crash, nor its memory, nor its processor time can reach
// the caller: the child set-up of childprocess.h (its own process group, the parent-death signal, a bounded address
// space with few malloc arenas, so the figure means memory, and a processor-time limit), killed with its group when
// the caller cancels, the clock runs out or the application ends. The caller's thread waits; never call it on the
// user-interface thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct pollfd;

namespace glim::platform {

struct BoundedChildLimits {
    qint64 maxAddressSpace = 512ll * 1024 * 1024; // RLIMIT_AS; 0 for none
    int cpuSeconds = 10;                          // RLIMIT_CPU (SIGXCPU at it, SIGKILL a second later)
    qint64 maxOutputBytes = 64ll * 1024 * 1024;   // standard output past this ends the child
    bool keepOutput = true;                       // false: its standard output goes to /dev/null
    // Time on the clock after which it is killed, for a program that may wait without working (a thumbnailer
    // waiting on a pipe); 0 for none: the processor-time limit bounds the rest.
    int wallMs = 0;
};

struct BoundedChildResult {
    enum class End {
        Exited,      // ended by itself; exitCode holds its code
        Signalled,   // a signal ended it (a crash, or memory it could not get); signal holds it
        CpuLimit,    // it used up its processor time
        OutputLimit, // it wrote more than allowed and was killed
        TimedOut,    // it was still running at wallMs and was killed
        Cancelled,   // the caller or the application's end stopped it
        NotStarted,  // the program could not be run
        WholeAnswer, // its output ended with a whole answer (as the caller's check said): the child is reaped
                     // later, without the caller waiting
        Failed,      // it could not be watched (the wait on it failed): it was killed with its group and reaped
    };
    End end = End::NotStarted;
    qint64 pid = 0; // the child that ran
    int exitCode = -1;
    int signal = 0;
    QByteArray output; // what it wrote to standard output, at most maxOutputBytes
};

// How a run waits on its child's descriptors, as poll(2) does; empty for poll(2) itself. A test hands one that fails.
using BoundedChildPoll = std::function<int(pollfd* fds, unsigned long count, int timeoutMs)>;

// Runs `program` with `arguments` (argv only, no shell), `input` on its standard input, standard error discarded.
// Returns when it has ended, or once *cancel is set or wallMs has passed (it is then killed with its process group).
// Once the application's children are ended (childprocess.h), a run in progress or a later one ends as Cancelled.
BoundedChildResult runBoundedChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                                   const BoundedChildLimits& limits, const std::atomic_bool* cancel = nullptr,
                                   const BoundedChildPoll& poll = {});

// The child's side, for a program run this way: whether its input has come (one started ahead of its input sets up
// meanwhile), and the end of its standard output once it has answered, so that its caller has the whole answer
// while the process is still being torn down.
bool boundedChildInputWaiting();
void endBoundedChildOutput();

// Keeps one child of a program started ahead and waiting for its input, so that a run does without the program's
// start (its libraries, whatever it sets up before it reads). The first run asks for a spare; a run that takes it
// asks for the next. Spares are started on a thread of the keeper's own, which they die with, and end after idleMs
// without a run, with the keeper, and when the application ends; one that dies meanwhile is reaped and a fresh start
// is used instead. Without a QCoreApplication there are no spares. A run on a spare has the limits of a fresh start:
// the address space and process group from its start, the processor time, output and clock from its input on.
class BoundedChildSpare {
public:
    // `poll` serves its runs and its own watch over the spare and the children that answered.
    BoundedChildSpare(const QString& program, const QStringList& arguments, const BoundedChildLimits& limits,
                      int idleMs = 60000, BoundedChildPoll poll = {});
    ~BoundedChildSpare();
    BoundedChildSpare(const BoundedChildSpare&) = delete;
    BoundedChildSpare& operator=(const BoundedChildSpare&) = delete;

    // As runBoundedChild with the keeper's program and arguments. A spare serves only limits with the keeper's
    // address space and no more processor time that keep the output; any other run starts afresh. With
    // `wholeAnswer`, a child whose output ends with what it calls a whole answer is done (WholeAnswer): the run does
    // not wait while the child's process is torn down.
    using AnswerCheck = std::function<bool(const QByteArray& output)>;
    BoundedChildResult run(const QByteArray& input, const BoundedChildLimits& limits,
                           const std::atomic_bool* cancel = nullptr, const AnswerCheck& wholeAnswer = {});
    // The waiting spare's process id; 0 while there is none.
    qint64 sparePid() const;

private:
    // The program, the spare, the children that answered, and the thread that watches them.
    struct SpareState;
    std::unique_ptr<SpareState> m_state;
    quint64 m_enlisted = 0; // in the application's children
};

} // namespace glim::platform
