#include "viewers/dirs/archive/archivedataparser.h"

#include "platform/shell.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QThread>

#include <cstring>

namespace {

#define PARSER_DEBUG                                                                                                   \
    qCDebug(lcDir) << "[dir]"                                                                                          \
                   << "[archive_parser]"

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

struct ListingRecord {
    const char* path = nullptr;
    qint32 pathLen = 0;
    const char* modified = nullptr;
    qint32 modifiedLen = 0;
    bool isFolder = false;
    qint64 size = 0;
    qint64 packed = 0;
    bool hasPath = false;
};

struct DateCacheEntry {
    QString text;
    qint64 seconds = 0;
};

struct ParseContext {
    QHash<QString, Node*> pathIndex;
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
    QIcon lastIcon;
};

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

// The node that holds entries under parentPath, making missing folders on the way; may be a file or null.
Node* findParent(ParseContext& ctx, const QString& parentPath)
{
    if (parentPath == ctx.lastParentPath && ctx.lastParent)
        return ctx.lastParent;
    Node* found = ctx.pathIndex.value(parentPath, nullptr);
    Node* current = found;
    if (!found) {
        current = ctx.root;
        qsizetype pos = 0; // at the leading backslash
        while (pos < parentPath.size()) {
            const qsizetype next = parentPath.indexOf(u'\\', pos + 1);
            const qsizetype end = next < 0 ? parentPath.size() : next;
            const QString segment = parentPath.mid(pos + 1, end - pos - 1);
            pos = end;
            if (segment.isEmpty())
                continue;
            const QString prefix = parentPath.left(end);
            if (Node* hit = ctx.pathIndex.value(prefix, nullptr)) {
                current = hit;
                continue;
            }
            if (!current || !isFolderNode(current)) {
                GLIM_ERROR(lcDir) << "Failed to find parent for:" << prefix;
                current = nullptr;
                break;
            }
            auto* folder = new ArchiveFolderNode;
            folder->name = segment;
            folder->path = prefix;
            folder->loadState = FolderLoadState::Read;
            folder->parent = static_cast<FolderNode*>(current);
            folder->parent->children.append(folder);
            ctx.pathIndex.insert(prefix, folder);
            ++ctx.folderCount;
            current = folder;
        }
    }
    ctx.lastParentPath = parentPath;
    ctx.lastParent = current;
    return current;
}

void commitRecord(ParseContext& ctx, const ListingRecord& rec)
{
    if (!rec.hasPath || rec.pathLen == 0)
        return;
    QString path = QString::fromUtf8(rec.path, rec.pathLen);
    if (path.front() != u'/' && path.front() != u'\\')
        path.prepend(u'\\');
    path.replace(u'/', u'\\');
    if (path.count(u'\\') > ArchiveDataParser::kMaxDepth) {
        GLIM_ERROR(lcDir) << "entry nested too deeply, dropped:" << path.left(200);
        return;
    }
    const qsizetype lastSep = path.lastIndexOf(u'\\');

    Node* parentNode = ctx.root;
    if (lastSep != 0)
        parentNode = findParent(ctx, path.left(lastSep));
    if (ctx.pathIndex.contains(path))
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
        ctx.totalSize += file->size;
        ctx.totalPacked += file->packedSize;
        ++ctx.fileCount;

        if (rec.modified) {
            const char* b = rec.modified;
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

        if (file->size != 0 && file->packedSize != 0)
            file->ratioText = QString::number(double(file->packedSize) * 100.0 / double(file->size), 'f', 2) + u'%';

        const qsizetype dot = path.lastIndexOf(u'.');
        const QString suffix = dot > lastSep ? path.mid(dot + 1) : QString();
        if (suffix.isEmpty()) {
            file->icon = ctx.defaultIcon;
        } else if (!ctx.lastSuffix.isEmpty() && QString::compare(suffix, ctx.lastSuffix, Qt::CaseInsensitive) == 0) {
            file->icon = ctx.lastIcon;
        } else {
            const QString lower = suffix.toLower();
            auto it = ctx.iconCache.constFind(lower);
            if (it == ctx.iconCache.cend()) {
                QIcon icon = iconFromImage(glim::platform::mimeIconImage(QStringLiteral("dummy.") + lower));
                if (icon.isNull())
                    icon = ctx.defaultIcon;
                it = ctx.iconCache.insert(lower, icon);
            }
            ctx.lastSuffix = lower;
            ctx.lastIcon = *it;
            file->icon = *it;
        }
        node = file;
    }
    node->name = path.mid(lastSep + 1);
    node->path = path;
    node->parent = parent;
    parent->children.append(node);
    ctx.pathIndex.insert(path, node);
}

} // namespace

