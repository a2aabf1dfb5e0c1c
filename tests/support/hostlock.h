#pragma once
// Serialises the test programs that run a hook host.

#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace glimtest {

// The answer mappings carry per-user names, not per-environment ones, so only one host of a user can serve at a time:
// every test that runs a host holds this lock (per user, outside the private test folders) while it does.
class HostLock {
public:
    HostLock()
    {
        const QByteArray path = QStringLiteral("/tmp/glim-hooktest-%1.lock").arg(::getuid()).toLocal8Bit();
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            m_locked = QTest::qWaitFor([this] { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }, 120000);
    }
    ~HostLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace glimtest
