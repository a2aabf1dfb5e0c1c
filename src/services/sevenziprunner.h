#pragma once
// The one way Glim starts and reads 7-Zip: the program (plugins/7z beside the programs, or the one stand-in tests
// set), the set-up every run gets (standard input closed, so that a password prompt ends at once instead of waiting;
// the local time zone handed down; never through a shell) and a blocking run that reads the output in slices, with a
// time limit and a cancel. The caller puts "--" before the paths in its arguments.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QProcess;

namespace glim_sevenzip {

// <program folder>/plugins/7z, unless a stand-in was set.
QString program();
// Runs `path` instead (a stand-in in tests); an empty path restores the bundled program.
void setProgram(const QString& path);

// Gives `process` the standard set-up for one run of `program` with `arguments`; call before start.
void prepare(QProcess& process, const QString& program, const QStringList& arguments);
// Standard input reads as empty: a password prompt ends at once instead of waiting.
void closeStandardInput(QProcess& process);
// Only the environment part of prepare: the local time zone in a form the C library reads once, so that a listing's
// times convert several times faster. Call before start.
void handDownTimeZone(QProcess& process);

struct Run {
    QStringList arguments;
    QString program; // empty: program()
    int timeLimitMs = 120000;
    const std::atomic_bool* cancelled = nullptr;
    // Called once 7-Zip runs, before any output is read; false stops it (End::Stopped).
    std::function<bool()> started;
    // Each slice of standard output, in order; false stops 7-Zip (End::Stopped). Without it the output goes nowhere.
    std::function<bool(QByteArrayView)> output;
    // Standard error goes to Glim's own when set, else nowhere (nothing is left to fill a pipe).
    bool forwardErrors = false;
};

struct Outcome {
    enum class End { Done, Failed, TimedOut, Cancelled, Stopped, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1;
    QString error; // NotStarted: why the program did not start
    bool ok() const { return end == End::Done; }
};

// Runs 7-Zip to its end on the calling thread, which must not be the interface thread. A cancel is seen within a
// slice; a cancelled, stopped or timed-out run is killed and its end waited for (a killed 7-Zip ends at once). Done
// is a normal exit with code 0 and every slice taken.
Outcome run(const Run& request);

} // namespace glim_sevenzip
