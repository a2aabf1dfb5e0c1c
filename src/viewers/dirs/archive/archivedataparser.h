#pragma once
// Turns 7-Zip's technical listing ("l -slt") into a sorted tree of archive nodes, with summary texts (newest date,
// total sizes, counts). Runs once on its own thread and deletes itself.

#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>

class ArchiveDataParser : public QObject {
    Q_OBJECT
public:
    // Entries nested deeper than this are dropped: the tree is walked recursively.
    static constexpr int kMaxDepth = 512;

    explicit ArchiveDataParser(QObject* parent = nullptr);
    ~ArchiveDataParser() override;

    QByteArray listing;

    // Builds the tree under `root` from `listing`, emits sigInfo and clears `listing`.
    void parseData(FolderNode* root);

    // Whether the records have begun somewhere in the output (a line starting with "----"); without it 7-Zip
    // listed no archive at all.
    static bool hasRecords(const QByteArray& output);

signals:
    void sigResult(const NodeFolderPtr& node);
    void sigInfo(const QString& last_datetime, const QString& size, const QString& compressed, const QString& file_t);

public slots:
    void run(TreeModelCol dso);

private:
    QIcon defaultIcon; // taken on the creating thread
};
