#pragma once
// Session and power notifications for the system-resumed callback: the end of a suspend and a session unlock.

#include "platform/sessionevents.h"

#include <QObject>

class SystemResumeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemResumeWatcher(QObject* parent = nullptr);

private:
    static void onPrepareForSleep(bool start);
    static void onUnlock();

    glim::platform::SessionEvents m_events;
};
