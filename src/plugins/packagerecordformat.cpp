/*
 * Turns package candidates and pending deletions into variant maps for storage and reads them
 * back. Enum values are stored as names and ids as text, so the key and name strings are the
 * stored format: changing one on only one side makes existing records unreadable. Both readers go
 * through readRecordList, which handles the list itself and hands each map to a parser that
 * refuses a record by returning nullopt. One bad record therefore costs only itself, not the rest
 * of the list.
 */
#include "plugins/packagerecordformat.h"

#include "plugins/packagepaths.h"

#include <QFileInfo>

using glim_plugin::PackagePath;

// Reported once for a list over the bound, beside the errors of single records.
const QString PackageRecordFormat::kTooMany = QStringLiteral("Too many plugin package records.");

namespace {

void addError(QStringList* errors, const QString& text)
{
    if (errors)
        errors->append(text);
}

// A null id is written as an all-zero UUID, which uuidOf reads back as null.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Text that is no UUID also gives a null id, so the parsers detect a bad id with isNull.
QUuid uuidOf(const QVariant& v)
{
    return QUuid::fromString(v.toString());
}

// Compares the exact type, so a value that could merely be converted to a map is refused.
bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

} // namespace

namespace glim_plugin {

// In the initialisers, directory means the argument, which hides the field of that name; root is
// set first, while the field is still empty. The stored directory is only made absolute, whereas
// root may be canonical.
PackagePath::PackagePath(const QString& directory, const QString& installRoot)
    : root(glim_plugin::managedInstallRoot(directory, installRoot)), directory(QFileInfo(directory).absoluteFilePath())
{
}

// Changes nothing in the text, so a stored path is written back exactly as it was read.
PackagePath PackagePath::withFields(const QString& root, const QString& directory)
{
    PackagePath p;
    p.root = root;
    p.directory = directory;
    return p;
}

// samePackagePath is false for blank paths, so a default-constructed PackagePath isn't equal even
// to itself.
bool PackagePath::operator==(const PackagePath& other) const
{
    return glim_plugin::samePackagePath(root, other.root) && glim_plugin::samePackagePath(directory, other.directory);
}

} // namespace glim_plugin

// With no default case, a value outside the enum falls through to the empty string.
QString candidateStageName(CandidateStage stage)
{
    switch (stage) {
    case CandidateStage::Preparing:
        return QStringLiteral("preparing");
    case CandidateStage::Complete:
        return QStringLiteral("complete");
    case CandidateStage::CancelledPendingCleanup:
        return QStringLiteral("cancelled_pending_cleanup");
    }
    return {};
}

// Compares against candidateStageName, so each name is spelled in one place. A new stage must be
// added to this list as well, or its records are written but refused on reading. The match is
// exact, including letter case.
std::optional<CandidateStage> parseCandidateStage(const QString& name)
{
    for (CandidateStage s :
         {CandidateStage::Preparing, CandidateStage::Complete, CandidateStage::CancelledPendingCleanup})
        if (name == candidateStageName(s))
            return s;
    return std::nullopt;
}

QString cleanupStageName(CleanupStage stage)
{
    switch (stage) {
    case CleanupStage::Original:
        return QStringLiteral("original");
    case CleanupStage::MovePrepared:
        return QStringLiteral("move_prepared");
    case CleanupStage::Isolated:
        return QStringLiteral("isolated");
    case CleanupStage::EmptyTask:
        return QStringLiteral("empty_task");
    }
    return {};
}

// As with parseCandidateStage, a new stage needs an entry here before its stored name can be read.
std::optional<CleanupStage> parseCleanupStage(const QString& name)
{
    for (CleanupStage s :
         {CleanupStage::Original, CleanupStage::MovePrepared, CleanupStage::Isolated, CleanupStage::EmptyTask})
        if (name == cleanupStageName(s))
            return s;
    return std::nullopt;
}

QString cleanupMethodName(CleanupMethod method)
{
    return method == CleanupMethod::Trash ? QStringLiteral("trash") : QStringLiteral("permanent");
}

// An unknown name gives nullopt rather than a default, so a damaged record is dropped instead of
// being read as a permanent deletion.
std::optional<CleanupMethod> parseCleanupMethod(const QString& name)
{
    if (name == QLatin1String("trash"))
        return CleanupMethod::Trash;
    if (name == QLatin1String("permanent"))
        return CleanupMethod::Permanent;
    return std::nullopt;
}

QVariantMap packagePathToVariant(const PackagePath& path)
{
    return {{QStringLiteral("root"), path.root}, {QStringLiteral("directory"), path.directory}};
}

std::optional<PackagePath> packagePathFromVariant(const QVariant& value)
{
    if (!isMap(value))
        return std::nullopt;
    const QVariantMap m = value.toMap();
    const PackagePath p = PackagePath::withFields(m.value(QStringLiteral("root")).toString(),
                                                  m.value(QStringLiteral("directory")).toString());
    // Both fields are required; a path with only one of them is refused.
    if (p.root.isEmpty() || p.directory.isEmpty())
        return std::nullopt;
    return p;
}

