#include "viewers/dirs/archive/archivedataparser.h"

#include "platform/core/files.h"
#include "platform/processheap.h"

#include "platform/shell.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

#define PARSER_DEBUG                                                                                                   \
    qCDebug(lcDir) << "[dir]"                                                                                          \
                   << "[archive_parser]"

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

// Fields point into the parse buffer by offset: the buffer grows and drops what is parsed while 7-Zip writes.
struct ListingRecord {
    qsizetype path = -1;
    qint32 pathLen = 0;
    qsizetype modified = -1;
    qint32 modifiedLen = 0;
    bool isFolder = false;
    qint64 size = 0;
    qint64 packed = 0;
    qint64 block = -1; // the solid block, -1 when the listing names none
    bool packedGiven = false;
    bool hasPath = false;
};

// The indexed nodes by path, each with its node's path as the key: a table of the paths' hashes and their nodes, open
// addressed, where a node's path is read only for an entry whose hash matches. A hash table of texts compared every
// text it probed, a read of memory elsewhere for each, and hashed every one again as it grew.
class PathIndex {
public:
    struct Slot {
        size_t hash = 0;
        Node* node = nullptr; // null: free
    };

    PathIndex() { grow(1024); }

    qsizetype size() const { return count; }

    static size_t hashOf(QStringView path) { return qHash(path, QHashSeed::globalSeed()); }

    Node* find(QStringView path) const { return placeOf(path, hashOf(path)).node; }

    // The slot where a search for the hash starts is fetched from memory, while other work goes on.
    void prefetch(size_t hash) const { __builtin_prefetch(&table[hash & mask]); }

    // The slot of `path`: its node's, or the free one it is to take (with fill), which no other insertion may come
    // before.
    Slot& place(QStringView path, size_t hash)
    {
        // Kept at most half full: a free slot ends every search soon.
        if (2 * (count + 1) > qsizetype(table.size()))
            grow(table.size() * 4);
        return const_cast<Slot&>(placeOf(path, hash));
    }

    void fill(Slot& slot, size_t hash, Node* node)
    {
        slot.hash = hash;
        slot.node = node;
        ++count;
    }

    void insert(QStringView path, Node* node)
    {
        const size_t hash = hashOf(path);
        Slot& slot = place(path, hash);
        if (slot.node)
            slot.node = node;
        else
            fill(slot, hash, node);
    }

private:
    const Slot& placeOf(QStringView path, size_t hash) const
    {
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = table[i];
            if (!slot.node || (slot.hash == hash && slot.node->path == path))
                return slot;
        }
    }

    void grow(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(table);
        mask = size - 1;
        for (const Slot& slot : old) {
            if (!slot.node)
                continue;
            size_t i = slot.hash & mask;
            while (table[i].node)
                i = (i + 1) & mask;
            table[i] = slot;
        }
    }

    std::vector<Slot> table;
    size_t mask = 0;
    qsizetype count = 0;
};

struct DateCacheEntry {
    QString text;
    qint64 seconds = 0;
};

struct ParseContext {
    PathIndex pathIndex;
    FolderNode* root = nullptr;
    QString lastParentPath;
    Node* lastParent = nullptr;
    quint32 folderCount = 0;
    quint32 fileCount = 0;
    quint64 totalSize = 0;
    quint64 totalPacked = 0;
    QString dateFormat;
    QHash<QString, DateCacheEntry> dateCache;
    char lastDate[20] = {};
    int lastDateLen = 0;
    QString lastDateText;
    qint64 lastDateSecs = 0;
    qint64 newestSecs = 0;
    QString newestText;
    QIcon defaultIcon;
    QHash<QString, QIcon> iconCache;
    QString lastSuffix;
    QString lastSuffixSpelled; // as the previous name spelled it: most names repeat it exactly
    QIcon lastIcon;
    bool entriesHavePackedSizes = true;
    bool iconsAfterRows = false;
    // The first file of each solid block: 7-Zip gives it the whole block's packed size and the others none.
    QHash<qint64, ArchiveFileNode*> blockFirst;
    GrowingOrder* order = nullptr; // told of every child appended, when the large folders are ordered as they fill
};

// The end of `text` from `from` on, sharing its characters instead of copying them: a node's name is the end of its
// path, and a listing of 100,000 entries then allocates 100,000 texts fewer. Any change to either copies as usual.
QString sharedTail(const QString& text, qsizetype from)
{
    if (from <= 0)
        return text;
    if (from >= text.size())
        return QString();
    QStringPrivate tail = text.data_ptr();
    tail.ptr += from;
    tail.size -= from;
    return QString(std::move(tail));
}

