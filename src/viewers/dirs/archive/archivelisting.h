#pragma once
// One run of 7-Zip's technical listing ("l -slt") of one archive, in one process or, for compressed tar archives, as
// a decompressor piped into a tar lister. It lives on its own thread with the parser: the processes, the reading of
// their output, the scan for the password prompt and the error summaries, and the parse all run there, never on the
// thread that asked. The result is one sigListed, then sigIcons (with iconsAfterRows), then sigEnded; deleting the
// object kills its processes.

#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

class ArchiveDataParser;
class SubTask;

struct ArchiveListingResult {
    NodeFolderPtr root; // null when the listing failed
    QString error;      // why it failed, or the warning of a listing shown with errors
    bool complete = true;
    QList<std::pair<QString, QString>> info; // the summary rows
};
Q_DECLARE_METATYPE(ArchiveListingResult)

struct ArchiveListingOptions {
    QString path;
    QString program; // empty: the bundled 7-Zip
    int timeLimitMs = 120000;
    qsizetype outputLimit = qsizetype(256) * 1024 * 1024;
    TreeModelCol sortColumn = TreeModelCol::Name;
    bool iconsAfterRows = false;
};

class ArchiveListing : public QObject {
    Q_OBJECT
public:
    // Made on the asking thread (the parser takes its icons there), then moved with the parser to the listing's
    // thread, where start() runs.
    explicit ArchiveListing(const ArchiveListingOptions& options);
    ~ArchiveListing() override;

    void start();
    // The icons wait until releaseIcons (set before start): a listing started before the program's set-up would
    // find no icon theme yet. sigEnded waits with them.
    void holdIcons() { iconsHeld = true; }
    void releaseIcons();

signals:
    void sigListed(const ArchiveListingResult& result);
    void sigIcons(const QHash<QString, QIcon>& bySuffix);
    // Nothing more comes: the object may go.
    void sigEnded();

private:
    void onReadyRead();
    void onListerFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onDecompFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void tryFinish();
    void stopProcesses();
    void fail(const QString& text);
    void onResult(const NodeFolderPtr& node);
    void onInfo(const QString& last_datetime, const QString& size, const QString& compressed, const QString& file_t);
    void sendIconsAndEnd();

    const ArchiveListingOptions opts;
    ArchiveListingResult out;
    QByteArray tail; // the last bytes of the output, for markers split between reads
    qsizetype outputBytes = 0;
    bool recordsSeen = false;
    bool sent = false;
    bool iconsHeld = false;
    bool treeDone = false; // the tree went (or was given up): only the icons and the end are left
    bool endSent = false;
    QStringList iconSuffixes;
    QIcon defaultIcon;
    ArchiveDataParser* parser = nullptr; // a child until the listing ends, then deletes itself
    QPointer<SubTask> lister;
    QPointer<SubTask> decompressor;
    qint8 listerState = 0;
    qint8 decompState = 1;
    int listerExitCode = 0;
    bool listerTimedOut = false;
    bool sawErrors = false;
};
