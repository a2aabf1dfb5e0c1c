#pragma once
// The editors of the Controls page's custom actions: one per action and one for the action being composed, parked
// in a hidden holder until the page places one into its detail panel. A composed action with a program and formats
// becomes a custom action with a fresh "user.control." id. Also keeps the three built-in switches for the page.

#include "settingsdialog/controls/controlactionentry.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/settingsvalidationissue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringView>

class ExtensionSettingsDraft;
class QCompleter;
class QWidget;

class ControlActionEditorManager : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString id;
        UserControlAction action;
        QPointer<SettingsWndControlsDetail> editor;
    };

    explicit ControlActionEditorManager(QObject* parent = nullptr);
    ~ControlActionEditorManager() override;

    void init(double ratio);
    void updateDPR(double ratio);
    void updateTheme(int theme);

    bool openWithDefaultEnabled() const { return m_openWithDefault; }
    bool revealInExplorerEnabled() const { return m_revealInExplorer; }
    bool sameTypeNavigationEnabled() const { return m_sameTypeNavigation; }
    void setOpenWithDefaultEnabled(bool on) { m_openWithDefault = on; }
    void setRevealInExplorerEnabled(bool on) { m_revealInExplorer = on; }
    void setSameTypeNavigationEnabled(bool on) { m_sameTypeNavigation = on; }

    void setDraft(ExtensionSettingsDraft* draft) { m_draft = draft; }
    // Replaces every editor; no signal.
    void setActions(const QList<ControlActionPair>& actions);
    QList<ControlActionPair> actions() const;

    SettingsWndControlsDetail* showEditor(QStringView id, QWidget* container);
    SettingsWndControlsDetail* showNewEditor(QWidget* container);
    void hideEditor();
    // Empty while nothing or the composing editor is shown.
    QString currentActionId() const;
    bool removeAction(QStringView id);
    bool validate(SettingsValidationIssue* issue);

    const QList<Entry>& entries() const { return m_entries; }
    SettingsWndControlsDetail* newEditor() const { return m_newEditor; }
    SettingsWndControlsDetail* shownEditor() const { return m_shownEditor; }
    QWidget* parkingWidget() const { return m_parking; }
    QCompleter* argumentsCompleter() const { return m_argumentsCompleter; }

signals:
    void sigActionsChanged();

private:
    SettingsWndControlsDetail* createEditor(const UserControlAction& action);
    // The editors still there: the actions' in their order, then the composing one.
    QList<SettingsWndControlsDetail*> liveEditors() const;
    void ensureNewEditor();
    void clearEditors();
    void onEditorDataChanged(SettingsWndControlsDetail* editor);
    void onEditorRemoveRequested(SettingsWndControlsDetail* editor);
    void bindFormats(SettingsWndControlsDetail* editor, const QString& id);

    bool m_openWithDefault = true;
    bool m_revealInExplorer = true;
    bool m_sameTypeNavigation = false;
    QCompleter* m_argumentsCompleter = nullptr;
    double m_ratio = 1.0;
    int m_theme = 0;
    QPointer<QWidget> m_parking;
    QList<Entry> m_entries;
    QPointer<SettingsWndControlsDetail> m_newEditor;
    QPointer<SettingsWndControlsDetail> m_shownEditor;
    ExtensionSettingsDraft* m_draft = nullptr;
};