const QLocale& parserLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

int fieldValue(QStringView text, qsizetype from, qsizetype len)
{
    bool ok = false;
    const int v = text.mid(from, len).toInt(&ok);
    return ok ? v : 0;
}

void fmtDateTime(QStringView text, QStringView format, QString& out, qint64& seconds)
{
    if (text.size() != 19) {
        GLIM_ERROR(lcDir) << text;
        return;
    }
    const QDate date(fieldValue(text, 0, 4), fieldValue(text, 5, 2), fieldValue(text, 8, 2));
    const QTime time(fieldValue(text, 11, 2), fieldValue(text, 14, 2), fieldValue(text, 17, 2), 0);
    const QDateTime dt(date, time);
    seconds = dt.toSecsSinceEpoch();
    out = parserLocale().toString(dt, format);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool bytesEqual(const char* p, qsizetype len, const char* lit)
{
    const qsizetype n = qsizetype(std::strlen(lit));
    return len == n && std::memcmp(p, lit, size_t(n)) == 0;
}

quint64 digitsValue(const char* p, qsizetype len)
{
    quint64 v = 0;
    for (qsizetype i = 0; i < len; ++i) {
        if (p[i] >= '0' && p[i] <= '9')
            v = v * 10 + quint64(p[i] - '0');
    }
    return v;
}

bool hasDigit(const char* p, qsizetype len)
{
    for (qsizetype i = 0; i < len; ++i) {
        if (p[i] >= '0' && p[i] <= '9')
            return true;
    }
    return false;
}

// The node that holds entries under parentView, making missing folders on the way; may be a file or null. The entries of
// one folder mostly come one after another: the last answer is kept, and only another folder costs a lookup.
Node* findParent(ParseContext& ctx, QStringView parentView)
{
    if (ctx.lastParent && parentView == ctx.lastParentPath)
        return ctx.lastParent;
    const QString parentPath = parentView.toString();
    Node* found = ctx.pathIndex.find(parentPath);
    Node* current = found;
    if (!found) {
        current = ctx.root;
        qsizetype pos = 0; // at the leading backslash
        while (pos < parentPath.size()) {
            const qsizetype next = parentPath.indexOf(u'\\', pos + 1);
            const qsizetype end = next < 0 ? parentPath.size() : next;
            const QStringView segment = QStringView(parentPath).mid(pos + 1, end - pos - 1);
            pos = end;
            if (segment.isEmpty())
                continue;
            const QString prefix = parentPath.left(end);
            if (Node* hit = ctx.pathIndex.find(prefix)) {
                current = hit;
                continue;
            }
            if (!current || !isFolderNode(current)) {
                GLIM_ERROR(lcDir) << "Failed to find parent for:" << prefix;
                current = nullptr;
                break;
            }
            auto* folder = new ArchiveFolderNode;
            folder->path = prefix;
            folder->name = sharedTail(folder->path, pos - segment.size());
            folder->loadState = FolderLoadState::Read;
            folder->parent = static_cast<FolderNode*>(current);
            folder->parent->children.append(folder);
            if (ctx.order)
                ctx.order->appended(folder->parent);
            ctx.pathIndex.insert(prefix, folder);
            ++ctx.folderCount;
            current = folder;
        }
    }
    ctx.lastParentPath = parentPath;
    ctx.lastParent = current;
    return current;
}

// The node path of a listed name: a leading "\\", and "\\" for every "/". A plain ASCII name (nearly every one) is
// widened in one pass into a text made once; any other is decoded as UTF-8.
QString entryPath(const char* name, qsizetype len)
{
    const bool lead = name[0] != '/' && name[0] != '\\';
    const auto* bytes = reinterpret_cast<const uchar*>(name);
    if (std::all_of(bytes, bytes + len, [](uchar c) { return c < 0x80; })) {
        QString path(len + (lead ? 1 : 0), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(path.data());
        if (lead)
            *out++ = u'\\';
        for (qsizetype i = 0; i < len; ++i)
            out[i] = bytes[i] == '/' ? u'\\' : char16_t(bytes[i]);
        return path;
    }
    QString path = QString::fromUtf8(name, len);
    if (lead)
        path.prepend(u'\\');
    path.replace(u'/', u'\\');
    return path;
}

void commitRecord(ParseContext& ctx, const char* base, const ListingRecord& rec)
{
    if (!rec.hasPath || rec.pathLen == 0)
        return;
    QString path = entryPath(base + rec.path, rec.pathLen);
    // The index's slot for the path is far in memory: fetched while the entry's place is found.
    const size_t pathHash = PathIndex::hashOf(path);
    ctx.pathIndex.prefetch(pathHash);
    if (archiveEntryDepth(path) > ArchiveDataParser::kMaxDepth) {
        GLIM_ERROR(lcDir) << "entry nested too deeply, dropped:" << path.left(200);
        return;
    }
    const qsizetype lastSep = path.lastIndexOf(u'\\');

    Node* parentNode = ctx.root;
    if (lastSep != 0)
        parentNode = findParent(ctx, QStringView(path).left(lastSep));
    // One lookup for both the check and the entry's place in the index: nothing else enters the index before the
    // place is filled below.
    PathIndex::Slot& indexed = ctx.pathIndex.place(path, pathHash);
    if (indexed.node)
        return;
    if (!parentNode || !isFolderNode(parentNode)) {
        GLIM_ERROR(lcDir) << "Invalid archive parent node for:" << path << addr(parentNode);
        return;
    }
    auto* parent = static_cast<FolderNode*>(parentNode);

    Node* node = nullptr;
    if (rec.isFolder) {
        auto* folder = new ArchiveFolderNode;
        folder->loadState = FolderLoadState::Read;
        ++ctx.folderCount;
        node = folder;
    } else {
        auto* file = new ArchiveFileNode;
        file->size = quint64(rec.size);
        file->packedSize = quint64(rec.packed);
        file->packedKnown = ctx.entriesHavePackedSizes && rec.packedGiven;
        if (rec.block >= 0) {
            const auto it = ctx.blockFirst.constFind(rec.block);
            if (it == ctx.blockFirst.cend()) {
                ctx.blockFirst.insert(rec.block, file);
            } else {
                (*it)->packedKnown = false;
                file->packedKnown = false;
            }
        }
        ctx.totalSize += file->size;
        ctx.totalPacked += file->packedSize;
        ++ctx.fileCount;

        if (rec.modified >= 0) {
            const char* b = base + rec.modified;
            qsizetype len = rec.modifiedLen;
            while (len > 0 && (isBlank(b[len - 1]) || b[len - 1] == '\r' || b[len - 1] == '\n'))
                --len;
            while (len > 0 && isBlank(*b)) {
                ++b;
                --len;
            }
            len = std::min<qsizetype>(len, 19);
            if (len > 0) {
                if (len == ctx.lastDateLen && std::memcmp(b, ctx.lastDate, size_t(len)) == 0) {
                    // same as the previous record
                } else {
                    const QString raw = QString::fromUtf8(b, len);
                    auto it = ctx.dateCache.constFind(raw);
                    if (it == ctx.dateCache.cend()) {
                        DateCacheEntry e;
                        fmtDateTime(raw, ctx.dateFormat, e.text, e.seconds);
                        it = ctx.dateCache.insert(raw, e);
                    }
                    std::memcpy(ctx.lastDate, b, size_t(len));
                    ctx.lastDateLen = int(len);
                    ctx.lastDateText = it->text;
                    ctx.lastDateSecs = it->seconds;
                }
                file->modifiedText = ctx.lastDateText;
                file->modifiedSecs = ctx.lastDateSecs;
                if (file->modifiedSecs > ctx.newestSecs) {
                    ctx.newestSecs = file->modifiedSecs;
                    ctx.newestText = file->modifiedText;
                }
            }
        }

        const qsizetype dot = path.lastIndexOf(u'.');
        const QStringView suffix = dot > lastSep ? QStringView(path).sliced(dot + 1) : QStringView();
        if (suffix.isEmpty()) {
            file->icon = ctx.defaultIcon;
        } else if (!ctx.lastSuffix.isEmpty() &&
                   (suffix == ctx.lastSuffixSpelled || suffix.compare(ctx.lastSuffix, Qt::CaseInsensitive) == 0)) {
            file->icon = ctx.lastIcon;
        } else {
            const QString lower = suffix.toString().toLower();
            auto it = ctx.iconCache.constFind(lower);
            if (it == ctx.iconCache.cend()) {
                QIcon icon = ctx.iconsAfterRows
                                 ? QIcon()
                                 : iconFromImage(glim::platform::mimeIconImage(QStringLiteral("dummy.") + lower));
                if (icon.isNull())
                    icon = ctx.defaultIcon;
                it = ctx.iconCache.insert(lower, icon);
            }
            ctx.lastSuffix = lower;
            ctx.lastSuffixSpelled = suffix.toString();
            ctx.lastIcon = *it;
            file->icon = *it;
        }
        node = file;
    }
    node->path = path;
    node->name = sharedTail(node->path, lastSep + 1);
    node->parent = parent;
    parent->children.append(node);
    if (ctx.order)
        ctx.order->appended(parent);
    ctx.pathIndex.fill(indexed, pathHash, node);
}

} // namespace

struct ArchiveDataParser::State {
    ParseContext ctx;
    ListingRecord rec;
    bool inRecords = false;
    QByteArray buffer;         // from the start of the record being read
    qsizetype scanned = 0;     // where the next line starts in buffer
    qsizetype recordStart = 0; // where the record being read starts in buffer
    QElapsedTimer timer;
};

// The kernel clears each fresh page of the tree's heap on its first touch, 2 MiB at a time, which took the parse as
// long as its own work at 100,000 entries while 7-Zip waited for it to read on. Done here on another thread, a step
// ahead of the parse, as far as the output read so far says the tree will reach; in small pages once huge ones come
// slowly.
class ArchiveDataParser::Prefault {
public:
    explicit Prefault(glim::platform::HeapRange range) : heap(range), worker([this] { work(); }) {}

    ~Prefault()
    {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_one();
        worker.join();
    }

    // The tree is about to reach `bytes` into the range.
    void want(std::size_t bytes)
    {
        // Woken a step at a time, not for every piece of output.
        if (bytes < asked + kStep)
            return;
        asked = bytes;
        {
            const std::lock_guard lock(mutex);
            wanted = bytes;
        }
        wake.notify_one();
    }

private:
    static constexpr std::size_t kStep = std::size_t(2) << 20;

    void work()
    {
        std::size_t done = 0;
        std::unique_lock lock(mutex);
        while (done < heap.bytes) {
            wake.wait(lock, [&] { return stopped || wanted > done; });
            if (stopped)
                return;
            const std::size_t upTo = std::min(heap.bytes, wanted);
            lock.unlock();
            bool ok = true;
            while (ok && done < upTo) {
                const std::size_t step = std::min(kStep, heap.bytes - done);
                ok = glim::platform::prepareLargeBlock(heap.start, heap.bytes, done, done + step, &cost);
                done += step;
            }
            lock.lock();
            if (!ok) // an older kernel, or a hole in the range: the parse faults its pages itself
                return;
        }
    }

    const glim::platform::HeapRange heap;
    glim::platform::LargePageCost cost; // the worker's own: small pages from when huge ones come slowly
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t wanted = 0;
    bool stopped = false;
    std::size_t asked = 0; // the parse's own copy of `wanted`
    std::thread worker; // last: started once the rest is made
};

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
        prefault = std::make_unique<Prefault>(heap);
    streamRoot = newArchiveRoot();
    begin(streamRoot.data());
    if (GrowingOrder::suits(sortColumn)) {
        order = std::make_unique<GrowingOrder>(sortColumn);
        state->ctx.order = order.get();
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
    deleteLater();
    if (QThread::currentThread()->isInterruptionRequested()) {
        PARSER_DEBUG << "thread stopped, skip sortNodes";
        return;
    }
    QElapsedTimer timer;
    timer.start();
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
        const QIcon icon = iconFromImage(images.value(i));
        icons.insert(suffixes[i], icon.isNull() ? fallback : icon);
    }
    return icons;
}

