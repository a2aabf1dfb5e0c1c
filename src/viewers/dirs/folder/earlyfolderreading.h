#pragma once
// The reading of the folder the program was started with, begun before its window is set up so that the rows are
// ready when the folder view asks for them. What the reader sends before a worker attaches is kept and handed over at
// the attach. The files' icons wait for the attach (the program has its icon theme by then), and the rows carry a
// null icon where a reader started by the view puts the generic one: the taker fills it in on its own thread.

#include "platform/direntries.h"
#include "viewers/dirs/nodes.h"

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QPointer>

#include <memory>
#include <optional>

class FolderDataReader;
class FolderWorker;
class GlimThread;

class EarlyFolderReading {
public:
    // Starts the reader on a thread of its own; callable from any thread.
    static std::shared_ptr<EarlyFolderReading> start(const QString& path, TreeModelCol sort);
    ~EarlyFolderReading();

    const QString& path() const { return folderPath; }
    TreeModelCol sortColumn() const { return sort; }
    bool showsGitStatus() const { return git; }
    // The folder as it was when the reading started.
    const glim::platform::FolderStamp& stamp() const { return folderStamp; }
    bool hasRows();

    // From now on the results go to `receiver` (posted to it), the ones already in first. Called on its thread.
    void attach(FolderWorker* receiver);
    // Nothing more goes to anyone; the reader stops at its next check. Called on any thread, once or more.
    void cancel();

private:
    EarlyFolderReading(const QString& path, TreeModelCol sort);
    void onDone(const QString& err, const NodeFolderPtr& node);
    void onIcons(const QHash<QString, QIcon>& icons);
    void postDone();
    void postIcons();

    const QString folderPath;
    const TreeModelCol sort;
    bool git = false;
    glim::platform::FolderStamp folderStamp;

    QMutex mutex; // guards everything below
    FolderWorker* receiver = nullptr;
    std::optional<std::pair<QString, NodeFolderPtr>> done;
    std::optional<QHash<QString, QIcon>> icons;
    FolderDataReader* reader = nullptr; // until it deletes itself on its thread, once its icons are made
    QPointer<GlimThread> thread;
};

namespace glim_dirs::early_folder_reading {

inline constexpr int kUnclaimedMs = 5000;
// A folder whose entries changed this recently may change again within its time stamp's granularity (a coarse
// clock, or whole seconds on some file systems): an equal stamp would not tell. It is read when asked for instead.
inline constexpr qint64 kSettledMs = 2000;

// Starts reading `path` (an existing folder) with the stored order and settings; callable from any thread once the
// settings are open. Another start replaces the one held; an unclaimed one is cancelled after a short while.
void start(const QString& path);
// The reading of `path` when it was started with this order and git marks and the folder is the same still (its
// identity and the time its entries changed); it is no longer held then. Otherwise null, and any held reading is
// cancelled.
std::shared_ptr<EarlyFolderReading> claim(const QString& path, TreeModelCol sort, bool showGitStatus);
// Whether one is held, and whether its rows have come (tests).
bool isHeld();
bool heldHasRows();

} // namespace glim_dirs::early_folder_reading
