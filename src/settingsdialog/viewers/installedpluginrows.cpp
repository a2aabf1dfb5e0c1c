/*
 * Builds the Local list's rows from plug-in records and pending edits, and keeps them in step when
 * a plug-in is added, removed or edited. rebuildRows is the main path: it collects state maps for
 * the older plug-ins, has projectRows make the rows, adds what only the page or the registry
 * knows, then applies the draft and sorts. mergeLegacyPluginMap, removeInstalledRow and
 * applyRowMap change such a list in place between rebuilds. They find a row by its projection id,
 * its extension id or its content key, so row ids and the identifying map keys must stay
 * consistent.
 */
#include "settingsdialog/viewers/installedpluginrows.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "plugins/presentationdefaults.h"
#include "plugins/viewerpresentation.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVersionNumber>

#include <algorithm>

using namespace glim_settings_plugin::installed_rows;

namespace {

const QString kId = QStringLiteral("extension_id");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");

// A missing key gives an empty string, so the callers treat absent and empty values alike.
QString text(const MapInfo& map, const QString& key)
{
    return map.value(key).toString();
}

bool fromPluginsLocal(const ExtensionRecord& record)
{
    return record.legacyOrigin && record.legacyOrigin->source == LegacySource::PluginsLocal;
}

void putPreviewState(MapInfo& map, const ExtensionPreviewState& state)
{
    map.insert(QStringLiteral("title_ctrl_visibility"), state.titleCtrlVisibility);
    map.insert(QStringLiteral("window_size"), windowSizeToVariant(state.windowSize));
}

InstalledPluginRow retainedRow(const ExtensionRegistryReference& ref, const QList<InstalledPluginRow>& rows)
{
    const QString display = ref.displayName.isEmpty() ? ref.id : ref.displayName;
    const QString folder = QFileInfo(ref.packageRoot).fileName();
    const bool taken =
        std::any_of(rows.cbegin(), rows.cend(), [&ref](const InstalledPluginRow& r) { return r.id == ref.id; });
    InstalledPluginRow row;
    row.legacy = false;
    row.retained = true;
    row.type = kCanonical;
    row.packageRoot = ref.packageRoot;
    if (taken && !folder.isEmpty()) {
        row.id = ref.id + QLatin1Char('@') + folder;
        row.map.insert(kName, QStringLiteral("%1 (%2)").arg(display, folder));
    } else {
        row.id = ref.id;
        row.map.insert(kName, display);
    }
    // The map keeps the plain extension id even where row.id carries the folder suffix, so row.id
    // and projectionKey(row.map) can differ for such a row.
    row.map.insert(kId, ref.id);
    row.map.insert(QStringLiteral("package_root"), ref.packageRoot);
    row.map.insert(kType, kCanonical);
    row.map.insert(QStringLiteral("enabled"), false);
    row.map.insert(kRetained, true);
    row.map.insert(QStringLiteral("description"), ref.diagnostics.join(QLatin1Char('\n')));
    return row;
}

} // namespace