// Root and directory lie flat in the record here, while pendingDeletionToVariant nests them under
// "original". readCandidates depends on these exact keys.
QVariantMap PackageRecordFormat::candidateToVariant(const PackageCandidate& c)
{
    return {{QStringLiteral("session_id"), uuidText(c.sessionId)},
            {QStringLiteral("root"), c.path.root},
            {QStringLiteral("directory"), c.path.directory},
            {QStringLiteral("stage"), candidateStageName(c.stage)},
            {QStringLiteral("cleanup_task_id"), uuidText(c.cleanupTaskId)}};
}

QVariantMap PackageRecordFormat::pendingDeletionToVariant(const PendingDeletion& d)
{
    return {{QStringLiteral("task_id"), uuidText(d.taskId)},
            {QStringLiteral("original"), packagePathToVariant(d.original)},
            {QStringLiteral("isolation_path"), d.isolationPath},
            {QStringLiteral("method"), cleanupMethodName(d.method)},
            {QStringLiteral("stage"), cleanupStageName(d.stage)}};
}

QVariantList PackageRecordFormat::candidatesToVariant(const QList<PackageCandidate>& candidates)
{
    QVariantList out;
    for (const PackageCandidate& c : candidates)
        out << candidateToVariant(c);
    return out;
}

QVariantList PackageRecordFormat::pendingDeletionsToVariant(const QList<PendingDeletion>& deletions)
{
    QVariantList out;
    for (const PendingDeletion& d : deletions)
        out << pendingDeletionToVariant(d);
    return out;
}

namespace {

// Reads one stored record list: a missing key is an empty list; anything but a list, each element `parse` refuses
// and any element past the bound is reported in `errors` and left out.
template <typename Record, typename Parse>
QList<Record> readRecordList(const QVariant& v, const QString& listError, const QString& recordError,
                             QStringList* errors, Parse parse)
{
    // Cleared first, so the list describes this read only; two reads that share one list keep just
    // the errors of the second.
    if (errors)
        errors->clear();
    QList<Record> out;
    if (!v.isValid())
        return out;
    if (v.typeId() != QMetaType::QVariantList) {
        addError(errors, listError);
        return out;
    }
    const QVariantList list = v.toList();
    // An oversized list is still read up to the bound: of 300 stored records, the first 256 are
    // parsed, the other 44 are left out and a single error reports them.
    if (list.size() > PackageRecordFormat::kMaxRecords)
        addError(errors, PackageRecordFormat::kTooMany);
    for (const QVariant& e : list.mid(0, PackageRecordFormat::kMaxRecords)) {
        // An element that isn't a map never reaches parse and is reported like a record that parse
        // refused.
        std::optional<Record> record = isMap(e) ? parse(e.toMap()) : std::nullopt;
        if (record)
            out << *record;
        else
            addError(errors, recordError);
    }
    return out;
}

} // namespace

QList<PackageCandidate> PackageRecordFormat::readCandidates(const QVariant& stored, QStringList* errors)
{
    return readRecordList<PackageCandidate>(
        stored, QStringLiteral("Malformed plugin package candidates."),
        QStringLiteral("Malformed plugin package candidate."), errors,
        [](const QVariantMap& m) -> std::optional<PackageCandidate> {
            PackageCandidate c;
            c.sessionId = uuidOf(m.value(QStringLiteral("session_id")));
            c.path = PackagePath::withFields(m.value(QStringLiteral("root")).toString(),
                                             m.value(QStringLiteral("directory")).toString());
            c.cleanupTaskId = uuidOf(m.value(QStringLiteral("cleanup_task_id")));
            const auto stage = parseCandidateStage(m.value(QStringLiteral("stage")).toString());
            // cleanupTaskId isn't tested, so a candidate without a cleanup task is valid and keeps
            // a null id.
            if (c.sessionId.isNull() || c.path.root.isEmpty() || c.path.directory.isEmpty() || !stage)
                return std::nullopt;
            c.stage = *stage;
            return c;
        });
}

QList<PendingDeletion> PackageRecordFormat::readPendingDeletions(const QVariant& stored, QStringList* errors)
{
    return readRecordList<PendingDeletion>(
        stored, QStringLiteral("Malformed plugin cleanup records."),
        QStringLiteral("Malformed plugin cleanup record."), errors,
        [](const QVariantMap& m) -> std::optional<PendingDeletion> {
            PendingDeletion d;
            d.taskId = uuidOf(m.value(QStringLiteral("task_id")));
            const auto original = packagePathFromVariant(m.value(QStringLiteral("original")));
            d.isolationPath = m.value(QStringLiteral("isolation_path")).toString();
            const auto method = parseCleanupMethod(m.value(QStringLiteral("method")).toString());
            const auto stage = parseCleanupStage(m.value(QStringLiteral("stage")).toString());
            // isolationPath may be empty and isn't tested. The optionals must pass here before
            // they are dereferenced below.
            if (d.taskId.isNull() || !original || !method || !stage)
                return std::nullopt;
            d.original = *original;
            d.method = *method;
            d.stage = *stage;
            return d;
        });
}
