#pragma once
// The whole archive's data from one 7-Zip run ("x", "-so"), started beside the listing and held in memory until the
// listing has been read and checked, so that the two runs overlap and nothing reaches the disk before the checks.
// The data is held up to a bound and for a time limit; past either, or when the run fails, it is dropped and the
// reader takes its runs one after the other.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace glim_plugin {

class PluginZipPrefetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxHeldBytes = 64 * 1024 * 1024;

    enum class State { Idle, Running, Done, Dropped };

    explicit PluginZipPrefetch(QObject* parent = nullptr);
    ~PluginZipPrefetch() override;

    void start(const QString& program, const QString& zipPath, int timeLimitMs);
    // Kills a running run and forgets the data; `ended` still follows for a run that was killed.
    void drop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    State state() const { return m_state; }
    // What the run has written so far (all of it once the state is Done).
    const QByteArray& data() const { return m_data; }

signals:
    void arrived();
    void ended();

private:
    void finish(bool ok);

    // On the heap: a run still going when the prefetch goes is killed and left to end by itself (releaseRun).
    QProcess& m_process;
    QTimer m_limit;
    QByteArray m_data;
    State m_state = State::Idle;
};

// Lets go of a 7-Zip run without waiting for it, so that the thread that drops it never waits on a process: one
// that has ended is deleted, a running one is killed and deletes itself once it has ended.
void releaseRun(QProcess* process);

} // namespace glim_plugin
