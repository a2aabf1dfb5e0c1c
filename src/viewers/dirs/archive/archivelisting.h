#pragma once
// One run of 7-Zip's technical listing ("l -slt") of one archive, given to the 7-Zip runner: one process or, for
// compressed tar archives, a decompressor feeding a tar lister. The output is scanned (password prompt, error
// summaries, size) and parsed as it comes, on the runner's thread; the tree is sorted and sent from the listing's own
// thread, never the thread that asked. The result is one sigListed, then sigIcons (with iconsAfterRows), then
// sigEnded; deleting the object cancels the run, whose processes the runner then kills.

#include "services/sevenziprunner.h"
#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class ArchiveDataParser;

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
    struct Scan;
    void onRunEnded(const glim_core::sevenzip::Outcome& outcome);
    void finish(ArchiveDataParser* p);
    void fail(const QString& text);
    // Fails naming the archive's format when its first bytes name one no installed 7-Zip reads; else false.
    bool failUnreadable();
    void onResult(const NodeFolderPtr& node);
    void onInfo(const QString& last_datetime, const QString& size, const QString& compressed, const QString& file_t);
    void sendIconsAndEnd();

    const ArchiveListingOptions opts;
    QString programName;
    ArchiveListingResult out;
    bool sent = false;
    bool iconsHeld = false;
    bool treeDone = false; // the tree went (or was given up): only the icons and the end are left
    bool endSent = false;
    QStringList iconSuffixes;
    QIcon defaultIcon;
    // Until start; then the scan holds it while the run feeds it, and it is a child again for the sort.
    ArchiveDataParser* parser = nullptr;
    std::shared_ptr<Scan> scan; // shared with the run's reading, which may outlive this object by a slice
    glim_core::sevenzip::Pending run;
};
