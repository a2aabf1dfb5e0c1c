#include "platform/openwith.h"

#include "platform/core/locations.h"
#include "platform/mimeapps.h"
#include "platform/platformlog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace glim::platform {

namespace {

// As MimeApps reads the lists: a list is read, checked and changed within this bound.
constexpr qsizetype kMaxListBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxRecordBytes = 4 * 1024 * 1024;
// Rounds of adding defaults until none changes what another type resolves to; two suffice in practice.
constexpr int kMaxPlanRounds = 8;

const QByteArray kDefaultHeader = "[Default Applications]";
// Written on the line above each default Glim adds: the record says which lines Glim wrote, the mark on disk shows
// that a line is still one of them (the desktop's own tools keep a comment with the line below it).
const QByteArray kLineMark = "# Glim keeps the default that was in effect before its entries";

// What Glim did to mimeapps.list, to undo exactly that.
struct Record {
    QString list;
    bool createdFile = false;
    bool createdGroup = false;
    bool hadTrailingNewline = true;
    QHash<QString, QString> lines; // type -> value as written
    bool createdCache = false;     // the applications folder had no MIME cache before Glim's entries
};

QString cachePath()
{
    return applicationsFolder() + QStringLiteral("/mimeinfo.cache");
}

Record readRecord(const SharedPlaces& places)
{
    Record r;
    const PlaceFile file = places.read(openWithRecordPath(), kMaxRecordBytes);
    if (file.kind != PlaceFile::Kind::File)
        return r;
    const QJsonObject o = QJsonDocument::fromJson(file.bytes).object();
    r.list = o.value(QStringLiteral("list")).toString();
    r.createdFile = o.value(QStringLiteral("createdFile")).toBool();
    r.createdGroup = o.value(QStringLiteral("createdGroup")).toBool();
    r.hadTrailingNewline = o.value(QStringLiteral("hadTrailingNewline")).toBool(true);
    r.createdCache = o.value(QStringLiteral("createdCache")).toBool();
    const QJsonObject lines = o.value(QStringLiteral("lines")).toObject();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (it.value().isString())
            r.lines.insert(it.key(), it.value().toString());
    }
    return r;
}

bool writeRecord(const SharedPlaces& places, const Record& r)
{
    const QString path = openWithRecordPath();
    const auto anyFile = [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::File; };
    if (r.lines.isEmpty() && !r.createdCache)
        return places.removeOwned(path, anyFile, kMaxRecordBytes).done();
    QJsonObject lines;
    for (auto it = r.lines.cbegin(); it != r.lines.cend(); ++it)
        lines.insert(it.key(), it.value());
    const QJsonObject o{{QStringLiteral("list"), r.list},
                        {QStringLiteral("createdFile"), r.createdFile},
                        {QStringLiteral("createdGroup"), r.createdGroup},
                        {QStringLiteral("hadTrailingNewline"), r.hadTrailingNewline},
                        {QStringLiteral("createdCache"), r.createdCache},
                        {QStringLiteral("lines"), lines}};
    return places.writeOwnedFile(path, QJsonDocument(o).toJson(), false, anyFile, kMaxRecordBytes).done();
}

// mimeapps.list as lines of bytes, edited without touching any line that isn't Glim's.
struct ListText {
    QList<QByteArray> lines;
    bool trailingNewline = true;

    static ListText from(const QByteArray& bytes)
    {
        ListText t;
        if (bytes.isEmpty())
            return t;
        t.lines = bytes.split('\n');
        t.trailingNewline = bytes.endsWith('\n');
        if (t.trailingNewline)
            t.lines.removeLast();
        return t;
    }
    QByteArray bytes() const
    {
        QByteArray out = lines.isEmpty() ? QByteArray() : lines.join('\n');
        if (!lines.isEmpty() && trailingNewline)
            out += '\n';
        return out;
    }
    static bool isHeader(const QByteArray& line) { return line.trimmed().startsWith('['); }
    qsizetype header() const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).trimmed() == kDefaultHeader)
                return i;
        }
        return -1;
    }
    // The end of the group that starts at `start`: the next header or the end.
    qsizetype groupEnd(qsizetype start) const
    {
        qsizetype i = start + 1;
        while (i < lines.size() && !isHeader(lines.at(i)))
            ++i;
        return i;
    }
    static QByteArray keyOf(const QByteArray& line)
    {
        const qsizetype eq = line.indexOf('=');
        return eq < 0 ? QByteArray() : line.left(eq).trimmed();
    }
};

QByteArray lineFor(const QString& type, const QString& value)
{
    return (type + QLatin1Char('=') + value).toUtf8();
}

