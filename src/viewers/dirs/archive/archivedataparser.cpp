/*
 * Takes an archive listing from text to a sorted tree, in one call from `listing` or piece by
 * piece as the output arrives. Both ways share `streamRoot` and `state`: begin puts a builder over
 * the root, take or feed hands it text, end makes the final parse and emits the summary, and
 * sortAndSend orders the tree, emits it and then the icons or suffixes. An object serves one
 * listing, as run and finishStream both end in deleteLater.
 */
#include "viewers/dirs/archive/archivedataparser.h"

#include "platform/processheap.h"

#include "platform/shell.h"
#include "viewers/dirs/archive/archiveheapprefault.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

namespace {

#define PARSER_DEBUG                                                                                                   \
    qCDebug(lcDir) << "[dir]"                                                                                          \
                   << "[archive_parser]"

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

} // namespace

ArchiveDataParser::ArchiveDataParser(QObject* parent) : QObject(parent)
{
    // Elsewhere the theme's icon costs the first lookup of the type database, and the files are shown with the
    // views' generic icon anyway.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        defaultIcon = genericFileIcon();
    registerNodeMetaTypes();
    PARSER_DEBUG << addr(this);
}

ArchiveDataParser::~ArchiveDataParser()
{
    PARSER_DEBUG << "~" << addr(this);
}

bool ArchiveDataParser::hasRecords(QByteArrayView output)
{
    // The dashes count at the very start or after a line break with at most one space or tab
    // between, so a file name such as "a----b" is not taken for a record.
    return output.startsWith("----") || output.contains("\n----") || output.contains("\n ----") ||
           output.contains("\n\t----");
}

namespace {
NodeFolderPtr newArchiveRoot()
{
    NodeFolderPtr root(new ArchiveFolderNode);
    PARSER_DEBUG << "rootNode" << addr(root.data());
    root->name = QStringLiteral("%__{root}__%");
    root->path = QStringLiteral("\\");
    root->loadState = FolderLoadState::Read;
    return root;
}
} // namespace

void ArchiveDataParser::run(TreeModelCol dso)
{
    PARSER_DEBUG << "run" << QThread::currentThreadId();
    if (listing.isEmpty()) {
        GLIM_ERROR(lcDir) << "empty listing";
        deleteLater();
        return;
    }
    streamRoot = newArchiveRoot();
    parseData(streamRoot.data());
    sortAndSend(dso);
}

void ArchiveDataParser::beginStream()
{
    PARSER_DEBUG << "beginStream" << QThread::currentThreadId();
    const glim::platform::HeapRange heap = glim::platform::prepareThreadHeap();
    if (heap.bytes > 0)
        prefault = std::make_unique<ArchiveHeapPrefault>(heap);
    streamRoot = newArchiveRoot();
    begin(streamRoot.data());
    // A column that doesn't suit leaves `order` null, and sortAndSend then sorts the whole tree at
    // the end. The builder gets a plain pointer; `order` keeps the ownership.
    if (GrowingOrder::suits(sortColumn)) {
        order = std::make_unique<GrowingOrder>(sortColumn);
        state->setOrder(order.get());
    }
}

void ArchiveDataParser::finishStream(TreeModelCol dso)
{
    if (!streamRoot) {
        deleteLater();
        return;
    }
    end();
    sortAndSend(dso);
}

