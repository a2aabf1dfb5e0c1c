#pragma once
// The viewers' worker threads a test started, waited out.

#include "utilities/glimthread.h"

#include <QTest>

namespace glimtest {

// How many worker threads are still live once they have had up to `timeoutMs` to end; the event loop runs meanwhile,
// so that a finished thread's deferred delete happens. From a class's cleanup(), no worker of a row is left when the
// next one begins: Qt Test's log is not safe against a worker's message while it moves from one row to the next.
inline int workerThreadsLeft(int timeoutMs = 30000)
{
    (void)QTest::qWaitFor([] { return GlimThread::liveCount() == 0; }, timeoutMs); // the count below tells
    return GlimThread::liveCount();
}

} // namespace glimtest
