/*
 * Output is gathered only while the state is Running: it grows through the read signal, is drained
 * once more at process end, and is then settled in finish(). Leaving Running early, by drop() or a
 * repeated start(), makes later output be read and discarded. The same QProcess serves successive
 * runs, so a new one can begin only after the last has ended.
 */
#include "plugins/pluginzipprefetch.h"

namespace glim_plugin {

void releaseRun(QProcess* process)
{
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Connected before the kill so that the end cannot be missed. Deleting a running QProcess here
    // would block until it ended.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

PluginZipPrefetch::PluginZipPrefetch(QObject* parent) : QObject(parent), m_process(*new QProcess)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &PluginZipPrefetch::drop);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        if (m_state != State::Running) {
            m_process.readAllStandardOutput();
            return;
        }
        m_data += m_process.readAllStandardOutput();
        if (m_data.size() > kMaxHeldBytes)
            drop();
        else
            emit arrived();
    });
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        if (m_state == State::Running)
            m_data += m_process.readAllStandardOutput();
        // The last drain can pass the bound too: exactly 67108864 bytes are kept, one more fails
        // the run.
        finish(exitCode == 0 && status == QProcess::NormalExit && m_data.size() <= kMaxHeldBytes);
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A run that never started has no end signal of its own.
        if (error == QProcess::FailedToStart)
            finish(false);
    });
}

PluginZipPrefetch::~PluginZipPrefetch()
{
    releaseRun(&m_process);
}

void PluginZipPrefetch::start(const QString& program, const QString& zipPath, int timeLimitMs)
{
    m_data.clear();
    // A killed run may still be ending; nothing new is launched then, and the state tells the
    // caller so.
    if (isRunning()) {
        m_state = State::Dropped;
        return;
    }
    m_state = State::Running;
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-spd"), QStringLiteral("-tzip"),
                            QStringLiteral("--"), zipPath});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // 7-Zip would wait on standard input for a password; its messages are the listing's to give.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QIODevice::ReadOnly);
    // A failed launch may already have gone through finish(), so the timer is not armed for it.
    if (isRunning())
        m_limit.start(timeLimitMs);
}

void PluginZipPrefetch::drop()
{
    m_limit.stop();
    m_data.clear();
    m_data.squeeze();
    // Set before the kill, so that finish() cannot turn this run into Done.
    if (m_state == State::Running || m_state == State::Done)
        m_state = State::Dropped;
    if (isRunning())
        m_process.kill();
}

void PluginZipPrefetch::finish(bool ok)
{
    m_limit.stop();
    if (m_state == State::Running) {
        m_state = ok ? State::Done : State::Dropped;
        if (!ok) {
            m_data.clear();
            m_data.squeeze();
        }
    }
    emit ended();
}

} // namespace glim_plugin
