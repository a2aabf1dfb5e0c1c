/*
 * Sorts the suffixes of HKCR into those with a preview handler, those with a built-in text preview
 * and those with only a thumbnail, and keeps the result in process-wide tables.
 * scanShellExtensions returns loaded tables at once; failing that it decodes the stored cache, and
 * failing that it takes a walk started ahead or walks the registry itself, then stores the encoded
 * result. A walk fills its own RegistryWalk, which scanShellExtensions moves into the tables in
 * its caller's thread, so the worker needs no lock on them.
 */
#include "viewers/syshandler/shellextscan.h"

#include "viewers/syshandler/syshandlerlog.h"

#include "platform/helperplacement.h"
#include "platform/thumbnails.h"
#include "settings/settingshelper.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>

#include <future>
#include <new>

Q_LOGGING_CATEGORY(lcSysHandler, "glim.syshandler")

namespace glim_syshandler {

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;

namespace {

// Written first in the cache and compared on decoding. A change of the layout or of the meaning of
// the lists needs a new number, or old caches would be read as current ones.
constexpr quint32 kCacheVersion = 2;
// Strings of the stored cache are suffixes and class ids; anything longer is corruption, not data.
constexpr quint32 kMaxCacheEntries = 1 << 20;

QString shellExPath(const QString& key, const char* category)
{
    // With the key ".abc" this gives ".abc\ShellEx\" followed by the category id.
    return key + QStringLiteral("\\ShellEx\\") + QLatin1String(category);
}

// The dotted keys of HKCR: the hive's own and those of every suffix a thumbnailer takes.
QStringList classesRootDottedKeys(bool* opened)
{
    quint32 error = 0;
    const RegistryKey root = RegistryKey::open(RegistryRoot::HKCR, QString(), &error);
    *opened = root.isOpen();
    if (!root.isOpen())
        return {};
    QStringList keys = root.subKeys();
    // The test ignores case because classify lower-cases suffixes: ".JPG" in the hive and ".jpg"
    // from the thumbnailers would otherwise enter the suffix "jpg" twice.
    for (const QString& s : glim::platform::thumbnailerSuffixes()) {
        if (!keys.contains(s, Qt::CaseInsensitive))
            keys << s;
    }
    return keys;
}

// Sources are tried in a fixed order and the first hit decides, so one call adds the suffix to at
// most one list: the key's own handler, the handler of its ProgID, the built-in text preview, then
// a thumbnail. A key ".abc" without a handler whose PerceivedType is "text" appends "abc" under
// kBuiltInKey. A key with none of these is left out.
void classify(const QString& n, HandlerMap& map, QStringList& thumbnailOnly)
{
    QString handler = readHkcrDefaultValue(shellExPath(n, kPreviewHandlerCategory));
    QString progId;
    QString perceived;
    bool builtInText = false;
    if (handler.isEmpty()) {
        // Read only when the key names no handler itself. The thumbnail tests below also use both
        // values, and they run only when the handler is still empty, so this read has then taken
        // place.
        const RegistryKey key = RegistryKey::open(RegistryRoot::HKCR, n);
        if (key.isOpen()) {
            progId = readRegValueString(key, QString());
            perceived = readRegValueString(key, QStringLiteral("PerceivedType"));
        }
        if (!progId.isEmpty())
            handler = readHkcrDefaultValue(shellExPath(progId, kPreviewHandlerCategory));
        if (handler.isEmpty() && (perceived.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0 ||
                                  perceived.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0))
            builtInText = true;
    }
    bool thumbnail = false;
    if (handler.isEmpty() && !builtInText) {
        // Looks at the suffix, its ProgID and its SystemFileAssociations entry in turn. A
        // perceived image or video counts even when no provider is registered.
        thumbnail =
            !readHkcrDefaultValue(shellExPath(n, kThumbnailProviderCategory)).isEmpty() ||
            (!progId.isEmpty() && !readHkcrDefaultValue(shellExPath(progId, kThumbnailProviderCategory)).isEmpty()) ||
            !readHkcrDefaultValue(
                 shellExPath(QStringLiteral("SystemFileAssociations\\") + n, kThumbnailProviderCategory))
                 .isEmpty() ||
            perceived.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0 ||
            perceived.compare(QLatin1String("video"), Qt::CaseInsensitive) == 0;
    }
    QString suffix = n.toLower();
    // Drops the leading dot, which walkRegistry has checked for before calling.
    suffix.remove(0, 1);
    if (!handler.isEmpty())
        map[handler].append(suffix);
    else if (builtInText)
        map[QLatin1String(kBuiltInKey)].append(suffix);
    else if (thumbnail)
        thumbnailOnly.append(suffix);
}

// One walk of HKCR into fresh tables; touches no process-wide state, so it may run on a worker thread.
struct RegistryWalk {
    bool opened = false;
    HandlerMap map;
    QStringList thumbnailOnly;
    qint64 ms = 0;
};

RegistryWalk walkRegistry()
{
    QElapsedTimer timer;
    timer.start();
    RegistryWalk walk;
    // Hundreds of keys, each read from the user's and the machine's classes: the hive files are read once.
    const glim::platform::RegistryReadSnapshot snapshot(RegistryRoot::HKCR);
    const QStringList keys = classesRootDottedKeys(&walk.opened);
    for (const QString& n : keys) {
        if (n.startsWith(QLatin1Char('.')))
            classify(n, walk.map, walk.thumbnailOnly);
    }
    walk.ms = timer.elapsed();
    return walk;
}

std::future<RegistryWalk>& prefetchedWalk()
{
    // valid() doubles as the mark of a pending walk, as get() empties the future. A future from
    // std::async waits in its destructor, so a walk that nobody collected is still finished before
    // this static is gone.
    static std::future<RegistryWalk> walk;
    return walk;
}

QByteArray storedCache()
{
    return SettingsHelper::instance()->getIni(QStringLiteral("SystemViewer/ext_cache")).toByteArray();
}

} // namespace

void prefetchShellExtensions()
{
    // A stored cache that isn't empty prevents the early walk even if it later fails to decode;
    // scanShellExtensions then walks by itself.
    if (shellExtensionTables().loaded || prefetchedWalk().valid() || !storedCache().isEmpty())
        return;
    startShellExtensionWalk();
}

void startShellExtensionWalk()
{
    if (shellExtensionTables().loaded || prefetchedWalk().valid())
        return;
    // The init-capture is evaluated in the calling thread, so the worker learns the starter's
    // processor and not its own.
    prefetchedWalk() = std::async(std::launch::async, [starter = glim::platform::currentProcessor()] {
        glim::platform::leaveProcessor(starter);
        return walkRegistry();
    });
}

void dropPrefetchedShellExtensions()
{
    // get() rather than wait(): it also leaves the future invalid, so that a new walk can be
    // started afterwards.
    if (prefetchedWalk().valid())
        prefetchedWalk().get();
}

ShellExtensionTables& shellExtensionTables()
{
    // Clearing assigns into this one object, so a reference handed out earlier stays bound but
    // shows the emptied tables.
    static ShellExtensionTables tables;
    return tables;
}

QString readRegValueString(const RegistryKey& key, const QString& name)
{
    glim::platform::RegistryValue value;
    if (!key.isOpen() || key.read(name, &value) != 0 || !value.isValid())
        return {};
    QString text = value.toString();
    // The reading buffer holds 510 bytes of UTF-16 and the terminating NUL.
    if (text.size() * 2 > 510)
        return {};
    // The length test above counts units behind a NUL too; only then is the text cut, so "ab",
    // NUL, "cd" gives "ab".
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString readHkcrDefaultValue(const QString& subKey)
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCR, subKey);
    if (!key.isOpen())
        return {};
    return readRegValueString(key, QString());
}

