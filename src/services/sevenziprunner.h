#pragma once
// The one way Glim starts and reads 7-Zip: the program (plugins/7z beside the programs, unless a run names another),
// the set-up every run gets (the child set-up of platform/childprocess.h with the run's limits; standard input
// closed, so that a password prompt ends at once instead of waiting; the local time zone handed down; never through a
// shell) and a blocking run that reads the output in slices, with a time limit and a cancel. start() is that same run
// on a pool thread, its outcome handed back on the caller's thread. The caller puts "--" before the paths in its
// arguments.

#include <QByteArray>
#include <QByteArrayView>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace glim_core::sevenzip {

// <program folder>/plugins/7z: the bundled program.
QString program();

// An archive's format as its first bytes name it, for the formats the installed 7-Zips may not all read: its name
// for the user ("RAR", "lzip"), empty when the bytes name none of them; whether an installed 7-Zip reads it.
struct Format {
    QString name;
    bool readable = true;
};
// Reads the file's first bytes (a regular file only): call off the interface thread.
Format formatOf(const QString& archivePath);
// The installed 7-Zip that reads the archive's format: the bundled one, unless only another installed one (7z of
// p7zip-full, which has the RAR codec Debian's 7zz lacks) reads it. Asks each program once for its formats (cached),
// and only for a format named by formatOf: call off the interface thread.
QString programFor(const QString& archivePath);
// Whether 7-Zip's errors say it could not open the file as an archive at all.
bool cannotOpen(QByteArrayView errors);

// The environment every run gets: the local time zone in a form the C library reads once, so that a listing's times
// convert several times faster. Call before start.
void handDownTimeZone(QProcess& process);

// The pipe a run with an output reader gets for 7-Zip's output: 7-Zip writes on while a piece is parsed (a listing of
// 100,000 entries is 16 MB).
constexpr int kListingPipeBytes = 1 << 20;

struct Outcome;

struct Run {
    const char* name = "sevenzip"; // the run's name in the log
    QStringList arguments;
    QString program;          // empty: programFor(archive), or program() without one
    QString archive;          // the archive the run reads, which picks the program
    QString workingDirectory; // empty: Glim's own
    int timeLimitMs = 120000;
    const std::atomic_bool* cancelled = nullptr;
    // Set while the program runs (from its start to its end), for a caller on another thread.
    std::atomic_bool* running = nullptr;
    // The memory each of its processes may map: 7-Zip unpacks within its dictionary (at most 1.5 GiB) and its
    // buffers. Its processor time is bounded by the time limit on every core, a kernel's back-stop for the clock.
    qint64 maxAddressSpace = qint64(4) << 30;
    // When set, a second run of the program with these arguments writes this run's standard input (the unpacking
    // half of a compressed tar, whose listing or extraction then reads "-si"). Once this run has exited, the feeding
    // one is given a moment to end by itself (its end says whether the stream was whole), then it is ended.
    QStringList feedArguments;
    // No file the run writes grows past this many bytes: a write beyond ends the program. Negative: no limit.
    qint64 maxFileBytes = -1;
    // Called once 7-Zip runs, before any output is read; false stops it (End::Stopped).
    std::function<bool()> started;
    // Each slice of standard output, in order; false stops 7-Zip (End::Stopped). Without it the output goes nowhere,
    // unless it is kept.
    std::function<bool(QByteArrayView)> output;
    // Above 0 (and without `output`): standard output is kept in Outcome::output, and a run that writes more than
    // this many bytes is stopped (End::Stopped).
    qint64 keepOutputBytes = 0;
    // Above 0: the first this many bytes of standard error are kept in Outcome::errors (and the feeding run's in
    // Outcome::feedErrors), the rest read and dropped.
    qint64 keepErrorBytes = 0;
    // Otherwise standard error goes to Glim's own when set, else nowhere (nothing is left to fill a pipe).
    bool forwardErrors = false;
    // start() only: called on the run's thread with the outcome once the run has ended, before it is handed back, for
    // work on the output that need not wait for the caller's thread to take it.
    std::function<void(const Outcome&)> ended;
};

struct Outcome {
    enum class End { Done, Failed, TimedOut, Cancelled, Stopped, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1;
    // How the reading run's process ended as QProcess tells it, for the log: CrashExit also for one that was killed;
    // processError the error it reported (UnknownError for none; FailedToStart with End::NotStarted).
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QProcess::ProcessError processError = QProcess::UnknownError;
    bool ran() const { return end != End::NotStarted; }
    QString error;     // NotStarted: why the program did not start
    QByteArray output; // with Run::keepOutputBytes
    QByteArray errors; // with Run::keepErrorBytes
    // With Run::feedArguments: how the feeding run ended. Exited (with feedExitCode) or Crashed by itself; Stopped
    // when it was ended, still running a moment after the reading run or with a run that did not end by itself.
    enum class FeedEnd { None, Exited, Crashed, Stopped };
    FeedEnd feedEnd = FeedEnd::None;
    int feedExitCode = -1;
    QByteArray feedErrors; // with Run::keepErrorBytes
    bool ok() const { return end == End::Done; }
};

// Runs 7-Zip to its end on the calling thread, which must not be the interface thread. A cancel is seen within a
// slice; a cancelled, stopped or timed-out run is killed and its end waited for (a killed 7-Zip ends at once). Done
// is a normal exit with code 0 and every slice taken.
Outcome run(const Run& request);

// A run started by start(). Dropping it cancels the run, so that no 7-Zip goes on for a caller that has gone.
class Pending {
public:
    struct State {
        std::atomic_bool cancelled{false};
        std::atomic_bool running{false}; // the program runs
        std::atomic_bool over{false};    // the run has ended, its outcome on its way
    };
    Pending() = default;
    explicit Pending(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    Pending(Pending&& other) noexcept = default;
    Pending& operator=(Pending&& other) noexcept;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { cancel(); }
    // The run ends within a slice, as Cancelled.
    void cancel();
    // Whether a run was started and has not ended yet; whether its program runs now.
    bool isActive() const { return m_state && !m_state->over.load(); }
    bool isRunning() const { return m_state && m_state->running.load(); }

private:
    std::shared_ptr<State> m_state;
};

// run(request) on a pool thread, its own cancel in place of request.cancelled; `started` and `output` are called
// there. `done` gets the outcome on `context`'s thread (which needs an event loop), unless `context` has gone by then.
[[nodiscard]] Pending start(Run request, QObject* context, std::function<void(const Outcome&)> done);

} // namespace glim_core::sevenzip