void ArchiveDataParser::begin(FolderNode* root)
{
    PARSER_DEBUG << "begin";
    state = std::make_unique<State>();
    state->timer.start();
    ParseContext& ctx = state->ctx;
    ctx.root = root;
    ctx.dateFormat = QLocale::system().dateFormat(QLocale::ShortFormat) + QStringLiteral(" hh:mm");
    ctx.pathIndex.insert(root->path, root);
    ctx.defaultIcon = defaultIcon;
    ctx.entriesHavePackedSizes = entriesHavePackedSizes;
    ctx.iconsAfterRows = iconsAfterRows;
}

void ArchiveDataParser::parseLines(bool atEnd)
{
    State& st = *state;
    ParseContext& ctx = st.ctx;
    ListingRecord& rec = st.rec;
    const char* const base = st.buffer.constData();
    const char* p = base + st.scanned;
    const char* const end = base + st.buffer.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl && !atEnd)
            break; // the rest of the line is still to come
        const char* lineEnd = nl ? nl : end;
        const char* line = p;
        p = nl ? nl + 1 : end;
        while (lineEnd > line && lineEnd[-1] == '\r')
            --lineEnd;
        while (line < lineEnd && isBlank(*line))
            ++line;
        const qsizetype len = lineEnd - line;
        if (!st.inRecords) {
            if (len >= 4 && std::memcmp(line, "----", 4) == 0)
                st.inRecords = true;
            st.recordStart = p - base;
            continue;
        }
        if (len == 0) {
            commitRecord(ctx, base, rec);
            rec = ListingRecord();
            st.recordStart = p - base;
            continue;
        }
        const char* sep = nullptr;
        for (const char* s = line; s + 3 <= lineEnd; ++s) {
            if (s[0] == ' ' && s[1] == '=' && s[2] == ' ') {
                sep = s;
                break;
            }
        }
        if (!sep)
            continue;
        const char* keyEnd = sep;
        while (keyEnd > line && isBlank(keyEnd[-1]))
            --keyEnd;
        const qsizetype keyLen = keyEnd - line;
        const char* value = sep + 3;
        const qsizetype valueLen = lineEnd - value;
        if (bytesEqual(line, keyLen, "Path")) {
            rec.path = value - base;
            rec.pathLen = qint32(std::min<qsizetype>(valueLen, INT32_MAX));
            rec.hasPath = true;
        } else if (bytesEqual(line, keyLen, "Folder")) {
            if (std::memchr(value, '+', size_t(valueLen)) || std::memchr(value, '1', size_t(valueLen)))
                rec.isFolder = true;
        } else if (bytesEqual(line, keyLen, "Attributes")) {
            if (std::memchr(value, 'D', size_t(valueLen)))
                rec.isFolder = true;
        } else if (bytesEqual(line, keyLen, "Size")) {
            rec.size = qint64(digitsValue(value, valueLen));
        } else if (bytesEqual(line, keyLen, "Packed Size")) {
            rec.packed = qint64(digitsValue(value, valueLen));
            rec.packedGiven = hasDigit(value, valueLen);
        } else if (bytesEqual(line, keyLen, "Block")) {
            if (hasDigit(value, valueLen))
                rec.block = qint64(std::min<quint64>(digitsValue(value, valueLen), quint64(INT64_MAX)));
        } else if (bytesEqual(line, keyLen, "Modified")) {
            rec.modified = value - base;
            rec.modifiedLen = qint32(std::min<qsizetype>(valueLen, INT32_MAX));
        }
    }
    st.scanned = p - base;
    if (atEnd) {
        if (st.inRecords)
            commitRecord(ctx, base, rec);
        rec = ListingRecord();
        st.buffer.clear();
        st.scanned = st.recordStart = 0;
        return;
    }
    const qsizetype consumed = st.recordStart;
    // Drop what no record needs any more; the offsets of the record being read move with it.
    if (consumed > 0) {
        st.buffer.remove(0, consumed);
        st.scanned -= consumed;
        st.recordStart = 0;
        if (rec.path >= 0)
            rec.path -= consumed;
        if (rec.modified >= 0)
            rec.modified -= consumed;
    }
}

