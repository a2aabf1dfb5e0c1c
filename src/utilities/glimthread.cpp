#include "utilities/glimthread.h"

#include <QDeadlineTimer>

GlimThread::GlimThread() : QThread(nullptr) {}

GlimThread::~GlimThread()
{
    quit();
    wait(QDeadlineTimer(QDeadlineTimer::Forever));
}
