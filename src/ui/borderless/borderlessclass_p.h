#pragma once
// Session and power notifications for the system-resumed callback: logind's PrepareForSleep (end of a suspend) and
// the session's Unlock, on the system bus when there is one.

#include <QObject>

class SystemResumeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemResumeWatcher(QObject* parent = nullptr);

private slots:
    void onPrepareForSleep(bool start);
    void onUnlock();
};
