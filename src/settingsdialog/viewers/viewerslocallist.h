#pragma once
// The Viewers page's Local list: the installed rows (from the service's snapshot, the unresolved references and
// the dialog's additions), the one-column table over them, its search filter, the selection that feeds the detail
// pane, reordering by dragging the row header, and the lookups by id and name.

#include "settingsdialog/viewers/installedpluginrows.h"

#include "plugins/extensionrecord.h"

#include <QList>
#include <QObject>

namespace Ui {
class SettingsWndPlugins;
}
class ExtensionStateService;
class QStandardItemModel;
class SettingsWndPlugins;
class ViewersProgramChecks;

class ViewersLocalList : public QObject {
    Q_OBJECT
public:
    ViewersLocalList(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui);

    QStandardItemModel* model() const { return m_model; }
    QList<InstalledPluginRow>& rows() { return m_rows; }
    const QList<InstalledPluginRow>& rows() const { return m_rows; }
    MapInfoList& legacyMaps() { return m_legacyMaps; }
    const MapInfoList& legacyMaps() const { return m_legacyMaps; }
    // The records the rows come from; null until bound to records or a service.
    const QList<ExtensionRecord>* snapshot() const { return m_snapshotBound ? &m_snapshot : nullptr; }
    bool isSnapshotBound() const { return m_snapshotBound; }
    // Copies the service's current snapshot (else the given records); unbound when neither is given.
    void bindSnapshot(const QList<ExtensionRecord>* records, ExtensionStateService* service);
    // Copies the service's current snapshot; without one the rows stay on the last.
    void takeSnapshot(ExtensionStateService* service);

    void initTable();
    // Rebuilds the rows from the snapshot, the references and the draft.
    void rebuildRows();
    void rebuildTable();
    // Hides the rows whose name, id and formats all lack the (trimmed) search text.
    void filterRows(const QString& needle);
    void syncDetailWithSelection();
    void showNoSelection();
    void selectFirstRow();
    void selectNearestVisibleRow(int from);
    void selectPlugin(const QString& id, const QString& name);
    void locatePlugin(const QString& name);
    QString pluginDisplayName(const QString& id) const;
    // Availability as the table and the pane show it: an older entry's program is looked up on a worker, assumed
    // there until the answer, and the rows are brought up to date when it comes.
    bool rowAvailable(const MapInfo& map);

private:
    void onRowMoved();
    void applyProgramChecks();

    SettingsWndPlugins& m_page;
    Ui::SettingsWndPlugins* ui;
    QStandardItemModel* m_model = nullptr;
    ViewersProgramChecks* m_programChecks = nullptr;
    // The service's current snapshot, copied at each binding and reload.
    QList<ExtensionRecord> m_snapshot;
    bool m_snapshotBound = false;
    QList<InstalledPluginRow> m_rows;
    MapInfoList m_legacyMaps;
};
