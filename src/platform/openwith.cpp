#include "platform/openwith.h"

#include "platform/core/locations.h"
#include "platform/mimeapps.h"
#include "platform/platformlog.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace glim::platform {

namespace {

// As MimeApps reads the lists: a list is read, checked and changed within this bound.
constexpr qsizetype kMaxListBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxRecordBytes = 4 * 1024 * 1024;
// Rounds of adding defaults until none changes what another type resolves to; two suffice in practice.
constexpr int kMaxPlanRounds = 8;
// Plans made again with the types no line can keep left out of the entries.
constexpr int kMaxPlans = 4;

const QByteArray kDefaultHeader = "[Default Applications]";
// Written on the line above the defaults Glim adds: the record says which lines Glim wrote, the mark on disk shows
// that a line is still one of them. A mark holds the lines right below it, up to a line that is no key: a blank line,
// a comment (another mark among them) or a group. Earlier versions wrote one mark a line, "the default that was".
const QByteArray kLinesMark = "# Glim keeps the defaults that were in effect before its entries";
const QByteArray kMarkPrefix = "# Glim keeps the default";

// What Glim did to one mimeapps.list, to undo exactly that.
struct ListRecord {
    QString list;
    bool createdFile = false;
    bool createdGroup = false;
    bool hadTrailingNewline = true;
    QHash<QString, QString> lines; // type -> value as written

    static ListRecord fromJson(const QJsonObject& o)
    {
        ListRecord r;
        r.list = o.value(QStringLiteral("list")).toString();
        r.createdFile = o.value(QStringLiteral("createdFile")).toBool();
        r.createdGroup = o.value(QStringLiteral("createdGroup")).toBool();
        r.hadTrailingNewline = o.value(QStringLiteral("hadTrailingNewline")).toBool(true);
        const QJsonObject lines = o.value(QStringLiteral("lines")).toObject();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it.value().isString())
                r.lines.insert(it.key(), it.value().toString());
        }
        return r;
    }
    QJsonObject toJson() const
    {
        QJsonObject written;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            written.insert(it.key(), it.value());
        return {{QStringLiteral("list"), list},
                {QStringLiteral("createdFile"), createdFile},
                {QStringLiteral("createdGroup"), createdGroup},
                {QStringLiteral("hadTrailingNewline"), hadTrailingNewline},
                {QStringLiteral("lines"), written}};
    }
};

// The defaults Glim keeps in the applications folder's mimeapps.list, and those an earlier version kept in the
// user's own list, until they are gone from there.
struct Record {
    ListRecord kept;
    ListRecord earlier;
    bool createdCache = false; // the applications folder had no MIME cache before Glim's entries
};

QString cachePath()
{
    return applicationsFolder() + QStringLiteral("/mimeinfo.cache");
}

// A record names only the two lists Glim changes; lines it says are in any other file are not Glim's to count.
Record readRecord(const SharedPlaces& places, const QString& keptList, const QString& userList)
{
    Record r;
    const PlaceFile file = places.read(openWithRecordPath(), kMaxRecordBytes);
    if (file.kind != PlaceFile::Kind::File)
        return r;
    const QJsonObject o = QJsonDocument::fromJson(file.bytes).object();
    const ListRecord top = ListRecord::fromJson(o);
    if (top.list == keptList)
        r.kept = top;
    else if (top.list == userList)
        r.earlier = top; // written before Glim kept its defaults beside its entries
    const ListRecord earlier = ListRecord::fromJson(o.value(QStringLiteral("earlier")).toObject());
    if (earlier.list == userList && !earlier.lines.isEmpty())
        r.earlier = earlier;
    r.createdCache = o.value(QStringLiteral("createdCache")).toBool();
    return r;
}

