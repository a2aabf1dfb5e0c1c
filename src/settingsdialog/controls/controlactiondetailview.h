#pragma once
// The Controls page's detail: what the shared detail panel and its footer show for the current row (a built-in
// switch, the action being composed, a plug-in control, a custom action or a retained reference, or the empty
// state), and the custom action's editor put into the panel and taken off it again.

#include <QModelIndex>
#include <QString>

class CapabilityDetailActionsWgt;
class ControlActionEditorManager;
class ControlBuiltinSwitches;
struct ControlActionEntry;
class QStackedWidget;
class QWidget;
class SettingsPluginPage;
class SettingsWndControlsDetail;
class SettingsWndPluginsDetail;

class ControlActionDetailView {
public:
    // theme is the page's own, read as it stands; detailPage is the stack's page that holds the panel.
    ControlActionDetailView(SettingsPluginPage& page, const ControlBuiltinSwitches& switches, QStackedWidget* stack,
                            QWidget* detailPage, const int& theme);

    void setParts(SettingsWndPluginsDetail* detailPanel, CapabilityDetailActionsWgt* footer,
                  ControlActionEditorManager* editorManager);

    // listState as ControlActionListView::emptyState gives it.
    void showEmpty(int listState);
    void showDetailPage();
    void showBuiltin(const QModelIndex& current);
    void showNewAction();
    void showEntry(const ControlActionEntry& entry);
    // The new action's editor in the panel, filled with the program just chosen.
    void showNewEditor(const QString& path);
    // Takes the shown editor off the panel (the panel lets go of it first) and parks it.
    void releaseEditor();

private:
    QWidget* editorHost() const;
    // Puts an action's editor into the panel with the control variables and the format check.
    void attachEditor(SettingsWndControlsDetail* editor);
    void setFooterState(bool checkEnabled, bool checked, const QString& checkName, bool closeVisible, bool closeEnabled,
                        bool closeChecked, bool launch, const QString& removeTip, bool removable);

    SettingsPluginPage& m_page;
    const ControlBuiltinSwitches& m_switches;
    QStackedWidget* m_stack;
    QWidget* m_detailPage;
    const int& m_theme;
    SettingsWndPluginsDetail* m_detailPanel = nullptr;
    CapabilityDetailActionsWgt* m_footer = nullptr;
    ControlActionEditorManager* m_editorManager = nullptr;
};
