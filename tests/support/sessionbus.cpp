/*
 * Runs dbus-daemon and takes the bus address from its standard output. For Services::None, start()
 * first writes a configuration into a temporary folder, where the bus also puts its socket. The
 * folder therefore has to last as long as the daemon.
 */
#include "sessionbus.h"

#include "testprogram.h"

#include <QFile>
#include <QTemporaryDir>

namespace glimtest {

PrivateSessionBus::PrivateSessionBus(Services services) : m_services(services) {}

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::start(int timeoutMs)
{
    // Ends an earlier daemon first, so start() can be called again.
    stop();
    // Without forking, the daemon stays the process started here, which stop() can end; 1 is the
    // descriptor of standard output.
    QStringList args{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (m_services == Services::Session) {
        args.prepend(QStringLiteral("--session"));
    } else {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        const QString config = m_dir->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(m_dir->path()) +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the configuration before the daemon reads it.
        file.close();
        args.prepend(QStringLiteral("--config-file=") + config);
    }
    // Made now, so that the daemon gets the environment of this moment.
    m_daemon = std::make_unique<TestProgram>(QStringLiteral("dbus-daemon"), args);
    m_daemon->setOutput(TestProgram::Output::CaptureStdout);
    m_address = m_daemon->startUntilLine(QStringLiteral("unix:"), timeoutMs).trimmed();
    return !m_address.isEmpty();
}

void PrivateSessionBus::exportAddress(const char* variable) const
{
    qputenv(variable, m_address.toLocal8Bit());
}

void PrivateSessionBus::stop()
{
    if (m_daemon)
        m_daemon->stop();
    m_daemon.reset();
    // Removed only after the daemon has been stopped.
    m_dir.reset();
    m_address.clear();
}

} // namespace glimtest