QString projectionKey(const MapInfo& map)
{
    const QString id = text(map, kId);
    if (!id.isEmpty())
        return id;
    // A JSON array fixes the order of the parts and quotes each one, so neighbouring values can't
    // run together into the same key. The order within formats and args counts too: the same
    // formats listed differently give another key.
    const QJsonArray key{text(map, kType),
                         text(map, kName),
                         text(map, QStringLiteral("entry")),
                         text(map, QStringLiteral("path")),
                         QJsonArray::fromStringList(map.value(QStringLiteral("formats")).toStringList()),
                         QJsonArray::fromStringList(map.value(QStringLiteral("args")).toStringList())};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

MapInfo canonicalRowMap(const ExtensionRecord& record)
{
    MapInfo map;
    map.insert(kId, record.id);
    map.insert(QStringLiteral("package_root"), record.state.packageRoot);
    map.insert(kName, record.name);
    map.insert(kType, kCanonical);
    map.insert(QStringLiteral("version"), record.version);
    map.insert(QStringLiteral("author"), record.author);
    QString description = record.description;
    if (!description.isEmpty() && !record.diagnostics.isEmpty())
        description += QStringLiteral("\n\n") + record.diagnostics.join(QLatin1Char('\n'));
    map.insert(QStringLiteral("description"), description);
    map.insert(QStringLiteral("formats"), record.extensions);
    map.insert(QStringLiteral("enabled"), record.state.enabled);
    if (record.state.previewState)
        putPreviewState(map, *record.state.previewState);
    // A record without a Preview invocation gets no args, path, entry, backend or cannot-run
    // reason in its map.
    const auto inv = record.invocations.constFind(ExtensionCapability::Preview);
    if (inv != record.invocations.cend()) {
        // It installs, but nothing here runs a batch file or a PowerShell script: shown off, with the reason.
        if (const QString reason = CapabilityPageHelper::cannotRunReason(record, ExtensionCapability::Preview);
            !reason.isEmpty())
            map.insert(kCannotRun, reason);
        map.insert(QStringLiteral("args"), inv->arguments);
        if (record.backend == ExtensionBackend::Dll) {
            map.insert(kBackend, QStringLiteral("dll"));
            map.insert(QStringLiteral("path"), inv->command);
            map.insert(QStringLiteral("entry"), inv->entry);
        } else {
            // A process plug-in without an entry file runs its command: that is what the user should see.
            map.insert(QStringLiteral("path"), inv->entry.isEmpty()
                                                   ? inv->command
                                                   : QDir(record.state.packageRoot).absoluteFilePath(inv->entry));
        }
    }
    return map;
}

QString legacyProgramFile(const MapInfo& map)
{
    if (map.value(kRetained).toBool() || text(map, kType) == kCanonical)
        return {};
    const QString entry = text(map, QStringLiteral("entry"));
    if (entry.isEmpty())
        return {};
    // A relative entry is resolved against the plug-in's path, so "bin/x" under "/opt/v" gives
    // "/opt/v/bin/x"; an absolute entry is returned as it is.
    return QDir(text(map, QStringLiteral("path"))).absoluteFilePath(entry);
}

bool isRowAvailable(const MapInfo& map, const std::function<bool(const QString&)>& programExists)
{
    // Has to be tested before the type, because retained rows are of the canonical type as well
    // and would otherwise count as available.
    if (map.value(kRetained).toBool() || map.contains(kCannotRun))
        return false;
    if (text(map, kType) == kCanonical)
        return true;
    const QString file = legacyProgramFile(map);
    return !file.isEmpty() && programExists(file);
}

bool isRowAvailable(const MapInfo& map)
{
    return isRowAvailable(map, [](const QString& file) { return QFileInfo(file).isFile(); });
}

bool isSamePlugin(const MapInfo& a, const MapInfo& b)
{
    const QString idA = text(a, kId);
    // An entry with an id never equals one without, even if all their other values agree; the
    // content keys are compared when both lack an id.
    if (idA.isEmpty())
        return text(b, kId).isEmpty() && projectionKey(a) == projectionKey(b);
    return text(b, kId) == idA;
}

QList<ExtensionRecord> previewRecords(const QList<ExtensionRecord>& records)
{
    QList<ExtensionRecord> out;
    for (const ExtensionRecord& r : records)
        if (r.capabilities.contains(ExtensionCapability::Preview))
            out.append(r);
    // Records with equal ordering values keep the order in which they came.
    std::stable_sort(out.begin(), out.end(), [](const ExtensionRecord& a, const ExtensionRecord& b) {
        return a.orderingFor(ExtensionCapability::Preview) < b.orderingFor(ExtensionCapability::Preview);
    });
    return out;
}

// All the library viewers come before the first converter, whatever their orderings; within each
// group the Preview order holds. Preview records of neither kind are left out.
MapInfoList legacyViewerMaps(const QList<ExtensionRecord>& records)
{
    MapInfoList dll;
    MapInfoList convert;
    for (const ExtensionRecord& r : previewRecords(records)) {
        if (isLegacyDllPreview(r))
            dll << legacyViewerMapFromRecord(r);
        else if (isLegacyConvertPreview(r))
            convert << legacyViewerMapFromRecord(r);
    }
    return dll + convert;
}

// Makes one row per Preview record, in Preview order. Records that came from PluginsLocal become
// older rows and take their map from legacyStateMaps where one fits; all others become canonical
// rows, which have no baseline.
QList<InstalledPluginRow> projectRows(const QList<ExtensionRecord>& records, const MapInfoList& legacyStateMaps)
{
    QList<InstalledPluginRow> rows;
    for (const ExtensionRecord& record : previewRecords(records)) {
        InstalledPluginRow row;
        row.id = record.id;
        row.packageRoot = record.state.packageRoot;
        if (fromPluginsLocal(record)) {
            row.legacy = true;
            const auto byId = std::find_if(legacyStateMaps.cbegin(), legacyStateMaps.cend(),
                                           [&record](const MapInfo& m) { return text(m, kId) == record.id; });
            // The position is a fallback for stored maps without an id. A map that has an id at
            // that position belongs to another record, since the search by id has just failed, so
            // it is passed over and the map is made from the record instead.
            const int index = record.legacyOrigin->sourceIndex;
            MapInfo map;
            if (byId != legacyStateMaps.cend())
                map = *byId;
            else if (index >= 0 && index < legacyStateMaps.size() && !legacyStateMaps.at(index).contains(kId))
                map = legacyStateMaps.at(index);
            else
                map = legacyViewerMapFromRecord(record);
            row.map = map;
            // Copied from map, which lacks the projection id that the next line puts into row.map;
            // that marker is for finding the row and stays out of the form to be stored.
            row.baseline = map;
            row.map.insert(kProjectionId, record.id);
            row.type = text(map, kType);
        } else {
            row.legacy = false;
            row.type = kCanonical;
            row.map = canonicalRowMap(record);
        }
        rows.append(row);
    }
    for (InstalledPluginRow& row : rows)
        if (row.legacy && text(row.map, kProjectionId).isEmpty())
            row.map.insert(kProjectionId, row.id);
    return rows;
}

// The steps depend on their order: page rows and retained references are checked against the rows
// already present, deletions go before positions are counted, and sorting comes last. The result
// is a new list; previous is read, not changed.
QList<InstalledPluginRow> rebuildRows(const InstalledRowSources& sources, const QList<InstalledPluginRow>& previous,
                                      const ExtensionSettingsDraft& draft, MapInfoList* legacyMaps)
{
    const QList<ExtensionRecord> none;
    const QList<ExtensionRecord>& records = sources.records ? *sources.records : none;

    MapInfoList stateMaps;
    // Without the service no state maps are collected, and projectRows falls back to maps made
    // from the records themselves.
    if (sources.records && sources.service) {
        for (const ExtensionRecord& record : previewRecords(records)) {
            if (!fromPluginsLocal(record))
                continue;
            // The stored payload is the base, but id, enabled flag, preview state and ordering are
            // then written over it, so the record wins where the two differ.
            MapInfo map = sources.service->legacyPayloadData(record.id).value_or(legacyViewerMapFromRecord(record));
            map.insert(kId, record.id);
            map.insert(QStringLiteral("enabled"), record.state.enabled);
            if (record.state.previewState)
                putPreviewState(map, *record.state.previewState);
            if (record.invocations.contains(ExtensionCapability::Preview))
                map.insert(QStringLiteral("ordering"), record.orderingFor(ExtensionCapability::Preview));
            stateMaps << map;
        }
    }
    // The caller may pass null when it doesn't need the list; without records the list is emptied
    // rather than left as it was.
    if (legacyMaps)
        *legacyMaps = sources.records ? legacyViewerMaps(records) : MapInfoList();
    QList<InstalledPluginRow> rows = sources.records ? projectRows(records, stateMaps) : QList<InstalledPluginRow>();

    // Older plug-ins added on the page and not yet known to the state stay listed.
    QSet<QString> known;
    // Both forms are remembered because a row built from a map without an id bears the record's
    // id, while the same entry added on the page is known by its JSON key. With the id alone it
    // would be listed twice.
    for (const InstalledPluginRow& r : std::as_const(rows)) {
        known.insert(r.id);
        if (r.legacy)
            known.insert(projectionKey(r.map));
    }
    for (const InstalledPluginRow& r : previous) {
        const QString key = projectionKey(r.map);
        if (!r.legacy || known.contains(r.id) || known.contains(key))
            continue;
        rows.append(r);
        // Remembering each row taken over keeps a duplicate within previous from being added as
        // well.
        known.insert(r.id);
        known.insert(key);
    }

    QList<ExtensionRegistryReference> retained;
    if (sources.service)
        retained = sources.service->retainedReferencesWithCapability(ExtensionCapability::Preview);
    // The list handed in by the caller counts only when the service is absent or reports no such
    // references; the two are never mixed.
    if (retained.isEmpty() && sources.retained)
        for (const ExtensionRegistryReference& ref : *sources.retained)
            if (ref.capabilityHints.contains(ExtensionCapability::Preview))
                retained.append(ref);
    // A reference whose package folder already has a row is skipped, and since rows grows inside
    // the loop, two references to one folder give one row. A reference without a folder can't be
    // compared and always gets a row.
    for (const ExtensionRegistryReference& ref : std::as_const(retained)) {
        if (!ref.packageRoot.isEmpty()) {
            const QString root = glim_plugin::normalizePackagePath(ref.packageRoot);
            const bool covered = std::any_of(rows.cbegin(), rows.cend(), [&root](const InstalledPluginRow& r) {
                return !r.packageRoot.isEmpty() && glim_plugin::normalizePackagePath(r.packageRoot) == root;
            });
            if (covered)
                continue;
        }
        rows.append(retainedRow(ref, rows));
    }

    // The test uses the row id, so a retained row with a folder suffix is asked for as
    // "id@folder", not by its plain extension id.
    rows.removeIf([&draft](const InstalledPluginRow& r) { return draft.isPendingDeletion(r.id); });

    for (InstalledPluginRow& row : rows) {
        if (row.legacy) {
            if (const std::optional<QVariantMap> legacy = draft.legacyDraft(row.id)) {
                // The baseline is replaced outright, whereas the draft is merged into the map key
                // by key, so that keys the draft lacks, such as the projection id, survive there.
                row.baseline = *legacy;
                for (auto it = legacy->cbegin(); it != legacy->cend(); ++it)
                    row.map.insert(it.key(), it.value());
            }
        }
        if (const std::optional<ExtensionPreviewState> state = draft.previewState(row.id))
            putPreviewState(row.map, *state);
        draft.overlayPresentation(row.id, ExtensionCapability::Preview, row.map, sources.records, sources.service);
    }

    // Sort values are kept per id: two rows of one id share the later row's value.
    QHash<QString, int> sortValue;
    // A row without a pending ordering sorts by its present position. For A, B, C with C set to 0
    // the values are 0, 1, 0, and the stable sort gives A, C, B: C ties with A and stays behind
    // it.
    for (qsizetype i = 0; i < rows.size(); ++i)
        sortValue.insert(rows.at(i).id,
                         draft.orderingOverride(rows.at(i).id, ExtensionCapability::Preview).value_or(int(i)));
    std::stable_sort(rows.begin(), rows.end(), [&sortValue](const InstalledPluginRow& a, const InstalledPluginRow& b) {
        return sortValue.value(a.id) < sortValue.value(b.id);
    });
    return rows;
}

// The entry list is matched by name without regard to case and updated first; a refusal returns
// before anything has changed. The rows follow only if the caller passes them, and an empty string
// means success.
QString mergeLegacyPluginMap(const MapInfo& added, MapInfoList& legacyMaps, QList<InstalledPluginRow>* rows)
{
    const QString name = text(added, kName);
    const auto existing = std::find_if(legacyMaps.begin(), legacyMaps.end(), [&name](const MapInfo& m) {
        return text(m, kName).compare(name, Qt::CaseInsensitive) == 0;
    });
    MapInfo merged = added;
    if (existing == legacyMaps.end()) {
        legacyMaps.append(added);
    } else {
        // Versions compare number by number, so 1.10 is newer than 1.9. Equal versions are
        // refused, and so are two entries that both lack a readable version.
        const QVersionNumber newer = QVersionNumber::fromString(text(added, QStringLiteral("version")));
        const QVersionNumber older = QVersionNumber::fromString(text(*existing, QStringLiteral("version")));
        if (newer <= older)
            return QStringLiteral("Plugin is already installed.");
        merged = legacyPresentationRecord(*existing, added);
        *existing = merged;
    }
    if (!rows)
        return {};
    const QString mergedId = text(merged, kId);
    const auto row = std::find_if(rows->begin(), rows->end(), [&](const InstalledPluginRow& r) {
        if (!r.legacy)
            return false;
        // Names are compared only if the merged entry has no id; otherwise the row's id or its
        // baseline's id must match.
        if (mergedId.isEmpty())
            return text(r.map, kName).compare(name, Qt::CaseInsensitive) == 0;
        return r.id == mergedId || text(r.baseline, kId) == mergedId;
    });
    if (row == rows->end()) {
        InstalledPluginRow fresh;
        fresh.id = projectionKey(merged);
        fresh.legacy = true;
        fresh.map = merged;
        fresh.baseline = merged;
        fresh.type = text(merged, kType);
        rows->append(fresh);
        return {};
    }
    // Must be taken before the baseline is overwritten: it tells further down whether the row's id
    // was derived from the old content.
    const QString oldKey = projectionKey(row->baseline);
    const QString projection = text(row->map, kProjectionId);
    row->map = merged;
    row->baseline = merged;
    row->type = text(merged, kType);
    // The merged map replaces the row's map entirely, so the marker is carried over; applyRowMap
    // and removeInstalledRow look for it.
    if (!projection.isEmpty())
        row->map.insert(kProjectionId, projection);
    // A JSON key contains the path and arguments, so an id made from it has to follow the new
    // content. An id that came from elsewhere, such as the record's, is kept.
    if (row->id == oldKey)
        row->id = projectionKey(merged);
    return {};
}

// Removes at most one row and at most one entry, and succeeds if either was found. The row is
// looked up first, because its baseline identifies the entry to remove.
bool removeInstalledRow(const MapInfo& map, MapInfoList& legacyMaps, QList<InstalledPluginRow>& rows)
{
    const QString projection = text(map, kProjectionId);
    const QString id = text(map, kId);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const InstalledPluginRow& r) {
        return (!projection.isEmpty() && projection == r.id) || r.map == map || (!id.isEmpty() && id == r.id);
    });
    // The baseline is the stored form, so it still matches the entry list when the displayed map
    // has pending edits; a map without a row has to identify the entry itself.
    const MapInfo reference = row != rows.end() ? row->baseline : map;
    const QString refId = text(reference, kId);
    const QString refKey = projectionKey(reference);
    const auto entry = std::find_if(legacyMaps.begin(), legacyMaps.end(), [&](const MapInfo& m) {
        return refId.isEmpty() ? projectionKey(m) == refKey : text(m, kId) == refId;
    });
    const bool foundRow = row != rows.end();
    const bool foundEntry = entry != legacyMaps.end();
    if (!foundRow && !foundEntry)
        return false;
    if (foundEntry)
        legacyMaps.erase(entry);
    if (foundRow)
        rows.erase(row);
    return true;
}