QByteArray encodeExtCache(const HandlerMap& map, const QStringList& thumbnailOnly)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned so that the layout doesn't follow the Qt library in use; decodeExtCache must set the
    // same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << kCacheVersion << map << thumbnailOnly;
    return bytes;
}

namespace {

// QString and QStringList as the stream writes them, read with every length checked against what is left, so that
// corrupt counts fail instead of allocating.
bool readString(QDataStream& in, QString* out)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return false;
    // The stream's mark for a null string. It has to be tested before the length check, which
    // would refuse it as an odd number.
    if (bytes == 0xFFFFFFFFu) {
        *out = QString();
        return true;
    }
    if (bytes % 2 != 0 || bytes > quint32(in.device()->bytesAvailable())) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // The stream and its device share one position, so this raw read continues right behind the
    // length.
    const QByteArray raw = in.device()->read(bytes);
    if (raw.size() != qsizetype(bytes)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
    // Units are stored high byte first: the bytes 0x00 0x41 become "A". The loop writes every unit
    // of the uninitialised string.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1])));
    *out = text;
    return true;
}

// Refuses a count before any loop trusts it: 3 entries need at least 12 bytes, so with 8 left the
// stream is marked corrupt.
bool readCount(QDataStream& in, quint32* count)
{
    in >> *count;
    if (in.status() != QDataStream::Ok)
        return false;
    // Every entry takes at least four bytes.
    if (*count > kMaxCacheEntries || qint64(*count) * 4 > in.device()->bytesAvailable()) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

// A failure can leave the list partly filled; decodeExtCache empties its results in that case.
bool readStringList(QDataStream& in, QStringList* out)
{
    quint32 count = 0;
    if (!readCount(in, &count))
        return false;
    out->clear();
    for (quint32 i = 0; i < count; ++i) {
        QString s;
        if (!readString(in, &s))
            return false;
        out->append(s);
    }
    return true;
}

} // namespace

bool decodeExtCache(const QByteArray& bytes, HandlerMap& map, QStringList& thumbnailOnly)
{
    map.clear();
    thumbnailOnly.clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok || version != kCacheVersion)
        return false;
    bool ok = false;
    try {
        quint32 entries = 0;
        ok = readCount(in, &entries);
        // The loop ends at the first bad entry, so a corrupt stream isn't read any further.
        for (quint32 i = 0; ok && i < entries; ++i) {
            QString key;
            QStringList list;
            ok = readString(in, &key) && readStringList(in, &list);
            if (ok)
                map.insert(key, list);
        }
        ok = ok && readStringList(in, &thumbnailOnly) && in.status() == QDataStream::Ok;
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like corrupt data, so the caller falls back to a walk.
        ok = false;
    }
    if (!ok) {
        map.clear();
        thumbnailOnly.clear();
        return false;
    }
    return true;
}

