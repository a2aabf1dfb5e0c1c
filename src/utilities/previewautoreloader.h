#pragma once
// Watches the path a preview window shows and asks for a reload once a change has settled: a file by polling a
// snapshot on each tick, a folder through the system's change notification on its own entries.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace glim::platform {
class FolderChangeWatch;
}

struct FileStateSnapshot {
    QString path;
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;

    bool operator==(const FileStateSnapshot& o) const
    {
        return path == o.path && exists == o.exists && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStateSnapshot& o) const { return !(*this == o); }
};

class PreviewAutoReloader : public QObject {
    Q_OBJECT
public:
    explicit PreviewAutoReloader(QObject* parent = nullptr, int intervalMs = 500);
    ~PreviewAutoReloader() override;

    void setEnabled(bool enabled);
    void watchFile(const QString& path);
    void stop();
    void pause();
    void resume();

    bool isTimerActive() const { return m_timer.isActive(); }
    bool isFolderWatchOpen() const;

    static FileStateSnapshot takeSnapshot(const QString& path);
    // The file mode's rule for one tick: answers whether to report.
    static bool settleFileChange(FileStateSnapshot& baseline, FileStateSnapshot& candidate, bool& changePending,
                                 const FileStateSnapshot& current);
    // The folder mode's rule for one tick, given whether a notification arrived on it: answers whether to report.
    static bool settleDirChange(bool& changePending, bool signalled);

signals:
    void sigReloadRequested();

private:
    bool canWatch(const QString& path) const;
    void updateTimer();
    void startDirWatch(const QString& path);
    void closeDirWatch();
    void onTimeout();

    QTimer m_timer;
    QString m_path;
    FileStateSnapshot m_baseline;
    FileStateSnapshot m_candidate;
    std::unique_ptr<glim::platform::FolderChangeWatch> m_dirWatch;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_changePending = false;
};
