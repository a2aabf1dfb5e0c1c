#pragma once
// The thread of the viewers' background workers: deleting it always ends its event loop and waits for it first, so
// an owner may delete it at any moment. Threads still running when the application object goes (a worker left to
// delete itself after its viewer closed) are ended and joined then, so none runs into the process's exit handlers.

#include <QThread>

class GlimThread : public QThread {
public:
    GlimThread();
    ~GlimThread() override;

    // Ends and joins every live worker thread, each within the time given; called as the application object goes.
    static void endAll(int perThreadMs = 5000);
    static int liveCount();
};