HandlerMap& scanShellExtensions()
{
    ShellExtensionTables& tables = shellExtensionTables();
    HandlerMap& map = tables.handlers;
    if (tables.loaded)
        return map;
    SettingsHelper* settings = SettingsHelper::instance();
    const QByteArray cached = storedCache();
    if (!cached.isEmpty()) {
        HandlerMap m;
        QStringList t;
        // Decoding goes into locals, so a refused cache leaves the tables untouched, and the walk
        // below replaces the stored bytes.
        if (decodeExtCache(cached, m, t)) {
            map = std::move(m);
            tables.thumbnailOnly = std::move(t);
            tables.loaded = true;
            return map;
        }
    }
    // get() blocks until a walk still running on the worker has ended, which is no longer than
    // starting a second one would take from the beginning.
    RegistryWalk walk = prefetchedWalk().valid() ? prefetchedWalk().get() : walkRegistry();
    // An HKCR that can't be opened is not taken for an empty one: nothing is cached and loaded
    // stays false, so the next call tries again.
    if (!walk.opened)
        return map;
    map = std::move(walk.map);
    tables.thumbnailOnly = std::move(walk.thumbnailOnly);
    qCDebug(lcSysHandler) << "[sys.handler]"
                          << "registry scan cost:" << walk.ms << "ms";
    tables.loaded = true;
    if (settings)
        settings->setIni(QStringLiteral("SystemViewer/ext_cache"), encodeExtCache(map, tables.thumbnailOnly));
    return map;
}

} // namespace glim_syshandler
