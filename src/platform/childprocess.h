#pragma once
// Child processes that Glim runs and watches (plug-in programs): argv only, standard input closed, and each in a
// process group of its own so that its whole tree can be ended without waiting.

#include <QtGlobal>

class QProcess;

namespace glim::platform {

// Makes the next start of `process` give the child /dev/null as standard input and a new process group led by the
// child. Call before QProcess::start.
void prepareWatchedChild(QProcess& process);

// Sends SIGKILL to the child, its descendants and its process group; never blocks on them. The number of processes
// signalled (0 when pid is not a live process of this user).
int killChildTree(qint64 pid);

// Whether pid is a live (not zombie) process of this user.
bool isChildAlive(qint64 pid);

} // namespace glim::platform
