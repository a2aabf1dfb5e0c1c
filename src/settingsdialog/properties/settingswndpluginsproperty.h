#pragma once
// The Properties page: the property plug-ins whose results the inspector shows, in the order the inspector asks
// them, with the retained references whose plug-in could not be loaded. The user searches, switches, edits formats
// and arguments, reorders, adds and deletes; every change is a pending edit of the draft, written when the dialog
// commits it.

#include "settingsdialog/extensions/settingspluginpage.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class CapabilityDetailActionsWgt;
class CapabilityItemDelegate;
class PropertyListModel;
class SettingsWndPluginsDetail;
class Ui_SettingsWndPluginsProperty;

// One listed plug-in as the page sees it, pending edits included.
struct PropertyEntry {
    int kind = 0; // 0 installed plug-in, 1 retained reference
    QString id;   // compared exactly
    bool enabled = true;
    bool retained = false;
    int ordering = 0;
    QStringList diagnostics;
    QStringList extensions;
    QStringList arguments; // of the Property invocation, without its entry script
    QVariantMap stateData; // "enabled"
    QVariantMap detailData;

    bool isInstalled() const { return kind == 0 && !retained; }
};

class SettingsWndPluginsProperty : public SettingsPluginPage {
    Q_OBJECT
public:
    explicit SettingsWndPluginsProperty(QWidget* parent = nullptr);
    ~SettingsWndPluginsProperty() override;

    void init(double dpr) override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;
    // The dialog's save without a coordinator: the page's own write, then its draft is cleared.
    void saveSettings() override;

    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references) override;
    // The state service's current records again, the draft kept.
    void reloadFromService();
    void refreshCandidates() override { reloadFromService(); }
    // Clears the search and makes the row of that id current.
    void selectProperty(const QString& id);
    void locateProperty(const QString& id) { selectProperty(id); }
    void focusIssue(const SettingsValidationIssue& issue) override;
    bool validate(SettingsValidationIssue* issue) override;

    void applyEnabled(const QString& id, bool enabled) override;
    void applyExtensionsOverride(const QString& id, const QStringList& extensions) override;
    void applyExtensionsReset(const QString& id) override;
    void applyArgumentsReset(const QString& id);
    void applyReferenceDeleted(const QString& id) override;

    bool importFile(const QString& path) override { return addFromPath(path); }
    // A "plugin.json" or, through the coordinator, a ZIP package; false when refused.
    bool addFromPath(const QString& path);
    bool importManifest(const QString& path);

    const QList<PropertyEntry>& entries() const { return m_entries; }
    QString displayName(const QString& id) const;
    PropertyListModel* model() const { return m_model; }
    SettingsWndPluginsDetail* detail() const { return m_detail; }
    CapabilityDetailActionsWgt* footer() const { return m_footer; }
    Ui_SettingsWndPluginsProperty* form() const { return ui; }

signals:
    void sigArgumentsOverrideChanged(const QString& id, const QStringList& arguments);
    void sigArgumentsOverrideReset(const QString& id);

protected:
    void showPrepared(const QString& id) override;
    QString importInstallDir() const override { return installRoot(); }

private:
    void reloadProperties(bool keepDraft);
    QList<PropertyEntry> installedEntries() const;
    void rebuildItems();
    void filterProperties(const QString& text);
    void showEmptyDetail();
    void showPropertyDetail(const QModelIndex& current);
    void refreshCurrentDetail();
    // Changes the id's installed entry, then shows it in its row and the detail.
    void changeInstalledEntry(const QString& id, const std::function<void(PropertyEntry&)>& change);
    void selectPropertyAfterRemoval(int row);
    QString currentId() const;
    bool isRowHidden(int row) const;

    void onEnabledToggled(bool checked);
    // Puts the switch into the draft and onto the id's installed entry and its row; the value in effect.
    bool recordEnabled(const QString& id, bool enabled);
    void stageOverrides(const QString& id, const QStringList& extensions, const QStringList& arguments);
    void onPropertiesReordered(int fromIndex, int toIndex);
    void onAddClicked();
    void onDeleteClicked();
    void browseOnline();
    QString installRoot() const;

    Ui_SettingsWndPluginsProperty* ui;
    QList<PropertyEntry> m_entries;
    PropertyListModel* m_model = nullptr;
    CapabilityItemDelegate* m_delegate = nullptr;
    SettingsWndPluginsDetail* m_detail = nullptr;
    CapabilityDetailActionsWgt* m_footer = nullptr;
    QList<ExtensionRecord> m_stagedRecords; // the records shown after the candidates changed
};
