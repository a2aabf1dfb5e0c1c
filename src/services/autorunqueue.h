#pragma once
// Start with the session, off the user-interface thread: reading what is in force and writing the Run entry (the
// portable start-up shortcut) touch the session's files and the emulated hive, so they run on a serial executor
// (serialexecutor.h) on the global thread pool, which the application waits for when it ends. One job at a time, in
// the order asked, so two quick switches end in the last one. An answer comes back to the context, an object of the
// asking thread, and none once the context is destroyed; the job itself is carried out either way.

#include "platform/sharedplaces.h"
#include "services/serialexecutor.h"

#include <QString>

#include <functional>

class QObject;

class AutorunQueue {
public:
    // The queue the program's pages share, so that the changes every page asks for are carried out in that order.
    static AutorunQueue& shared();
    // A queue of its own; `beforeEachJob` runs on the worker before each job (a test holds the jobs with it).
    explicit AutorunQueue(std::function<void()> beforeEachJob = {});

    // Whether the session starts this program through the Run entry (in portable mode the start-up shortcut).
    void readRunEntry(QObject* context, std::function<void(bool on)> done);
    // Whether the session starts the logon task `taskName` (its autostart entry is there); false for an empty name.
    void readLogonTask(const QString& taskName, QObject* context, std::function<void(bool on)> done);
    // SettingsHelper::setAutorun on the worker; without a context or `done` nothing is answered.
    void write(bool enable, QObject* context = nullptr,
               std::function<void(const glim::platform::PlaceOutcome& outcome)> done = {});

    // True when no job waits or runs (answers may still be on their way).
    bool isIdle() const;

private:
    SerialExecutor m_jobs;
};
