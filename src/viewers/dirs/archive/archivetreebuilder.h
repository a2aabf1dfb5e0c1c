#pragma once
// Reads 7-Zip's technical listing ("l -slt") into archive nodes under a root, as its text arrives: each record's
// fields, the folders on the way to it, its date text and its icon by suffix, and the totals for the summary. The
// nodes come in the listing's order.

#include "framework/resolvers/archivepaths.h"
#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIcon>
#include <QStringList>

#include <memory>

class ArchiveTreeBuilder {
public:
    // Entries nested deeper than this are dropped (the tree is walked recursively); the entry resolver refuses them.
    static constexpr int kMaxDepth = kMaxArchiveEntryDepth;

    // `defaultIcon` for the files without one of their own; the flags as ArchiveDataParser's.
    ArchiveTreeBuilder(FolderNode* root, const QIcon& defaultIcon, bool entriesHavePackedSizes, bool iconsAfterRows);
    ~ArchiveTreeBuilder();

    // Told of every child appended, when the large folders are ordered as they fill.
    void setOrder(GrowingOrder* order);

    // The text to read: the whole listing, or each piece as it comes.
    void take(QByteArray listing);
    void append(QByteArrayView chunk);
    // Makes the nodes of the records read whole so far and drops their text; atEnd: of the last record too.
    void parseLines(bool atEnd);

    quint32 fileCount() const;
    quint32 folderCount() const;
    quint64 totalSize() const;
    quint64 totalPacked() const;
    // The newest file's date, as the rows show it.
    const QString& newestText() const;
    // For the log: the nodes indexed, the dates and suffixes met, the time since the start.
    qsizetype nodeCount() const;
    qsizetype dateCount() const;
    qsizetype suffixCount() const;
    qint64 elapsed() const;
    // The files' lower-case suffixes, each once.
    QStringList suffixes() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
