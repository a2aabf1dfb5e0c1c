/*
 * Runs each folder reading on its own thread and passes the result on as signals. setRootPath
 * first tries to claim a reading that was started earlier; otherwise it goes through start, as
 * expandSubFolder does. Rows and errors from either route end in finished, while the root's icons
 * bypass it and arrive later through sigIconsOk. The running map ties this together: a path in it
 * is being read, and a further request for it is dropped.
 */
#include "viewers/dirs/folder/folderworker.h"

#include "settings/settingshelper.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/folder/earlyfolderreading.h"
#include "viewers/dirs/folder/folderdatareader.h"
#include "viewers/dirs/imageicon.h"

#include <QThread>

namespace {

// A reading started before the program had its icon theme leaves the generic icon to the taker.
void fillGenericIcon(FolderNode* folder, const QIcon& generic)
{
    for (Node* n : std::as_const(folder->children)) {
        if (n->kind() == NodeKind::LocalFile) {
            auto* file = static_cast<FileNode*>(n);
            if (file->icon.isNull())
                file->icon = generic;
        }
    }
}

} // namespace

FolderWorker::FolderWorker(QObject* parent) : QObject(parent)
{
    registerNodeMetaTypes();
}

FolderWorker::~FolderWorker()
{
    // The reading is shared, so releasing this pointer need not end it; cancel is called while the
    // pointer is still held.
    if (early)
        early->cancel();
}

void FolderWorker::setRootPath(const QString& path, TreeModelCol sort)
{
    // The check looks at the path alone, so a request with another sort order is dropped too while
    // the first one runs.
    if (running.contains(path))
        return;
    qCDebug(lcDir) << "[dir]"
                   << "setRootPath" << path << QThread::currentThreadId();
    if (auto taken = glim_dirs::early_folder_reading::claim(
            path, sort, SettingsHelper::instance()->getIni("Folder/show_git_status", false).toBool())) {
        qCDebug(lcDir) << "[dir]"
                       << "early folder reading taken" << path;
        early = std::move(taken);
        // The key alone marks the path as being read, since the checks use contains() and not the
        // value. It stays until takeEarlyRows reaches finished.
        running.insert(path, nullptr);
        early->attach(this);
        return;
    }
    start(path, sort, false);
}

void FolderWorker::takeEarlyRows(const QString& path, const QString& err, const NodeFolderPtr& node)
{
    // The node is null when the reading failed; finished handles that case. Icons are filled
    // before sigOk goes out, so the views never get a root with gaps left by the early reading.
    if (node)
        fillGenericIcon(node.data(), genericFileIcon());
    finished(path, false, err, node);
}

void FolderWorker::takeEarlyIcons(const QString& path, const QHash<QString, QIcon>& icons)
{
    QHash<QString, QIcon> filled = icons;
    const QIcon generic = genericFileIcon();
    for (QIcon& icon : filled) {
        if (icon.isNull())
            icon = generic;
    }
    emit sigIconsOk(path, filled);
}

void FolderWorker::expandSubFolder(const QString& path, TreeModelCol sort)
{
    if (running.contains(path)) {
        qCDebug(lcDir) << "[dir]"
                       << "already has thread running for sub folder" << path;
        return;
    }
    start(path, sort, true);
}

void FolderWorker::start(const QString& path, TreeModelCol sort, bool sub)
{
    auto* reader = new FolderDataReader(path, sort, nullptr);
    if (!sub) {
        reader->setIconsAfterRows(true);
        connect(reader, &FolderDataReader::sigIcons, this,
                [this](const QString& folder, const QHash<QString, QIcon>& icons) { emit sigIconsOk(folder, icons); });
    }
    // The requested path is captured and the reader's own path argument ignored, so finished
    // removes exactly the key that was inserted.
    connect(reader, &FolderDataReader::sigDone, this,
            [this, path, sub](const QString&, const QString& err, const NodeFolderPtr& node) {
                finished(path, sub, err, node);
            });
    auto* thread = new GlimThread;
    // This connection must exist before the thread starts, or the started signal would pass
    // without running the reader.
    connect(thread, &QThread::started, reader, &FolderDataReader::run);
    qCDebug(lcDir) << "[dir]"
                   << "on new thread added" << path;
    if (!running.contains(path))
        running.insert(path, reader);
    startWorkerThread(thread, this, reader, true);
}

void FolderWorker::finished(const QString& path, bool sub, const QString& err, const NodeFolderPtr& node)
{
    // Removed before any signal goes out, so a directly connected slot can request the same path
    // again without being turned away. An error text takes precedence over a node.
    running.remove(path);
    if (!err.isEmpty()) {
        GLIM_ERROR(lcDir) << err;
        if (sub)
            emit sigSubErr(path, err);
        else
            emit sigErr(err);
    } else if (node) {
        if (sub) {
            qCDebug(lcDir) << "[dir]" << node->path << "left";
            emit sigSubOk(node);
        } else {
            qCDebug(lcDir) << "[dir]" << node->path;
            emit sigOk(node);
        }
    } else {
        GLIM_ERROR(lcDir) << "reader sigDone with empty node_parent";
        // Never an empty message for the view, also for the root.
        const QString text = QStringLiteral("Failed to read folder data.");
        if (sub)
            emit sigSubErr(path, text);
        else
            emit sigErr(text);
    }
}
