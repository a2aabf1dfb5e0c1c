/*
 * Turns the text of 7-Zip's technical listing into a tree of folder and file nodes while the text
 * is still arriving. append or take fills one buffer; parseLines cuts it into lines, gathers the
 * fields of one record and commits the record at its blank line. Committing finds or makes the
 * parent folder, adds the node and enters it in the path index, while counts, sizes and the newest
 * date add up in the shared context. The last call has to be parseLines(true), which commits a
 * record that no blank line closed and empties the buffer.
 */
#include "viewers/dirs/archive/archivetreebuilder.h"

#include "platform/shell.h"
#include "viewers/dirs/archive/archivepathindex.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cstring>

namespace {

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
    // Tells a listed packed size of 0 from an empty field, which also leaves packed at 0.
    bool packedGiven = false;
    bool hasPath = false;
};

// One listed date already formatted, so that files sharing a date cost one conversion.
struct DateCacheEntry {
    QString text;
    qint64 seconds = 0;
};

// What lasts from one record to the next: the index, the totals, and the last parent, date and
// suffix, kept because neighbouring entries tend to repeat them.
struct ParseContext {
    ArchivePathIndex pathIndex;
    FolderNode* root = nullptr;
    QString lastParentPath;
    Node* lastParent = nullptr;
    quint32 folderCount = 0;
    quint32 fileCount = 0;
    quint64 totalSize = 0;
    quint64 totalPacked = 0;
    QString dateFormat;
    QHash<QString, DateCacheEntry> dateCache;
    // The raw bytes of the last date; at most 19 of them are ever stored.
    char lastDate[20] = {};
    int lastDateLen = 0;
    QString lastDateText;
    qint64 lastDateSecs = 0;
    // Starts at 0, so a date at or before the start of 1970 never becomes the newest.
    qint64 newestSecs = 0;
    QString newestText;
    QIcon defaultIcon;
    // By lower-case suffix. Its keys are also the answer of suffixes(), so it is filled even when
    // the icons are made later.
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
    // The copied data pointer holds a reference to the same characters, so they live as long as
    // either text does. With the path "\a\b.txt" and from 3, the tail is the 5 characters "b.txt".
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

// A field that is not a number counts as 0.
int fieldValue(QStringView text, qsizetype from, qsizetype len)
{
    bool ok = false;
    const int v = text.mid(from, len).toInt(&ok);
    return ok ? v : 0;
}

// Reads the fields by fixed position, as in "2024-03-05 14:07:09" (year at 0, month at 5, hour at
// 11), and takes them as local time. A text of any other length is logged and leaves out and
// seconds as they were.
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

// Compares the whole length, so "Size" does not match "Packed Size".
bool bytesEqual(const char* p, qsizetype len, const char* lit)
{
    const qsizetype n = qsizetype(std::strlen(lit));
    return len == n && std::memcmp(p, lit, size_t(n)) == 0;
}

// Skips whatever is not a digit: "1 234" gives 1234. A text without digits gives 0, which is why
// callers that must tell it from a real 0 ask hasDigit too.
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
    // A null answer is not reused: the same parent is then searched for again.
    if (ctx.lastParent && parentView == ctx.lastParentPath)
        return ctx.lastParent;
    const QString parentPath = parentView.toString();
    Node* found = ctx.pathIndex.find(parentPath);
    Node* current = found;
    if (!found) {
        current = ctx.root;
        // Walks down from the root one segment at a time. For "\a\b\c" with only "\a" indexed, the
        // first step finds "\a", and the next two make "\a\b" and "\a\b\c".
        qsizetype pos = 0; // at the leading backslash
        while (pos < parentPath.size()) {
            const qsizetype next = parentPath.indexOf(u'\\', pos + 1);
            const qsizetype end = next < 0 ? parentPath.size() : next;
            const QStringView segment = QStringView(parentPath).mid(pos + 1, end - pos - 1);
            pos = end;
            // Doubled separators leave an empty segment, which makes no folder.
            if (segment.isEmpty())
                continue;
            const QString prefix = parentPath.left(end);
            if (Node* hit = ctx.pathIndex.find(prefix)) {
                current = hit;
                continue;
            }
            // A file stands where a folder is needed, so nothing can go below it.
            if (!current || !isFolderNode(current)) {
                GLIM_ERROR(lcDir) << "Failed to find parent for:" << prefix;
                current = nullptr;
                break;
            }
            auto* folder = new ArchiveFolderNode;
            folder->path = prefix;
            // pos is already at the segment's end, so taking off its length gives where the name
            // starts.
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
    // Reads the first byte, so the name must not be empty; commitRecord has checked that.
    const bool lead = name[0] != '/' && name[0] != '\\';
    const auto* bytes = reinterpret_cast<const uchar*>(name);
    if (std::all_of(bytes, bytes + len, [](uchar c) { return c < 0x80; })) {
        // Left uninitialized because the optional backslash and the loop write every character.
        // "a/b" becomes "\a\b", while "/a" gets no second separator.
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

// Adds one finished record to the tree. Records without a name, nested too deeply, already indexed
// or placed under a file are dropped, and the parse goes on.
void commitRecord(ParseContext& ctx, const char* base, const ListingRecord& rec)
{
    if (!rec.hasPath || rec.pathLen == 0)
        return;
    QString path = entryPath(base + rec.path, rec.pathLen);
    // The index's slot for the path is far in memory: fetched while the entry's place is found.
    const size_t pathHash = ArchivePathIndex::hashOf(path);
    ctx.pathIndex.prefetch(pathHash);
    // Checked before the parent is looked for, so a dropped entry leaves no folders behind.
    if (archiveEntryDepth(path) > ArchiveTreeBuilder::kMaxDepth) {
        GLIM_ERROR(lcDir) << "entry nested too deeply, dropped:" << path.left(200);
        return;
    }
    // Never negative, as entryPath makes sure of a leading backslash; 0 means an entry directly
    // under the root.
    const qsizetype lastSep = path.lastIndexOf(u'\\');

    // The parent is settled before the slot is taken: folders made for it enter the index too and
    // may make it grow, which moves the slots.
    Node* parentNode = ctx.root;
    if (lastSep != 0)
        parentNode = findParent(ctx, QStringView(path).left(lastSep));
    // One lookup for both the check and the entry's place in the index: nothing else enters the index before the
    // place is filled below.
    ArchivePathIndex::Slot& indexed = ctx.pathIndex.place(path, pathHash);
    // The first node of a path stays. This also covers a folder made earlier for its contents
    // whose own record comes only now: it is neither added nor counted twice.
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
                // A block with a single file keeps its packed size as known. A second file shows
                // that the size belongs to the block, so the mark is taken from both, and from
                // each later file.
                ctx.blockFirst.insert(rec.block, file);
            } else {
                (*it)->packedKnown = false;
                file->packedKnown = false;
            }
        }
        ctx.totalSize += file->size;
        // Added whether or not it is known per file: a block's size, given to its first file,
        // still counts once in the total.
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
            // Cuts off fractions of a second: "2024-03-05 14:07:09.1234567" keeps its first 19
            // characters, the length fmtDateTime accepts and lastDate has room for.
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

        // A dot counts only after the last separator: in "\v1.2\readme" the dot is at 3 and the
        // separator at 5, so there is no suffix.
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
                // With iconsAfterRows the default icon stands in for now, but the suffix is still
                // cached, so that suffixes() can name it.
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
    // The path is set before the node enters the index, whose searches read it from the node.
    node->path = path;
    node->name = sharedTail(node->path, lastSep + 1);
    node->parent = parent;
    parent->children.append(node);
    if (ctx.order)
        ctx.order->appended(parent);
    ctx.pathIndex.fill(indexed, pathHash, node);
}

} // namespace

struct ArchiveTreeBuilder::State {
    ParseContext ctx;
    ListingRecord rec;
    bool inRecords = false;
    QByteArray buffer;         // from the start of the record being read
    qsizetype scanned = 0;     // where the next line starts in buffer
    qsizetype recordStart = 0; // where the record being read starts in buffer
    QElapsedTimer timer;
};

ArchiveTreeBuilder::ArchiveTreeBuilder(FolderNode* root, const QIcon& defaultIcon, bool entriesHavePackedSizes,
                                       bool iconsAfterRows)
    : state(std::make_unique<State>())
{
    state->timer.start();
    ParseContext& ctx = state->ctx;
    ctx.root = root;
    ctx.dateFormat = QLocale::system().dateFormat(QLocale::ShortFormat) + QStringLiteral(" hh:mm");
    // The root is indexed like any other node, so nodeCount includes it.
    ctx.pathIndex.insert(root->path, root);
    ctx.defaultIcon = defaultIcon;
    ctx.entriesHavePackedSizes = entriesHavePackedSizes;
    ctx.iconsAfterRows = iconsAfterRows;
}

ArchiveTreeBuilder::~ArchiveTreeBuilder() = default;

// Only the pointer is kept, so the order must outlive the parsing. Children appended before this
// call are not reported to it.
void ArchiveTreeBuilder::setOrder(GrowingOrder* order)
{
    state->ctx.order = order;
}

// Replaces the buffer but leaves the read position alone, so it belongs before any parsing.
void ArchiveTreeBuilder::take(QByteArray listing)
{
    state->buffer = std::move(listing);
}

// The buffer may move as it grows. That does no harm between calls, since the record holds offsets
// and parseLines takes the base address anew.
void ArchiveTreeBuilder::append(QByteArrayView chunk)
{
    state->buffer.append(chunk);
}

// Parses the complete lines in the buffer and keeps an unfinished record for the next call. With
// atEnd, a last line without a newline counts as complete.
void ArchiveTreeBuilder::parseLines(bool atEnd)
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
        // Only carriage returns are cut at the end. Blanks stay, as they may belong to a name, and
        // an empty field such as "Size = " needs its last one for the separator to be found.
        while (lineEnd > line && lineEnd[-1] == '\r')
            --lineEnd;
        while (line < lineEnd && isBlank(*line))
            ++line;
        const qsizetype len = lineEnd - line;
        // Everything up to the first line starting with "----" describes the archive itself and is
        // skipped. recordStart moves along, so those lines are dropped from the buffer as well.
        if (!st.inRecords) {
            if (len >= 4 && std::memcmp(line, "----", 4) == 0)
                st.inRecords = true;
            st.recordStart = p - base;
            continue;
        }
        // A blank line ends a record. Several in a row commit an empty one, which commitRecord
        // ignores for want of a path.
        if (len == 0) {
            commitRecord(ctx, base, rec);
            rec = ListingRecord();
            st.recordStart = p - base;
            continue;
        }
        // The first " = " divides key from value, so a name may contain it: "Path = a = b" gives
        // the name "a = b".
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
            // Either this field or the attributes can make the entry a folder, and neither takes
            // it back, so their order does not matter.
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
            // Held to the largest signed value, so that a huge number does not turn negative and
            // read as no block.
            if (hasDigit(value, valueLen))
                rec.block = qint64(std::min<quint64>(digitsValue(value, valueLen), quint64(INT64_MAX)));
        } else if (bytesEqual(line, keyLen, "Modified")) {
            rec.modified = value - base;
            rec.modifiedLen = qint32(std::min<qsizetype>(valueLen, INT32_MAX));
        }
    }
    // An unfinished line is scanned again from its start once more text has come.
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
        // With a record starting at 940 and its path at 947, removing 940 bytes leaves the path at
        // 7. Offsets still at -1 mean a field not seen and must stay so.
        st.scanned -= consumed;
        st.recordStart = 0;
        if (rec.path >= 0)
            rec.path -= consumed;
        if (rec.modified >= 0)
            rec.modified -= consumed;
    }
}

