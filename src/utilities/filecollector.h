#pragma once
// The same-type neighbours of the previewed item in its folder (sibling folders for a folder), and a watch on that
// folder that announces the previous and next names whenever its entries change.

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>

class QFileSystemWatcher;

class FileCollector : public QObject {
    Q_OBJECT
public:
    explicit FileCollector(QObject* parent = nullptr);
    ~FileCollector() override;

    static QList<QFileInfo> GetSameTypeFileList(const QString& path);
    // The entry before or after the current path, wrapping at both ends; the first entry when the path is not listed.
    QFileInfo neighbourOf(bool forward, const QList<QFileInfo>& list, const QString& currentPath) const;
    void setFolder(const QString& path);
    void reset();

signals:
    void sigSiblingFilesChanged(const QString& pre, const QString& next);

private:
    void refresh();

    QString m_path;
    QFileSystemWatcher* m_watcher = nullptr;
};
