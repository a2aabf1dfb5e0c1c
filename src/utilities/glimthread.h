#pragma once
// The thread of the viewers' background workers: deleting it always ends its event loop and waits for it first, so
// an owner may delete it at any moment.

#include <QThread>

class GlimThread : public QThread {
public:
    GlimThread();
    ~GlimThread() override;
};