quint32 ArchiveTreeBuilder::fileCount() const
{
    return state->ctx.fileCount;
}

// Includes the folders made on the way to an entry, but not the root.
quint32 ArchiveTreeBuilder::folderCount() const
{
    return state->ctx.folderCount;
}

quint64 ArchiveTreeBuilder::totalSize() const
{
    return state->ctx.totalSize;
}

quint64 ArchiveTreeBuilder::totalPacked() const
{
    return state->ctx.totalPacked;
}

// Refers into the builder: it lasts as long as the builder and may change with further parsing.
// Empty when no file had a date after the start of 1970.
const QString& ArchiveTreeBuilder::newestText() const
{
    return state->ctx.newestText;
}

qsizetype ArchiveTreeBuilder::nodeCount() const
{
    return state->ctx.pathIndex.size();
}

// How many different date texts were converted, not how many files have one.
qsizetype ArchiveTreeBuilder::dateCount() const
{
    return state->ctx.dateCache.size();
}

qsizetype ArchiveTreeBuilder::suffixCount() const
{
    return state->ctx.iconCache.size();
}

// Milliseconds since the builder was made, including any waiting for output.
qint64 ArchiveTreeBuilder::elapsed() const
{
    return state->timer.elapsed();
}

// In lower case, each once, and in no particular order, as they are the keys of a hash.
QStringList ArchiveTreeBuilder::suffixes() const
{
    return state->ctx.iconCache.keys();
}