void ArchiveDataParser::sortAndSend(TreeModelCol dso)
{
    const NodeFolderPtr root = std::exchange(streamRoot, NodeFolderPtr());
    // Deletion is queued, not done here, so the members below stay usable until control returns to
    // the event loop. Asking for it first covers the early returns as well.
    deleteLater();
    if (QThread::currentThread()->isInterruptionRequested()) {
        PARSER_DEBUG << "thread stopped, skip sortNodes";
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The running order helps only if it was built for the column now asked for: one built for
    // Size is passed over when `dso` is Name.
    if (order && order->column() == dso)
        order->sortTree(root.data());
    else
        sortNodes(root.data(), dso);
    PARSER_DEBUG << "sortNodes" << timer.restart() << "ms";
    if (QThread::currentThread()->isInterruptionRequested()) {
        PARSER_DEBUG << "thread stopped, skip sending result";
        return;
    }
    emit sigResult(root);
    // The builder holds a plain pointer to `order`, so it goes first.
    endedState.reset();
    order.reset();
    // The tree is the receiver's now: only the suffixes are read here.
    if (laterSuffixes.isEmpty())
        return;
    if (suffixesOnly) {
        emit sigSuffixes(laterSuffixes);
        return;
    }
    const QHash<QString, QIcon> icons = iconsForSuffixes(laterSuffixes, defaultIcon);
    if (!icons.isEmpty())
        emit sigIcons(icons);
}

QHash<QString, QIcon> ArchiveDataParser::iconsForSuffixes(const QStringList& suffixes, const QIcon& fallback)
{
    QStringList names;
    names.reserve(suffixes.size());
    for (const QString& suffix : suffixes)
        names.append(QStringLiteral("dummy.") + suffix);
    const QList<QImage> images = glim::platform::mimeIconImages(names);
    if (QThread::currentThread()->isInterruptionRequested())
        return {};
    QHash<QString, QIcon> icons;
    for (qsizetype i = 0; i < suffixes.size(); ++i) {
        // value(i) gives a null image when the list is shorter than `suffixes`, so such a suffix
        // gets the fallback too.
        const QIcon icon = iconFromImage(images.value(i));
        icons.insert(suffixes[i], icon.isNull() ? fallback : icon);
    }
    return icons;
}

void ArchiveDataParser::begin(FolderNode* root)
{
    PARSER_DEBUG << "begin";
    state = std::make_unique<ArchiveTreeBuilder>(root, defaultIcon, entriesHavePackedSizes, iconsAfterRows);
}

void ArchiveDataParser::feed(QByteArrayView chunk)
{
    // Pieces that come before begin or after end are dropped, since `state` is null then.
    if (!state || chunk.isEmpty())
        return;
    state->append(chunk);
    if (prefault) {
        // A listing's tree takes up to about twice its text (names, paths and nodes of 7-Zip's shortest records).
        fedBytes += chunk.size();
        // Asked before the parse below touches the memory, with 2 MiB on top so that the first
        // pieces have a lead too: 3 MiB of text fed asks for 8 MiB.
        prefault->want(std::size_t(fedBytes) * 2 + (std::size_t(2) << 20));
    }
    state->parseLines(false);
}

void ArchiveDataParser::end()
{
    if (!state)
        return;
    state->parseLines(true);
    // The destructor stops and joins the worker; the tree has stopped growing by now.
    prefault.reset();
    const ArchiveTreeBuilder& built = *state;
    QString count;
    // A kind with no entries is left out, but a listing with neither still reads "0 folders".
    if (built.fileCount() > 0 && built.folderCount() > 0)
        count = QStringLiteral("%1 files, %2 folders").arg(built.fileCount()).arg(built.folderCount());
    else if (built.fileCount() > 0)
        count = QStringLiteral("%1 files").arg(built.fileCount());
    else
        count = QStringLiteral("%1 folders").arg(built.folderCount());
    emit sigInfo(built.newestText(), QString::number(built.totalSize()), QString::number(built.totalPacked()), count);
    PARSER_DEBUG << "parseData"
                 << "finished with" << built.nodeCount() << "nodes in" << built.elapsed() << "ms, datetime_t"
                 << built.dateCount() << "icon_t" << built.suffixCount();
    if (iconsAfterRows)
        laterSuffixes = built.suffixes();
    // Leaves `state` null, so a later feed or a second end does nothing.
    endedState = std::move(state);
}

void ArchiveDataParser::parseData(FolderNode* root)
{
    PARSER_DEBUG << "parseData";
    begin(root);
    state->take(std::move(listing));
    listing = QByteArray();
    state->parseLines(true);
    end();
}
