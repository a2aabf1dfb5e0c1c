#pragma once
// Session and power notifications (WM_POWERBROADCAST and WTS_SESSION_UNLOCK on Windows): logind's PrepareForSleep and
// the session's Unlock on the system bus, when there is one.

#include <QObject>

namespace glim::platform {

class SessionEvents : public QObject {
    Q_OBJECT
public:
    // Connects to the system bus in the background; connectedChanged() tells when the subscriptions are in place.
    explicit SessionEvents(QObject* parent = nullptr);

    // Whether the system bus answered and the subscriptions were made; without it no signal ever comes.
    bool isConnected() const { return m_connected; }

signals:
    void connectedChanged();
    void suspending();
    void resumed();
    void unlocked();

private slots:
    void onPrepareForSleep(bool start);
    void onUnlock();

private:
    void subscribe();

    bool m_connected = false;
};

} // namespace glim::platform
