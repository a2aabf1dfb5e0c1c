#pragma once
// The hook gate: while at least one ScopedHookDisabler exists, the trigger keys and the requests that reach the
// preview windows from outside the program are dropped. The keyboard hook thread asks the gate on every key event,
// so it is one atomic load.

#include <QObject>

#include <atomic>

class ScopedHookDisabler : public QObject {
public:
    explicit ScopedHookDisabler(QObject* parent = nullptr);
    ~ScopedHookDisabler() override;

    // The number of disablers alive (for tests and diagnostics).
    static int count();
};

bool isHookGateOpen();
