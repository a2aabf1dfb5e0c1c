/*
 * Sorts records into kinds by contract, back-end and origin, and builds a registration name and an
 * older-style viewer map on that answer. The clash functions all go through
 * collectViewerNameConflicts, which takes its names from viewerRegistrationName, so a change to
 * the naming rule also changes which records clash. Nothing is cached: each call works only from
 * the records it is given.
 */
#include "plugins/extensionrecordhelpers.h"

#include "plugins/viewerpresentation.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

bool isLegacyConvertPreview(const ExtensionRecord& record)
{
    // legacyOrigin is tested before it is dereferenced, so a record without an origin is simply
    // not a convert preview.
    return record.executionContract == ExecutionContract::Legacy && record.backend == ExtensionBackend::Process &&
           record.capabilities.contains(ExtensionCapability::Preview) && record.legacyOrigin &&
           record.legacyOrigin->source == LegacySource::PluginsLocal && record.legacyOrigin->kind == 1;
}

bool isLegacyDllPreview(const ExtensionRecord& record)
{
    // Unlike the convert test, this one ignores legacyOrigin, so a library record without an
    // origin counts too.
    return record.executionContract == ExecutionContract::Legacy && record.backend == ExtensionBackend::Dll &&
           record.capabilities.contains(ExtensionCapability::Preview);
}

QString legacyConvertViewerName()
{
    return QStringLiteral("Plugin_Convert");
}

QString extensionRecordTrimmedName(const ExtensionRecord& record)
{
    return record.name.trimmed();
}

QString extensionRecordTrimmedId(const ExtensionRecord& record)
{
    return record.id.trimmed();
}

QString extensionRecordViewerName(const ExtensionRecord& record)
{
    return record.name;
}

QString viewerRegistrationName(const ExtensionRecord& record)
{
    // A name of blanks only trims to an empty text, which the clash search treats as not
    // registering at all.
    if (isLegacyDllPreview(record))
        return extensionRecordTrimmedName(record);
    if (record.executionContract == ExecutionContract::CanonicalV1)
        return extensionRecordTrimmedId(record);
    return {};
}

QVariantMap legacyViewerMapFromRecord(const ExtensionRecord& record)
{
    QVariantMap map;
    map.insert(QStringLiteral("extension_id"), record.id);
    map.insert(QStringLiteral("name"), record.name);
    // A record of neither kind gets no "type" key.
    if (isLegacyConvertPreview(record))
        map.insert(QStringLiteral("type"), QStringLiteral("convert"));
    else if (isLegacyDllPreview(record))
        map.insert(QStringLiteral("type"), QStringLiteral("dll"));
    map.insert(QStringLiteral("version"), record.version);
    map.insert(QStringLiteral("author"), record.author);
    map.insert(QStringLiteral("description"), record.description);
    if (!record.appMinVersion.isEmpty())
        map.insert(QStringLiteral("appMinVersion"), record.appMinVersion);
    if (!record.releaseDate.isEmpty())
        map.insert(QStringLiteral("releaseDate"), record.releaseDate);
    const QString root = record.state.packageRoot;
    if (!root.isEmpty())
        map.insert(QStringLiteral("package_root"), root);
    if (record.state.addedAt > 0)
        map.insert(QStringLiteral("addedAt"), record.state.addedAt);

    const auto inv = record.invocations.constFind(ExtensionCapability::Preview);
    if (inv == record.invocations.constEnd()) {
        map.insert(QStringLiteral("path"), root);
    } else {
        // A command wins over the entry file. With no command, root "/p/x" and entry "bin/v.so",
        // the target is "/p/x/bin/v.so", stored as path "/p/x/bin" and entry "v.so".
        QString target;
        if (!inv->command.isEmpty())
            target = inv->command;
        else if (!root.isEmpty())
            target = QDir(root).filePath(inv->entry);
        // With neither a command nor a root there is nothing to split, so the entry goes in as the
        // invocation gives it.
        if (target.isEmpty()) {
            map.insert(QStringLiteral("path"), root);
            map.insert(QStringLiteral("entry"), inv->entry);
        } else {
            const QFileInfo info(target);
            map.insert(QStringLiteral("path"), info.absolutePath());
            map.insert(QStringLiteral("entry"), info.fileName());
        }
        QStringList args = inv->arguments;
        // removeAll compares whole arguments: a placeholder standing alone is dropped, one
        // embedded in a longer argument stays. The record's own list is untouched because args is
        // a copy.
        args.removeAll(QStringLiteral("${no_cache}"));
        args.removeAll(QStringLiteral("*GLIM_NO_CACHE*"));
        if (isLegacyConvertPreview(record))
            map.insert(QStringLiteral("no_cache"), inv->noCache);
        map.insert(QStringLiteral("args"), args);
        map.insert(QStringLiteral("ordering"), inv->ordering);
    }
    map.insert(QStringLiteral("formats"), record.extensions);
    map.insert(QStringLiteral("enabled"), record.state.enabled);
    map.insert(QStringLiteral("roles"), QStringList{QStringLiteral("viewer")});
    if (record.state.previewState) {
        map.insert(QStringLiteral("title_ctrl_visibility"), record.state.previewState->titleCtrlVisibility);
        map.insert(QStringLiteral("window_size"), windowSizeToVariant(record.state.previewState->windowSize));
    }
    return map;
}

QList<ViewerNameConflict> collectViewerNameConflicts(const QList<ExtensionRecord>& records)
{
    struct Entry {
        QString id;
        QString name;
    };
    // Entries grouped by registration name keep their list order, so walking one group visits the same earlier
    // records, in the same order, as walking the whole table would.
    QHash<QString, QList<Entry>> byName;
    QList<ViewerNameConflict> conflicts;
    for (const ExtensionRecord& r : records) {
        if (!r.state.enabled || r.extensions.isEmpty() || !r.capabilities.contains(ExtensionCapability::Preview))
            continue;
        const QString viewerName = viewerRegistrationName(r);
        if (viewerName.isEmpty())
            continue;
        QList<Entry>& group = byName[viewerName];
        // Each earlier record of the group is paired with the new one, so A, B and C under one
        // name give A-B, A-C and B-C. Records with equal ids don't clash with each other.
        for (const Entry& e : std::as_const(group)) {
            if (e.id != r.id)
                conflicts.append({e.id, r.id, e.name, r.name, viewerName});
        }
        // Appended only after the walk, so a record never meets itself and the group doesn't
        // change while it is iterated.
        group.append({r.id, r.name});
    }
    return conflicts;
}

std::optional<ViewerNameConflict> firstViewerNameConflict(const QList<ExtensionRecord>& records)
{
    // First means the clash completed earliest in the list: with names x, y, y, x, the two y
    // records are returned, not the x pair.
    const QList<ViewerNameConflict> all = collectViewerNameConflicts(records);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QSet<QString> viewerNameConflictIds(const QList<ExtensionRecord>& records)
{
    QSet<QString> ids;
    for (const ViewerNameConflict& c : collectViewerNameConflicts(records)) {
        ids.insert(c.firstId);
        ids.insert(c.secondId);
    }
    return ids;
}