bool writeRecord(const SharedPlaces& places, const Record& r)
{
    const QString path = openWithRecordPath();
    const auto anyFile = [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::File; };
    if (r.kept.lines.isEmpty() && r.earlier.lines.isEmpty() && !r.createdCache)
        return places.removeOwned(path, anyFile, kMaxRecordBytes).done();
    QJsonObject o = r.kept.toJson();
    o.insert(QStringLiteral("createdCache"), r.createdCache);
    if (!r.earlier.lines.isEmpty())
        o.insert(QStringLiteral("earlier"), r.earlier.toJson());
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

bool isMark(const QByteArray& line)
{
    return line.trimmed().startsWith(kMarkPrefix);
}

bool isKeyLine(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    return !t.isEmpty() && !t.startsWith('#') && !ListText::isHeader(t) && t.contains('=');
}

// The lines a mark holds, [mark + 1, end).
qsizetype markedEnd(const ListText& text, qsizetype mark, qsizetype groupEnd)
{
    qsizetype i = mark + 1;
    while (i < groupEnd && isKeyLine(text.lines.at(i)))
        ++i;
    return i;
}

// The default group's lines that carry Glim's mark, type -> value (the last of a repeated key, as the desktop reads).
QHash<QString, QString> markedLines(const ListText& text)
{
    QHash<QString, QString> out;
    const qsizetype header = text.header();
    if (header < 0)
        return out;
    const qsizetype end = text.groupEnd(header);
    for (qsizetype mark = header + 1; mark < end; ++mark) {
        if (!isMark(text.lines.at(mark)))
            continue;
        for (qsizetype i = mark + 1; i < markedEnd(text, mark, end); ++i) {
            const QByteArray line = text.lines.at(i).trimmed();
            out.insert(QString::fromUtf8(ListText::keyOf(line)), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        }
    }
    return out;
}

// Adds the lines below Glim's mark in [Default Applications]: below the mark that holds Glim's lines, else under a
// new one at the group's end, making the group at the end of the text when it is missing.
void addLines(ListText& text, const QList<QPair<QString, QString>>& add, ListRecord& record)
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
    const qsizetype end = text.groupEnd(header);
    qsizetype at = -1;
    for (qsizetype mark = header + 1; mark < end && at < 0; ++mark) {
        if (!isMark(text.lines.at(mark)))
            continue;
        const qsizetype markEnd = markedEnd(text, mark, end);
        for (qsizetype i = mark + 1; i < markEnd && at < 0; ++i) {
            const QByteArray line = text.lines.at(i).trimmed();
            const QString key = QString::fromUtf8(ListText::keyOf(line));
            if (record.lines.contains(key) && line == lineFor(key, record.lines.value(key)))
                at = markEnd;
        }
    }
    if (at < 0) {
        at = end;
        while (at - 1 > header && text.lines.at(at - 1).trimmed().isEmpty())
            --at;
        text.lines.insert(at++, kLinesMark);
    }
    for (const auto& [type, value] : add) {
        text.lines.insert(at++, lineFor(type, value));
        record.lines.insert(type, value);
    }
}

// The recorded lines that are on disk as written, with Glim's mark: Glim's lines.
QHash<QString, QString> linesOnDisk(const ListRecord& record, const PlaceFile& file,
                                    const QHash<QString, QString>& written)
{
    QHash<QString, QString> out;
    if (record.lines.isEmpty() || file.kind != PlaceFile::Kind::File)
        return out;
    const QHash<QString, QString> marked = markedLines(ListText::from(file.bytes));
    for (auto it = record.lines.cbegin(); it != record.lines.cend(); ++it) {
        if (written.value(it.key()) == it.value() && marked.value(it.key()) == it.value())
            out.insert(it.key(), it.value());
    }
    return out;
}

// Removes the recorded lines that still carry Glim's mark and are as written (a marked line the user changed stays,
// theirs from then on), a mark once it holds none of Glim's lines, and the group Glim made once it holds nothing
// else. The number of lines removed.
int removeLines(ListText& text, const QStringList& types, ListRecord& record)
{
    int removed = 0;
    // Lines changed by the user meanwhile are theirs now: forgotten, not removed.
    const ListRecord before = record;
    for (const QString& type : types)
        record.lines.remove(type);
    const qsizetype header = text.header();
    if (header < 0)
        return removed;
    qsizetype end = text.groupEnd(header);
    for (qsizetype mark = end - 1; mark > header; --mark) {
        if (!isMark(text.lines.at(mark)))
            continue;
        bool holdsGlims = false;
        for (qsizetype i = markedEnd(text, mark, end) - 1; i > mark; --i) {
            const QByteArray line = text.lines.at(i).trimmed();
            const QString key = QString::fromUtf8(ListText::keyOf(line));
            const bool glims = before.lines.contains(key) && line == lineFor(key, before.lines.value(key));
            if (glims && types.contains(key)) {
                text.lines.removeAt(i);
                ++removed;
                --end;
            } else {
                holdsGlims = holdsGlims || (glims && record.lines.contains(key));
            }
        }
        if (!holdsGlims) {
            text.lines.removeAt(mark);
            ++removed;
            --end;
        }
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
    return removed;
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

// Makes Glim's lines in the list (read as `file`) the planned ones: the recorded lines no longer planned go, the new
// ones come. Nothing is written where nothing changes.
bool applyLines(const SharedPlaces& places, const QString& listPath, const PlaceFile& file,
                const QHash<QString, QString>& planned, ListRecord& record, QList<PlaceOutcome>* leftInPlace,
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
        *error = QStringLiteral("%1 cannot be changed: %2").arg(listPath, refused.reasonText());
        return false;
    }
    // The record changes with the file, not before.
    ListRecord next = record;
    if (next.lines.isEmpty() && !next.createdGroup) {
        next.list = listPath;
        next.createdFile = file.kind == PlaceFile::Kind::Missing;
    }
    ListText text = ListText::from(file.bytes);
    // Lines the user changed are theirs: a stale line is removed only while it is as written.
    const int removed = removeLines(text, stale, next);
    addLines(text, add, next);
    const QByteArray bytes = text.bytes();
    const bool unchanged = file.kind == PlaceFile::Kind::File ? bytes == file.bytes : bytes.isEmpty();
    if (!unchanged) {
        const PlaceOutcome out =
            writeList(places, listPath, file, bytes, next.createdFile && removed > 0 && next.lines.isEmpty());
        if (!out.done()) {
            if (leftInPlace && out.leftInPlace())
                leftInPlace->append(out);
            *error = QStringLiteral("%1 not written: %2").arg(listPath, out.reasonText());
            return false;
        }
    }
    record = next.lines.isEmpty() ? ListRecord() : next;
    return true;
}

struct Plan {
    QHash<QString, QString> lines; // type -> desktop id, for the applications folder's list
    QStringList unkept;            // types whose default no line of Glim's can keep
};

// The lines Glim needs so that no type opens with something else than before: the default in effect before for every
// type whose default the entries would change, and GlimViewer where nothing opened a type and the preview would.
// Parent types come first: a parent's line keeps the default of each subtype that has no application of its own, so
// that only the lines needed are written. A type whose key the list holds already (a line of the user's) can't get
// one.
Plan planLines(const MimeApps& apps, const QHash<QString, QString>& before, MimeApps::View after,
               const QSet<QString>& taken, const QString& viewerId, const QString& previewId)
{
    QHash<QString, qsizetype> depth;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        depth.insert(it.key(), apps.ancestors(it.key()).size());
    QStringList order = before.keys();
    std::sort(order.begin(), order.end(), [&depth](const QString& a, const QString& b) {
        return depth.value(a) != depth.value(b) ? depth.value(a) < depth.value(b) : a < b;
    });
    Plan plan;
    for (int round = 0; round < kMaxPlanRounds; ++round) {
        bool changed = false;
        for (const QString& type : order) {
            if (plan.lines.contains(type) || plan.unkept.contains(type))
                continue;
            const QString& was = before.value(type);
            const QString now = apps.defaultFor(type, after);
            if (was.isEmpty() ? now != previewId : now == was)
                continue;
            if (taken.contains(type)) {
                plan.unkept << type;
                continue;
            }
            plan.lines.insert(type, was.isEmpty() ? viewerId : was);
            after.extraApplicationsListDefaults = plan.lines;
            changed = true;
        }
        if (!changed)
            break;
    }
    return plan;
}

// Leaves the types out of the entry's MIME types; a type it doesn't list changes through a parent it lists, which
// goes instead.
void leaveOut(ApplicationEntry& entry, const QStringList& types, const MimeApps& apps)
{
    QSet<QString> listed;
    for (const QString& type : entry.mimeTypes)
        listed.insert(apps.unalias(type));
    QSet<QString> out;
    for (const QString& type : types) {
        if (listed.contains(type)) {
            out.insert(type);
            continue;
        }
        for (const QString& ancestor : apps.ancestors(type))
            out.insert(ancestor);
    }
    entry.mimeTypes.removeIf([&](const QString& type) { return out.contains(apps.unalias(type)); });
}

} // namespace

QString openWithRecordPath()
{
    return QString::fromStdString(emulationRoot()) + QStringLiteral("/desktop/openwith.json");
}

OpenWithOutcome registerOpenWith(const ApplicationEntry& viewerEntry, const ApplicationEntry& previewEntry,
                                 const SharedPlaces& places)
{
    OpenWithOutcome out;
    ApplicationEntry viewer = viewerEntry;
    ApplicationEntry preview = previewEntry;
    // The preview is offered for no type: a tool that finds no default line takes the first application the
    // folder's MIME cache lists for the type (xdg-mime and mimeopen without a known desktop), and the preview's id
    // sorts before the viewer's there.
    preview.mimeTypes.clear();
    const PlaceFile viewerFile = places.read(applicationEntryPath(viewer.id));
    const PlaceFile previewFile = places.read(applicationEntryPath(preview.id));
    const auto ours = [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::Missing || isGlimEntryFile(f); };
    if (!ours(viewerFile)) {
        out.leftInPlace << leftInPlaceFor(applicationEntryPath(viewer.id), viewerFile);
        out.error = QStringLiteral("the viewer's entry is not Glim's");
        return out;
    }
    const bool withPreview = ours(previewFile);

    MimeApps apps = MimeApps::load();
    const QString listPath = apps.applicationsListPath();
    const QString userList = apps.userListPath();
    Record record = readRecord(places, listPath, userList);
    // Read once: what is changed later is checked to be still this. Glim's lines are those of the record that are on
    // disk as written, with Glim's mark.
    const PlaceFile listFile = places.read(listPath, kMaxListBytes);
    record.kept.lines = linesOnDisk(record.kept, listFile, apps.applicationsListDefaults());
    const PlaceFile userFile = record.earlier.lines.isEmpty() ? PlaceFile() : places.read(userList, kMaxListBytes);
    record.earlier.lines = linesOnDisk(record.earlier, userFile, apps.userDefaults());
    if (places.read(cachePath()).kind == PlaceFile::Kind::Missing)
        record.createdCache = true;
    QSet<QString> taken;
    for (auto it = apps.applicationsListDefaults().cbegin(); it != apps.applicationsListDefaults().cend(); ++it) {
        if (!record.kept.lines.contains(it.key()))
            taken.insert(apps.unalias(it.key()));
    }

    const QString viewerDesktopId = viewer.id + QStringLiteral(".desktop");
    const QString previewDesktopId = preview.id + QStringLiteral(".desktop");
    // Before: without Glim's entries and lines.
    MimeApps::View beforeView;
    beforeView.withoutCachedIds = {viewerDesktopId};
    if (withPreview)
        beforeView.withoutCachedIds.insert(previewDesktopId);
    beforeView.withoutUserDefaults = record.earlier.lines;
    beforeView.withoutApplicationsListDefaults = record.kept.lines;
    QStringList types = apps.allTypes() + viewer.mimeTypes + preview.mimeTypes;
    types.removeDuplicates();
    QHash<QString, QString> before;
    for (const QString& type : types)
        before.insert(apps.unalias(type), apps.defaultFor(type, beforeView));

    // After: with the entries as they will be written. A type no line can keep is left out of them, and the plan
    // made again.
    Plan plan;
    for (int attempt = 0; attempt < kMaxPlans; ++attempt) {
        QHash<QString, QByteArray> replaced{{viewerDesktopId, applicationDesktopEntry(viewer).toBytes()}};
        if (withPreview)
            replaced.insert(previewDesktopId, applicationDesktopEntry(preview).toBytes());
        MimeApps::View afterView;
        afterView.userCache = apps.userCacheFromEntries(replaced);
        afterView.withoutUserDefaults = record.earlier.lines;
        afterView.withoutApplicationsListDefaults = record.kept.lines;
        afterView.installedIds = QSet<QString>(replaced.keyBegin(), replaced.keyEnd());
        plan = planLines(apps, before, afterView, taken, viewerDesktopId, previewDesktopId);
        if (plan.unkept.isEmpty())
            break;
        qCInfo(lcPlatform).noquote() << "[openwith] not offered where a line of the user's in" << listPath
                                     << "holds the type:" << plan.unkept.mid(0, 20).join(QLatin1Char(' '));
        leaveOut(viewer, plan.unkept, apps);
        leaveOut(preview, plan.unkept, apps);
    }
    if (!plan.unkept.isEmpty())
        qCWarning(lcPlatform).noquote() << "[openwith] the default of" << plan.unkept.size()
                                        << "types may change:" << plan.unkept.mid(0, 20).join(QLatin1Char(' '));

    // The defaults go in first, so that the entries never make anything open with Glim meanwhile.
    if (!applyLines(places, listPath, listFile, plan.lines, record.kept, &out.leftInPlace, &out.error) ||
        !writeRecord(places, record)) {
        if (out.error.isEmpty())
            out.error = QStringLiteral("the record of the defaults cannot be written");
        qCWarning(lcPlatform).noquote() << "[openwith] not registered:" << out.error;
        return out;
    }
    // Lines an earlier version kept in the user's own list: what they kept, the lines above keep now.
    if (!record.earlier.lines.isEmpty()) {
        QString error;
        if (applyLines(places, userList, userFile, {}, record.earlier, nullptr, &error))
            record.earlier = ListRecord();
        else
            qCWarning(lcPlatform).noquote() << "[openwith] earlier lines stay for now:" << error;
        writeRecord(places, record);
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
    for (auto it = record.kept.lines.cbegin(); it != record.kept.lines.cend(); ++it)
        out.defaultsWritten << it.key() + QLatin1Char('=') + it.value();
    out.defaultsWritten.sort();
    qCInfo(lcPlatform) << "[openwith] registered:" << out.ok << "defaults kept for" << record.kept.lines.size()
                       << "types in" << listPath;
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
    // The lines go from the two lists Glim writes to only, each only where it is still as Glim wrote it.
    const MimeApps apps = MimeApps::load();
    Record record = readRecord(places, apps.applicationsListPath(), apps.userListPath());
    for (const auto& [list, path] :
         {std::pair{&record.kept, apps.applicationsListPath()}, std::pair{&record.earlier, apps.userListPath()}}) {
        if (list->lines.isEmpty())
            continue;
        QString error;
        if (!applyLines(places, path, places.read(path, kMaxListBytes), {}, *list, &out.leftInPlace, &error)) {
            out.error = error;
            removed = false;
        }
    }
    // A cache Glim's entries brought into being goes with them, once it lists nothing.
    if (removed && record.createdCache) {
        const PlaceFile cache = places.read(cachePath());
        if (cache.kind == PlaceFile::Kind::File && cache.bytes.trimmed() == "[MIME Cache]")
            places.removeOwned(cachePath(), [](const PlaceFile& f) { return f.kind == PlaceFile::Kind::File; });
        record.createdCache = false;
    }
    writeRecord(places, record);
    out.ok = removed;
    qCInfo(lcPlatform) << "[openwith] unregistered:" << out.ok;
    return out;
}

} // namespace glim::platform