// Adds the lines at the end of [Default Applications], making the group at the end of the text when it is missing.
void addLines(ListText& text, const QList<QPair<QString, QString>>& add, Record& record)
{
    if (add.isEmpty())
        return;
    qsizetype header = text.header();
    if (header < 0) {
        record.createdGroup = true;
        record.hadTrailingNewline = text.trailingNewline;
        if (!text.lines.isEmpty())
            text.lines << QByteArray();
        text.lines << kDefaultHeader;
        header = text.lines.size() - 1;
        text.trailingNewline = true;
    }
    qsizetype at = text.groupEnd(header);
    while (at - 1 > header && text.lines.at(at - 1).trimmed().isEmpty())
        --at;
    for (const auto& [type, value] : add) {
        text.lines.insert(at++, kLineMark);
        text.lines.insert(at++, lineFor(type, value));
        record.lines.insert(type, value);
    }
}

// The default group's lines that carry Glim's mark, type -> value.
QHash<QString, QString> markedLines(const ListText& text)
{
    QHash<QString, QString> out;
    const qsizetype header = text.header();
    if (header < 0)
        return out;
    const qsizetype end = text.groupEnd(header);
    for (qsizetype i = header + 2; i < end; ++i) {
        if (text.lines.at(i - 1).trimmed() != kLineMark)
            continue;
        const QByteArray line = text.lines.at(i).trimmed();
        const QByteArray key = ListText::keyOf(line);
        if (!key.isEmpty())
            out.insert(QString::fromUtf8(key), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    }
    return out;
}

// Removes the recorded lines that still carry Glim's mark and are as written (a marked line the user changed loses
// only the mark), and the group Glim made once it holds nothing else. The number of lines removed.
int removeLines(ListText& text, const QStringList& types, Record& record)
{
    int removed = 0;
    const qsizetype header = text.header();
    if (header >= 0) {
        qsizetype end = text.groupEnd(header);
        for (qsizetype i = end - 1; i > header + 1; --i) {
            if (text.lines.at(i - 1).trimmed() != kLineMark)
                continue;
            const QString key = QString::fromUtf8(ListText::keyOf(text.lines.at(i)));
            if (!types.contains(key) || !record.lines.contains(key))
                continue;
            const bool asWritten = text.lines.at(i).trimmed() == lineFor(key, record.lines.value(key));
            if (asWritten)
                text.lines.removeAt(i);
            text.lines.removeAt(i - 1);
            const int gone = asWritten ? 2 : 1;
            removed += gone;
            end -= gone;
            --i;
        }
        bool empty = true;
        for (qsizetype i = header + 1; i < end; ++i)
            empty = empty && text.lines.at(i).trimmed().isEmpty();
        if (record.createdGroup && empty && removed > 0) {
            const bool atEnd = end == text.lines.size();
            text.lines.remove(header, end - header);
            if (header > 0 && text.lines.at(header - 1).isEmpty())
                text.lines.removeAt(header - 1);
            if (atEnd)
                text.trailingNewline = record.hadTrailingNewline;
            record.createdGroup = false;
        }
    }
    // Lines changed by the user meanwhile are theirs now: forgotten, not removed.
    for (const QString& type : types)
        record.lines.remove(type);
    return removed;
}

// The user's own list: the only one Glim changes, whatever a record names.
QString userListPath()
{
    return userConfigFolder() + QStringLiteral("/mimeapps.list");
}

// Writes the list edited from `read`: only while it still is what was read, keeping its mode; removed instead when
// Glim made it and this edit took out the last of Glim's lines.
PlaceOutcome writeList(const SharedPlaces& places, const QString& listPath, const PlaceFile& read,
                       const QByteArray& bytes, bool removeEmpty)
{
    const auto asRead = [read](const PlaceFile& f) {
        return f.kind == PlaceFile::Kind::File && f.device == read.device && f.inode == read.inode &&
               f.bytes == read.bytes;
    };
    if (bytes.isEmpty() && removeEmpty)
        return places.removeOwned(listPath, asRead, kMaxListBytes);
    return places.writeOwnedFileKeepingMode(listPath, bytes, asRead, kMaxListBytes);
}

// The lines Glim needs so that no type opens with something else than before: the default in effect before for
// every type whose default the entries would change, and GlimViewer where nothing opened a type and the preview would.
QHash<QString, QString> planLines(const MimeApps& apps, const QHash<QString, QString>& before, MimeApps::View after,
                                  const QString& viewerId, const QString& previewId)
{
    QHash<QString, QString> lines;
    for (int round = 0; round < kMaxPlanRounds; ++round) {
        after.extraUserDefaults = lines;
        bool changed = false;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString& type = it.key();
            if (lines.contains(type))
                continue;
            // A type the user set a default for keeps it: Glim never writes a second line for it.
            if (apps.userDefaults().contains(type) && !after.withoutUserDefaults.contains(type))
                continue;
            const QString now = apps.defaultFor(type, after);
            if (!it.value().isEmpty() && now != it.value())
                lines.insert(type, it.value());
            else if (it.value().isEmpty() && now == previewId)
                lines.insert(type, viewerId);
            else
                continue;
            changed = true;
        }
        if (!changed)
            break;
    }
    return lines;
}

