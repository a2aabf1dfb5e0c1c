#pragma once
// Emulated elevation. A process is elevated when its environment has GLIM_EMU_ELEVATED=1 (never the real uid: CI runs
// everything as root). "Run as administrator" starts the child with that variable set; when the environment has
// GLIM_EMU_ELEVATION=decline the prompt counts as refused and the start fails with 1223 (cancelled by the user), as
// on Windows. A de-elevated start ("as the signed-in user") clears the variable. Children are started with an
// argument vector, never through a shell.
//
// Machine-wide stores (HKLM, HKLM32 and HKCR of the registry hive, logon tasks with the highest run level) can only be
// changed by an elevated process.

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace glim::platform {

// Decides elevation; the default reads the environment at every call. Tests and tools may install their own.
class ElevationPolicy {
public:
    virtual ~ElevationPolicy() = default;
    virtual bool isElevated() const;
    // Whether the user accepts an elevation prompt.
    virtual bool acceptsPrompt() const;
};

// Installs a policy for the whole process; null restores the environment policy.
void setElevationPolicy(std::shared_ptr<ElevationPolicy> policy);

bool isElevated();

// Why "Run as administrator" can do nothing here: without an emulation root (GLIM_EMU_ROOT) there is no elevation to
// start Glim with on this desktop. Empty when it can.
QString runAsAdministratorUnavailableReason();

// Starts `program` elevated without waiting. Returns 0 on success (the child's pid in *pid), 1223 when the prompt
// was declined (an elevated caller gets no prompt), 2 when the program doesn't exist, 5 when it can't be run.
quint32 startElevated(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

// Starts `program` elevated and waits for it without a time-out. On success (0) *exitCode holds its exit code as a
// Linux parent sees it (0..255; -1 when it was killed by a signal); on failure *exitCode is left alone.
quint32 runElevatedAndWait(const QString& program, const QStringList& arguments, int* exitCode);
// The same with a bound: a child still running after `timeoutMs` is killed and reaped, and the result is 258
// (WAIT_TIMEOUT). Blocks the calling thread, so callers with a user interface run it on a worker.
quint32 runElevatedAndWait(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs);

// Starts `program` elevated in `proc` (the caller's, not started yet) and returns at once: 0 when the start is under
// way (its end comes as `proc`'s finished signal, a failed start as errorOccurred), else the codes of startElevated.
// Nothing waits on a thread: whoever owns `proc` can end the child at any time by destroying it.
quint32 startElevatedProcess(QProcess& proc, const QString& program, const QStringList& arguments);

// Starts `program` without elevation (the variable cleared) in the user's home folder, without waiting.
quint32 startDeElevated(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

} // namespace glim::platform
