#pragma once
// Lists one archive through 7-Zip's technical listing ("l -slt"), in one process or, for compressed tar archives, as
// a decompressor piped into a tar lister. Watches the output for the password prompt and error summaries, bounds
// the run's time and the output's size, and hands the output to ArchiveDataParser on its own thread. The result is
// one sigFinished: the tree (NodeFolderPtr) or an invalid QVariant, with errorText() saying why.

#include "services/abstractworker.h"
#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QProcess>

#include <utility>

class ArchiveDataParser;
class GlimThread;
class SubTask;

class ArchiveWorker : public AbstractWorker {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxOutputBytes = qsizetype(256) * 1024 * 1024;
    static constexpr int kDefaultTimeLimitMs = 120000;

    explicit ArchiveWorker(QObject* parent = nullptr);
    ~ArchiveWorker() override;

    void setSortColumn(TreeModelCol column) { sortColumn = column; }
    const QList<std::pair<QString, QString>>& infoList() const { return infoRows; }

    // Why the last listing failed (empty after a success), or, for a listing shown with errors, the warning.
    QString errorText() const { return lastError; }
    // False when 7-Zip reported errors but still listed entries: the tree may lack some of them.
    bool isComplete() const { return complete; }

    // Bounds for a run (tests shorten them).
    void setTimeLimit(int ms) { timeLimitMs = ms; }
    void setOutputLimit(qsizetype bytes) { outputLimit = bytes; }
    // The 7-Zip program; by default plugins/7z beside the program.
    void setProgram(const QString& path) { programPath = path; }

public slots:
    void run() override;
    // Files show the generic icon in the tree sigFinished gives, and get their icons by suffix from sigIcons, which
    // comes after it.
    void setIconsAfterRows(bool on) { iconsAfterRows = on; }

signals:
    void sigIcons(const QHash<QString, QIcon>& bySuffix);

private:
    void onProcReadyReadOutput();
    void onProcFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onDecompFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void tryFinish();
    void stopProcesses();
    void fail(const QString& text);
    void finish(const QVariant& result);
    void startParser();
    void dropParser();
    void onResult(const NodeFolderPtr& node);
    void onInfo(const QString& last_datetime, const QString& size, const QString& compressed, const QString& file_t);

    QList<std::pair<QString, QString>> infoRows;
    QByteArray tail; // the last bytes of the output, for markers split between reads
    qsizetype outputBytes = 0;
    bool recordsSeen = false;
    QPointer<ArchiveDataParser> parser; // lives on its own thread, fed as 7-Zip writes
    QPointer<GlimThread> parserThread;
    QPointer<SubTask> lister;
    QPointer<SubTask> decompressor;
    qint8 listerState = 0;
    qint8 decompState = 1;
    TreeModelCol sortColumn = TreeModelCol::Name;

    quint64 generation = 0;
    int listerExitCode = 0;
    bool listerTimedOut = false;
    bool sawErrors = false;
    bool complete = true;
    QString lastError;
    QString programPath;
    int timeLimitMs = kDefaultTimeLimitMs;
    qsizetype outputLimit = kMaxOutputBytes;
    bool iconsAfterRows = false;
};