// Applies the planned lines to mimeapps.list: the recorded lines no longer planned go, the new ones come.
bool applyLines(const SharedPlaces& places, const QString& listPath, const PlaceFile& file,
                const QHash<QString, QString>& planned, Record& record, QList<PlaceOutcome>* leftInPlace,
                QString* error)
{
    QStringList stale;
    for (auto it = record.lines.cbegin(); it != record.lines.cend(); ++it) {
        if (planned.value(it.key()) + QLatin1Char(';') != it.value())
            stale << it.key();
    }
    QList<QPair<QString, QString>> add;
    for (auto it = planned.cbegin(); it != planned.cend(); ++it) {
        if (record.lines.value(it.key()) != it.value() + QLatin1Char(';'))
            add.append({it.key(), it.value() + QLatin1Char(';')});
    }
    std::sort(add.begin(), add.end());
    if (stale.isEmpty() && add.isEmpty())
        return true;
    if (file.kind != PlaceFile::Kind::File && file.kind != PlaceFile::Kind::Missing) {
        const PlaceOutcome refused = leftInPlaceFor(listPath, file);
        if (leftInPlace)
            leftInPlace->append(refused);
        *error = QStringLiteral("mimeapps.list cannot be changed: ") + refused.reasonText();
        return false;
    }
    if (record.lines.isEmpty() && !record.createdGroup) {
        record.list = listPath;
        record.createdFile = file.kind == PlaceFile::Kind::Missing;
    }
    ListText text = ListText::from(file.bytes);
    // Lines the user changed are theirs: a stale line is removed only while it is as written.
    const int removed = removeLines(text, stale, record);
    addLines(text, add, record);
    const QByteArray bytes = text.bytes();
    const PlaceOutcome out =
        writeList(places, listPath, file, bytes, record.createdFile && removed > 0 && record.lines.isEmpty());
    if (!out.done()) {
        *error = QStringLiteral("mimeapps.list not written: ") + out.reasonText();
        return false;
    }
    if (record.lines.isEmpty()) {
        const bool createdCache = record.createdCache;
        record = Record();
        record.createdCache = createdCache;
    }
    return true;
}

} // namespace

QString openWithRecordPath()
{
    return QString::fromStdString(emulationRoot()) + QStringLiteral("/desktop/openwith.json");
}

