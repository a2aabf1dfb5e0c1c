#pragma once
// A child process with a name for the log, a run timer and optional self-deletion once it has finished. Program and
// arguments are always passed as a list: nothing is run through a shell. Every start gets the child set-up of
// platform/childprocess.h (its own process group, ended whole; the parent-death signal; the limits set here).

#include "platform/childprocess.h"
#include "platform/core/heldprocess.h"

#include <QElapsedTimer>
#include <QProcess>

#include <mutex>

class SubTask : public QProcess {
    Q_OBJECT
public:
    SubTask(const char* name, bool autoDelete, QObject* parent = nullptr);
    ~SubTask() override;

    // The limits of its later starts (none unless set). Replaces any child-process modifier set before.
    void setLimits(const glim::platform::ChildLimits& limits);
    // Kills the program with its process group; its end comes as a crash, through the usual signals.
    void endGroup();
    // Kills the program because its work is no longer wanted: its end is logged as asked for, not as a crash.
    void end();
    bool endedOnRequest() const { return m_ended; }
    // True once the application has begun to quit and ended every task's program: a program that dies from then on
    // was ended on purpose, whatever its exit status says.
    static bool endedWithTheProgram();

public slots:
    // Starts the program and arguments set before, opened for reading and writing.
    void run();

private:
    // Its group's SIGKILL on the task's own thread (the one that reaps), while the program is not reaped yet.
    void killGroupHere();

    QElapsedTimer m_timer;
    // The running program, opened when it started: the application's end signals it from another thread.
    std::mutex m_heldLock;
    glim::platform::HeldProcess m_held;
    bool m_autoDelete = false;
    bool m_ended = false;
    quint64 m_enlisted = 0; // in the application's children
};
