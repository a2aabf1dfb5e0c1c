#pragma once
// Binds a self-deleting worker to its own GlimThread: the owner's destruction asks the thread to stop, the worker's
// destruction ends the thread, and the finished thread deletes itself.

class GlimThread;
class QObject;

namespace glim_dirs {
void startWorkerThread(GlimThread* thread, QObject* owner, QObject* worker, bool start);
}
