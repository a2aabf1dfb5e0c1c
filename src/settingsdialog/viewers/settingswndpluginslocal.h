#pragma once
// The Local tab's detail pane: shows one installed viewer plug-in's record through the capability detail panel,
// with an "Enabled" box and a delete button under it and, for a viewer, the window chrome editor. It edits only its
// own copy of the record and reports each edit by a signal: an older plug-in's whole record, a canonical one's
// overrides; the Viewers page records them in the draft.

#include "settingsdialog/viewers/installedpluginrows.h"

#include "plugins/extensiontypes.h"
#include "plugins/viewerpresentation.h"

#include <QWidget>

namespace Ui {
class SettingsWndPluginsLocal;
}
class CapabilityOverrideDraft;
class ExtensionStateService;
class PreviewChromePolicyWgt;
class QCheckBox;
class SettingsWndPluginsDetail;

class SettingsWndPluginsLocal : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndPluginsLocal(QWidget* parent = nullptr);
    ~SettingsWndPluginsLocal() override;

    void init();
    void setStateService(ExtensionStateService* service) { m_service = service; }
    void setOverrideDraft(CapabilityOverrideDraft* draft) { m_overrides = draft; }
    void updateDPR(double ratio);
    void updateTheme(int theme);

    // restricted: the row is not an older plug-in's.
    void setPluginRecord(const MapInfo& record, bool available, bool restricted);
    void clearDetail();
    void showNoPluginsState();
    // An enabled edit made elsewhere, shown without being reported again.
    void syncEnabledState(const QString& id, bool enabled);

    SettingsWndPluginsDetail* detailPanel() const { return m_detail; }
    const MapInfo& record() const { return m_record; }
    bool isAvailable() const { return m_available; }
    bool isRestricted() const { return m_restricted; }
    QCheckBox* enabledBox() const { return m_enabled; }
    PreviewChromePolicyWgt* policyWidget() const { return m_policy; }
    Ui::SettingsWndPluginsLocal* form() const { return ui; }

    // The command line of a record: the program, then a canonical record's entry, then its arguments.
    static QStringList pluginCommandParts(const MapInfo& record);

signals:
    void sigLegacyDraftChanged(const MapInfo& mi);
    void sigPolicySubmit(const MapInfo& mi);
    void sigEnabledSubmit(const QString& id, bool enabled);
    void sigEnabledChanged(const QString& id, bool enabled);
    void sigCanonicalOverridesSubmitted(const QString& id, ExtensionCapability capability,
                                        const QStringList& extensions, const QStringList& arguments);
    void sigCanonicalExtensionsReset(const QString& id);
    void sigCanonicalArgumentsReset(const QString& id, ExtensionCapability capability);
    void sigDeleteRequested(const MapInfo& mi);
    void sigAddLocalRequested();

private slots:
    void onBtnDisplayDelClicked();

private:
    void buildPanel();
    void refreshDetail();
    void setActionsVisible(bool show);
    void ensurePolicyWidget();
    void detachPolicyWidget();
    void emitLegacyDraft();
    bool isCanonical() const;
    bool isRetained() const;
    QString extensionId() const;
    void onEnabledToggled(bool checked);
    void onFormatsEdited(const QStringList& formats);
    void onArgumentsEdited(const QStringList& arguments);
    // An edit of the formats or the arguments: an older entry keeps it in its record under `legacyKey`, a canonical
    // one submits both lists as its overrides; a retained reference takes none.
    void submitPreviewEdit(const char* legacyKey, const QStringList& edited, const QStringList& formats,
                           const QStringList& arguments);
    void onNoCacheToggled(bool checked);
    void onLegacyExecutableEdited(const QString& path);
    void onChromeEdited(int chrome);
    void onWindowSizeEdited(const preview_window::WindowSizePolicy& size);

    MapInfo m_record;
    bool m_available = true;
    bool m_restricted = false;
    QCheckBox* m_enabled = nullptr;
    SettingsWndPluginsDetail* m_detail = nullptr;
    PreviewChromePolicyWgt* m_policy = nullptr;
    bool m_updating = false;
    double m_dpr = 1.0;
    int m_theme = 0;
    ExtensionStateService* m_service = nullptr;
    CapabilityOverrideDraft* m_overrides = nullptr;
    Ui::SettingsWndPluginsLocal* ui = nullptr;
};
