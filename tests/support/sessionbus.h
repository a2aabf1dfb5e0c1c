#pragma once
// A session bus of the test's own: a dbus-daemon started for it, its address waited for, and the daemon ended and
// reaped when the object goes (or on stop()).

#include <QString>

#include <memory>

class QTemporaryDir;

namespace glimtest {

class TestProgram;

class PrivateSessionBus {
public:
    enum class Services {
        None,    // a configuration of its own that allows everything and starts nothing on demand
        Session, // the system's session configuration (--session), whose services start on demand
    };

    explicit PrivateSessionBus(Services services = Services::None);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits until it gives its address; false when it did not within `timeoutMs`.
    bool start(int timeoutMs = 20000);
    // Sets `variable` in this process to address(), for the connections made after it.
    void exportAddress(const char* variable = "DBUS_SESSION_BUS_ADDRESS") const;
    // Ends the daemon: terminate, then kill when it does not end in time; always reaped.
    void stop();

    // Empty until start() succeeded.
    QString address() const { return m_address; }

private:
    Services m_services;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestProgram> m_daemon;
    QString m_address;
};

} // namespace glimtest
