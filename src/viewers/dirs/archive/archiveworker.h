#pragma once
// Lists one archive through ArchiveListing, which gives 7-Zip's run to the runner and sorts the tree on a thread of its
// own: this side only starts it (or takes over the one started early for the same file) and takes the result. The
// result is one sigFinished: the tree (NodeFolderPtr) or an invalid QVariant, with errorText() saying why. Deleting
// the worker, or a new run, abandons the listing: its run is cancelled and nothing is waited for here.

#include "services/abstractworker.h"
#include "viewers/dirs/nodes.h"

#include <QHash>
#include <QIcon>
#include <QList>

#include <utility>

#include <memory>

class ArchiveListingHandle;
struct ArchiveListingResult;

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

    // From the listing's handle, through the event loop; a generation other than the current run's is dropped.
    void takeListed(quint64 gen, const ArchiveListingResult& result);
    void takeIcons(quint64 gen, const QHash<QString, QIcon>& icons);
    void takeEnded(quint64 gen);

signals:
    void sigIcons(const QHash<QString, QIcon>& bySuffix);

private:
    void dropListing();

    QList<std::pair<QString, QString>> infoRows;
    std::shared_ptr<ArchiveListingHandle> listing;
    TreeModelCol sortColumn = TreeModelCol::Name;

    quint64 generation = 0;
    bool complete = true;
    QString lastError;
    QString programPath;
    int timeLimitMs = kDefaultTimeLimitMs;
    qsizetype outputLimit = kMaxOutputBytes;
    bool iconsAfterRows = false;
};
