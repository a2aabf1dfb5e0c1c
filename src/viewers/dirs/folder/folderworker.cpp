#include "viewers/dirs/folder/folderworker.h"

#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/folder/folderdatareader.h"

#include <QThread>

namespace {
}

FolderWorker::FolderWorker(QObject* parent) : QObject(parent)
{
    registerNodeMetaTypes();
}

FolderWorker::~FolderWorker() = default;

void FolderWorker::setRootPath(const QString& path, TreeModelCol sort)
{
    if (running.contains(path))
        return;
    qCDebug(lcDir) << "[dir]"
                   << "setRootPath" << path << QThread::currentThreadId();
    start(path, sort, false);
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
    connect(reader, &FolderDataReader::sigDone, this,
            [this, path, sub](const QString&, const QString& err, const NodeFolderPtr& node) {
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
            });
    auto* thread = new GlimThread;
    connect(thread, &QThread::started, reader, &FolderDataReader::run);
    qCDebug(lcDir) << "[dir]"
                   << "on new thread added" << path;
    if (!running.contains(path))
        running.insert(path, reader);
    startWorkerThread(thread, this, reader, true);
}