OpenWithOutcome registerOpenWith(const ApplicationEntry& viewer, const ApplicationEntry& preview,
                                 const SharedPlaces& places)
{
    OpenWithOutcome out;
    const PlaceFile viewerFile = places.read(applicationEntryPath(viewer.id));
    const PlaceFile previewFile = places.read(applicationEntryPath(preview.id));
    const auto ours = [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::Missing || isGlimEntryFile(f); };
    if (!ours(viewerFile)) {
        out.leftInPlace << leftInPlaceFor(applicationEntryPath(viewer.id), viewerFile);
        out.error = QStringLiteral("the viewer's entry is not Glim's");
        return out;
    }
    const bool withPreview = ours(previewFile);

    Record record = readRecord(places);
    MimeApps apps = MimeApps::load();
    const QString listPath = apps.userListPath();
    if (!record.list.isEmpty() && record.list != listPath)
        record = Record(); // another session's list: its lines are not this one's to count
    // Read once: what is changed later is checked to be still this. Glim's lines are those of the record that are on
    // disk as written, with Glim's mark.
    const PlaceFile listFile = places.read(listPath, kMaxListBytes);
    const QHash<QString, QString> marked = markedLines(ListText::from(listFile.bytes));
    QHash<QString, QString> recorded;
    for (auto it = record.lines.cbegin(); it != record.lines.cend(); ++it) {
        if (apps.userDefaults().value(it.key()) == it.value() && marked.value(it.key()) == it.value())
            recorded.insert(it.key(), it.value());
    }
    record.lines = recorded;
    if (places.read(cachePath()).kind == PlaceFile::Kind::Missing)
        record.createdCache = true;

    // Before: without Glim's entries and lines. After: with the entries as they will be written.
    MimeApps::View beforeView;
    beforeView.withoutCachedIds = {viewer.id + QStringLiteral(".desktop")};
    if (withPreview)
        beforeView.withoutCachedIds.insert(preview.id + QStringLiteral(".desktop"));
    beforeView.withoutUserDefaults = recorded;
    QHash<QString, QByteArray> replaced{
        {viewer.id + QStringLiteral(".desktop"), applicationDesktopEntry(viewer).toBytes()}};
    if (withPreview)
        replaced.insert(preview.id + QStringLiteral(".desktop"), applicationDesktopEntry(preview).toBytes());
    MimeApps::View afterView;
    afterView.userCache = apps.userCacheFromEntries(replaced);
    afterView.withoutUserDefaults = recorded;
    afterView.installedIds = QSet<QString>(replaced.keyBegin(), replaced.keyEnd());

    QStringList types = apps.allTypes() + viewer.mimeTypes + preview.mimeTypes;
    types.removeDuplicates();
    QHash<QString, QString> before;
    for (const QString& type : types)
        before.insert(apps.unalias(type), apps.defaultFor(type, beforeView));
    const QString viewerDesktopId = viewer.id + QStringLiteral(".desktop");
    const QString previewDesktopId = preview.id + QStringLiteral(".desktop");
    const QHash<QString, QString> planned = planLines(apps, before, afterView, viewerDesktopId, previewDesktopId);

    // The defaults go in first, so that the entries never make anything open with Glim meanwhile.
    if (!applyLines(places, listPath, listFile, planned, record, &out.leftInPlace, &out.error) ||
        !writeRecord(places, record)) {
        if (out.error.isEmpty())
            out.error = QStringLiteral("the record of the defaults cannot be written");
        qCWarning(lcPlatform).noquote() << "[openwith] not registered:" << out.error;
        return out;
    }
    const PlaceOutcome wroteViewer = writeApplicationEntry(viewer, places);
    if (wroteViewer.leftInPlace())
        out.leftInPlace << wroteViewer;
    if (withPreview) {
        const PlaceOutcome wrotePreview = writeApplicationEntry(preview, places);
        if (wrotePreview.leftInPlace())
            out.leftInPlace << wrotePreview;
    } else {
        out.leftInPlace << leftInPlaceFor(applicationEntryPath(preview.id), previewFile);
    }
    refreshApplicationsCache();
    out.ok = wroteViewer.done();
    for (auto it = record.lines.cbegin(); it != record.lines.cend(); ++it)
        out.defaultsWritten << it.key() + QLatin1Char('=') + it.value();
    out.defaultsWritten.sort();
    qCInfo(lcPlatform) << "[openwith] registered:" << out.ok << "defaults kept for" << record.lines.size() << "types";
    return out;
}

OpenWithOutcome unregisterOpenWith(const QString& viewerId, const QString& previewId, const QString& installation,
                                   const SharedPlaces& places)
{
    OpenWithOutcome out;
    bool removed = true;
    bool changed = false;
    bool othersLeft = false; // another installation's entry: the defaults stay for it
    for (const QString& id : {viewerId, previewId}) {
        const PlaceFile file = places.read(applicationEntryPath(id));
        if (isGlimEntryFile(file) && !isGlimEntryFile(file, installation)) {
            othersLeft = true;
            continue;
        }
        const bool there = isGlimEntryFile(file);
        const PlaceOutcome gone = removeApplicationEntry(id, installation, places);
        if (gone.leftInPlace())
            out.leftInPlace << gone;
        removed = removed && gone.result != PlaceOutcome::Result::Failed;
        changed = changed || (there && gone.done());
    }
    if (changed)
        refreshApplicationsCache();
    if (othersLeft) {
        out.ok = removed;
        qCInfo(lcPlatform) << "[openwith] unregistered for" << installation << out.ok << "(another's entry stays)";
        return out;
    }
    Record record = readRecord(places);
    const QString listPath = userListPath();
    if (!record.lines.isEmpty() && record.list == listPath) {
        const PlaceFile file = places.read(listPath, kMaxListBytes);
        if (file.kind == PlaceFile::Kind::File) {
            ListText text = ListText::from(file.bytes);
            const int linesRemoved = removeLines(text, record.lines.keys(), record);
            const QByteArray bytes = text.bytes();
            const PlaceOutcome wrote = linesRemoved > 0 ? writeList(places, listPath, file, bytes, record.createdFile)
                                                        : PlaceOutcome::doneAt(listPath);
            if (!wrote.done()) {
                out.error = QStringLiteral("mimeapps.list not written: ") + wrote.reasonText();
                removed = false;
            }
        }
    }
    // A cache Glim's entries brought into being goes with them, once it lists nothing.
    if (removed && record.createdCache) {
        const PlaceFile cache = places.read(cachePath());
        if (cache.kind == PlaceFile::Kind::File && cache.bytes.trimmed() == "[MIME Cache]")
            places.removeOwned(cachePath(), [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::File; });
    }
    if (removed)
        writeRecord(places, Record());
    out.ok = removed;
    qCInfo(lcPlatform) << "[openwith] unregistered:" << out.ok;
    return out;
}

} // namespace glim::platform