bool applyRowMap(const MapInfo& map, QList<InstalledPluginRow>& rows)
{
    const QString projection = text(map, kProjectionId);
    const QString id = text(map, kId);
    const QString key = projectionKey(map);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const InstalledPluginRow& r) {
        if (!projection.isEmpty() && projection == r.id)
            return true;
        if (!id.isEmpty() && id == r.id)
            return true;
        // The content key is a last resort for maps with neither id. It includes formats and args,
        // so if those were edited in such a map, no row matches and the result is false.
        return projection.isEmpty() && id.isEmpty() && projectionKey(r.map) == key;
    });
    if (row == rows.end())
        return false;
    row->map = map;
    // For older plug-ins only the two preview settings also reach the baseline; other changed
    // values stay in the displayed map.
    if (row->legacy) {
        row->baseline.insert(QStringLiteral("title_ctrl_visibility"),
                             map.value(QStringLiteral("title_ctrl_visibility")));
        row->baseline.insert(QStringLiteral("window_size"), map.value(QStringLiteral("window_size")));
    }
    return true;
}

QString mapText(const MapInfo& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// Two empty paths count as the same folder here, whereas rebuildRows tests for empty paths before
// it compares.
bool isSamePackageFolder(const QString& a, const QString& b)
{
    return glim_plugin::normalizePackagePath(a) == glim_plugin::normalizePackagePath(b);
}
