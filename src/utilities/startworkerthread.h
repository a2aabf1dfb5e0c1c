#pragma once
// Runs a worker on its own GlimThread, tied to the lives of its owner and of the worker itself.

class GlimThread;
class QObject;

// The owner's destruction asks the thread to stop, the worker's destruction ends the thread, and the thread deletes
// itself when it has finished. With start true the worker moves to the thread and the thread starts. Returns start.
bool startWorkerThread(GlimThread* thread, QObject* owner, QObject* worker, bool start);