ArchiveDataParser::ArchiveDataParser(QObject* parent) : QObject(parent), defaultIcon(genericFileIcon())
{
    registerNodeMetaTypes();
    PARSER_DEBUG << addr(this);
}

ArchiveDataParser::~ArchiveDataParser()
{
    PARSER_DEBUG << "~" << addr(this);
}

bool ArchiveDataParser::hasRecords(const QByteArray& output)
{
    return output.startsWith("----") || output.contains("\n----") || output.contains("\n ----") ||
           output.contains("\n\t----");
}

void ArchiveDataParser::run(TreeModelCol dso)
{
    PARSER_DEBUG << "run" << QThread::currentThreadId();
    struct Exit {
        ArchiveDataParser* self;
        ~Exit()
        {
            qCDebug(lcDir) << "[dir]"
                           << "[archive_parser]"
                           << "exit";
            self->deleteLater();
        }
    } exitStep{this};

    if (listing.isEmpty()) {
        GLIM_ERROR(lcDir) << "empty listing";
        return;
    }
    QElapsedTimer timer;
    timer.start();
    NodeFolderPtr root(new ArchiveFolderNode);
    PARSER_DEBUG << "rootNode" << addr(root.data());
    root->name = QStringLiteral("%__{root}__%");
    root->path = QStringLiteral("\\");
    root->loadState = FolderLoadState::Read;
    parseData(root.data());
    PARSER_DEBUG << "parseData" << timer.restart() << "ms";
    if (QThread::currentThread()->isInterruptionRequested()) {
        PARSER_DEBUG << "thread stopped, skip sortNodes";
        return;
    }
    sortNodes(root.data(), dso);
    PARSER_DEBUG << "sortNodes" << timer.restart() << "ms";
    if (QThread::currentThread()->isInterruptionRequested()) {
        PARSER_DEBUG << "thread stopped, skip sending result";
        return;
    }
    emit sigResult(root);
}

void ArchiveDataParser::parseData(FolderNode* root)
{
    PARSER_DEBUG << "parseData";
    QElapsedTimer timer;
    timer.start();
    ParseContext ctx;
    ctx.root = root;
    ctx.dateFormat = QLocale::system().dateFormat(QLocale::ShortFormat) + QStringLiteral(" hh:mm");
    ctx.pathIndex.reserve(std::max<qsizetype>(listing.size() / 300, 1000));
    ctx.pathIndex.insert(root->path, root);
    ctx.defaultIcon = defaultIcon;
    ListingRecord rec;
    bool inRecords = false;
    PARSER_DEBUG << "parseData"
                 << "prepare" << timer.restart() << "ms";

    const char* p = listing.constData();
    const char* const end = p + listing.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* line = p;
        p = nl ? nl + 1 : end;
        while (lineEnd > line && lineEnd[-1] == '\r')
            --lineEnd;
        while (line < lineEnd && isBlank(*line))
            ++line;
        const qsizetype len = lineEnd - line;
        if (!inRecords) {
            if (len >= 4 && std::memcmp(line, "----", 4) == 0)
                inRecords = true;
            continue;
        }
        if (len == 0) {
            commitRecord(ctx, rec);
            rec = ListingRecord();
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
            rec.path = value;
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
        } else if (bytesEqual(line, keyLen, "Modified")) {
            rec.modified = value;
            rec.modifiedLen = qint32(std::min<qsizetype>(valueLen, INT32_MAX));
        }
    }
    if (inRecords)
        commitRecord(ctx, rec);

    listing.clear();
    listing.squeeze();
    QString count;
    if (ctx.fileCount > 0 && ctx.folderCount > 0)
        count = QStringLiteral("%1 files, %2 folders").arg(ctx.fileCount).arg(ctx.folderCount);
    else if (ctx.fileCount > 0)
        count = QStringLiteral("%1 files").arg(ctx.fileCount);
    else
        count = QStringLiteral("%1 folders").arg(ctx.folderCount);
    emit sigInfo(ctx.newestText, QString::number(ctx.totalSize), QString::number(ctx.totalPacked), count);
    PARSER_DEBUG << "parseData"
                 << "finished with" << ctx.pathIndex.size() << "nodes in" << timer.elapsed() << "ms, datetime_t"
                 << ctx.dateCache.size() << "icon_t" << ctx.iconCache.size();
}
