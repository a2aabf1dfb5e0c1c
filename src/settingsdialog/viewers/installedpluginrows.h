#pragma once
// The rows of the Viewers page's Local list: one per installed viewer plug-in, merged from the resolved records,
// the registry references that could not be resolved (retained), and the dialog's pending edits. A row carries the
// presentation map that the table paints, the search reads and the detail pane edits; older plug-ins also carry the
// list entry in its stored form. Nothing here touches the settings.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class ExtensionSettingsDraft;
class ExtensionStateService;

using MapInfo = QVariantMap;
using MapInfoList = QList<QMap<QString, QVariant>>;

struct InstalledPluginRow {
    QString id;          // extension id, or for an older entry without one its projection key
    QString packageRoot; // canonical and retained rows
    bool legacy = true;
    bool retained = false;
    QString type; // "canonical", "dll" or "convert"
    MapInfo map;
    MapInfo baseline; // older plug-ins: the entry as it is to be stored
};

namespace glim_settings_plugin::installed_rows {
// Map keys shared by the page, its table and its panes.
inline const QString kProjectionId = QStringLiteral("_glim_projection_id");
inline const QString kRetained = QStringLiteral("retained_diagnostic");
inline const QString kCanonical = QStringLiteral("canonical");
// Why a plug-in that installed can't run on this system; absent when it can.
inline const QString kCannotRun = QStringLiteral("cannot_run_reason");
// "dll" on a canonical row whose plug-in is a library: it is loaded, not run, so it takes no arguments.
inline const QString kBackend = QStringLiteral("backend");
} // namespace glim_settings_plugin::installed_rows

// The extension id, or for a map without one the compact JSON of its type, name, entry, path, formats and args.
QString projectionKey(const MapInfo& map);
MapInfo canonicalRowMap(const ExtensionRecord& record);
// Retained rows and rows that can't run here never; canonical rows otherwise; an older entry when its program file
// exists.
bool isRowAvailable(const MapInfo& map);
// The same, with the existence of an older entry's program asked of programExists (the page answers from what a
// worker found, so a rebuild never stats a possibly dead mount).
bool isRowAvailable(const MapInfo& map, const std::function<bool(const QString& file)>& programExists);
// The program file an older entry runs; empty for canonical and retained rows and for an entry without a file.
QString legacyProgramFile(const MapInfo& map);
// Same plug-in: equal extension ids, or, both without one, equal projection keys.
bool isSamePlugin(const MapInfo& a, const MapInfo& b);
// A row map's value as text.
QString mapText(const MapInfo& map, const char* key);
// The same package folder, however each is written.
bool isSamePackageFolder(const QString& a, const QString& b);

// The records declaring Preview, disabled ones included, by their Preview ordering (stable).
QList<ExtensionRecord> previewRecords(const QList<ExtensionRecord>& records);
// The older library viewers, then the older converters, as their list entries.
MapInfoList legacyViewerMaps(const QList<ExtensionRecord>& records);
QList<InstalledPluginRow> projectRows(const QList<ExtensionRecord>& records, const MapInfoList& legacyStateMaps);

// What a reload reads; any of it may be missing.
struct InstalledRowSources {
    const QList<ExtensionRecord>* records = nullptr;
    ExtensionStateService* service = nullptr;
    const QList<ExtensionRegistryReference>* retained = nullptr;
};

// The whole reload: projected rows, the page's uncommitted older rows kept, retained references added, rows pending
// deletion dropped, pending edits laid over, sorted by pending orderings. legacyMaps becomes the older entries of
// the records.
QList<InstalledPluginRow> rebuildRows(const InstalledRowSources& sources, const QList<InstalledPluginRow>& previous,
                                      const ExtensionSettingsDraft& draft, MapInfoList* legacyMaps);
// Adds an older entry, or replaces one of the same name with a newer version keeping the user's settings; the
// error text when refused ("Plugin is already installed.").
QString mergeLegacyPluginMap(const MapInfo& added, MapInfoList& legacyMaps, QList<InstalledPluginRow>* rows);
bool removeInstalledRow(const MapInfo& map, MapInfoList& legacyMaps, QList<InstalledPluginRow>& rows);
// Writes a map handed back by the detail pane into its row; false when no row has it.
bool applyRowMap(const MapInfo& map, QList<InstalledPluginRow>& rows);