void ArchiveDataParser::feed(QByteArrayView chunk)
{
    if (!state || chunk.isEmpty())
        return;
    state->buffer.append(chunk);
    if (prefault) {
        // A listing's tree takes up to about twice its text (names, paths and nodes of 7-Zip's shortest records).
        fedBytes += chunk.size();
        prefault->want(std::size_t(fedBytes) * 2 + (std::size_t(2) << 20));
    }
    parseLines(false);
}

void ArchiveDataParser::end()
{
    if (!state)
        return;
    parseLines(true);
    prefault.reset();
    const ParseContext& ctx = state->ctx;
    QString count;
    if (ctx.fileCount > 0 && ctx.folderCount > 0)
        count = QStringLiteral("%1 files, %2 folders").arg(ctx.fileCount).arg(ctx.folderCount);
    else if (ctx.fileCount > 0)
        count = QStringLiteral("%1 files").arg(ctx.fileCount);
    else
        count = QStringLiteral("%1 folders").arg(ctx.folderCount);
    emit sigInfo(ctx.newestText, QString::number(ctx.totalSize), QString::number(ctx.totalPacked), count);
    PARSER_DEBUG << "parseData"
                 << "finished with" << ctx.pathIndex.size() << "nodes in" << state->timer.elapsed() << "ms, datetime_t"
                 << ctx.dateCache.size() << "icon_t" << ctx.iconCache.size();
    if (ctx.iconsAfterRows)
        laterSuffixes = ctx.iconCache.keys();
    endedState = std::move(state);
}

void ArchiveDataParser::parseData(FolderNode* root)
{
    PARSER_DEBUG << "parseData";
    begin(root);
    state->buffer = std::move(listing);
    listing = QByteArray();
    parseLines(true);
    end();
}
