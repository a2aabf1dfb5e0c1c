#pragma once
// Turns 7-Zip's technical listing ("l -slt") into a sorted tree of archive nodes, with summary texts (newest date,
// total sizes, counts). Runs once on its own thread, parsing as the listing arrives, and deletes itself.

#include "viewers/dirs/archive/archivetreebuilder.h"
#include "viewers/dirs/nodes.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>

#include <memory>

class ArchiveHeapPrefault;

class ArchiveDataParser : public QObject {
    Q_OBJECT
public:
    // Entries nested deeper than this are dropped (the tree is walked recursively); the entry resolver refuses them.
    static constexpr int kMaxDepth = ArchiveTreeBuilder::kMaxDepth;

    explicit ArchiveDataParser(QObject* parent = nullptr);
    ~ArchiveDataParser() override;

    QByteArray listing;
    // False for a listing whose packed sizes are not the entries' own (a tar read from a decompressor).
    bool entriesHavePackedSizes = true;
    // The files' icons come after the tree (sigIcons, by lower-case suffix); the files show the generic icon until
    // then.
    bool iconsAfterRows = false;
    // With iconsAfterRows: the suffixes go out (sigSuffixes) for the caller to make their icons, instead of sigIcons.
    bool suffixesOnly = false;
    // The order finishStream is to be asked for: a streamed listing's large folders are ordered in it as they fill.
    TreeModelCol sortColumn = TreeModelCol::Name;

    // Builds the tree under `root` from `listing`, emits sigInfo and clears `listing`.
    void parseData(FolderNode* root);

    // The same in parts, as the listing arrives: begin, feed every piece as it comes, end (which emits sigInfo).
    void begin(FolderNode* root);
    void feed(QByteArrayView chunk);
    void end();

    // Whether the records have begun somewhere in the output (a line starting with "----"); without it 7-Zip
    // listed no archive at all.
    static bool hasRecords(QByteArrayView output);
    // Each lower-case suffix's icon from the theme, `fallback` where it has none; empty when the thread is asked to
    // stop on the way.
    static QHash<QString, QIcon> iconsForSuffixes(const QStringList& suffixes, const QIcon& fallback);

signals:
    void sigResult(const NodeFolderPtr& node);
    // With iconsAfterRows: each suffix's icon, once sigResult has gone.
    void sigIcons(const QHash<QString, QIcon>& bySuffix);
    // With suffixesOnly: the files' suffixes, once sigResult has gone.
    void sigSuffixes(const QStringList& suffixes);
    void sigInfo(const QString& last_datetime, const QString& size, const QString& compressed, const QString& file_t);

public slots:
    // Parses `listing`, sorts and sends the tree; then deletes itself.
    void run(TreeModelCol dso);
    // Streaming: beginStream and feed() per piece on the thread that reads the output (which makes its heap ready for
    // the tree), then finishStream on the parser's own thread to sort and send the tree (the parser then deletes
    // itself).
    void beginStream();
    void finishStream(TreeModelCol dso);

private:
    void sortAndSend(TreeModelCol dso);

    QIcon defaultIcon; // taken on the application's thread; none elsewhere
    QStringList laterSuffixes;
    std::unique_ptr<ArchiveTreeBuilder> state;
    // The ended parse's tables, let go once the tree is sent: freeing them first kept the tree waiting.
    std::unique_ptr<ArchiveTreeBuilder> endedState;
    NodeFolderPtr streamRoot;
    // After the tree: it reads the tree's nodes on a thread of its own, which ends before they go.
    std::unique_ptr<GrowingOrder> order;
    // While streaming: the tree's heap faulted in on a thread of its own, ahead of the parse.
    std::unique_ptr<ArchiveHeapPrefault> prefault;
    qsizetype fedBytes = 0;
};
