#pragma once
// The folder view's one entry to folder reading: one reader thread per requested path, one answer per request.

#include "viewers/dirs/nodes.h"

#include <QHash>
#include <QIcon>
#include <QObject>

#include <memory>

class EarlyFolderReading;
class FolderDataReader;

class FolderWorker : public QObject {
    Q_OBJECT
public:
    explicit FolderWorker(QObject* parent = nullptr);
    ~FolderWorker() override;

    void setRootPath(const QString& path, TreeModelCol sort);
    void expandSubFolder(const QString& path, TreeModelCol sort);

    // Whether a reader for the path is running (for the views' busy marks and the tests).
    bool isReading(const QString& path) const { return running.contains(path); }
    // Whether the root's rows come from the reading started before the view (tests).
    bool tookEarlyReading() const { return early != nullptr; }

    // What the reading started early sends, once attached (called through the event loop).
    void takeEarlyRows(const QString& path, const QString& err, const NodeFolderPtr& node);
    void takeEarlyIcons(const QString& path, const QHash<QString, QIcon>& icons);

signals:
    void sigOk(const NodeFolderPtr& node_parent);
    void sigErr(const QString& ptr);
    void sigSubOk(const NodeFolderPtr& node_parent);
    // The root folder's file icons by suffix, after sigOk.
    void sigIconsOk(const QString& path, const QHash<QString, QIcon>& bySuffix);
    void sigSubErr(const QString& path, const QString& err);

private:
    void start(const QString& path, TreeModelCol sort, bool sub);
    void finished(const QString& path, bool sub, const QString& err, const NodeFolderPtr& node);

    // A path being read; null for the root's reading started early.
    QHash<QString, FolderDataReader*> running;
    std::shared_ptr<EarlyFolderReading> early;
};
