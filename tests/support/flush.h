#pragma once
// A positive marker for "nothing more happens": the event loop has delivered everything posted before the call.

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace glimtest {

inline bool flushPostedEvents(int timeoutMs = 10000)
{
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}

} // namespace glimtest
