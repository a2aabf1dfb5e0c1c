#pragma once
// The Viewers page's Available tab: the built-in catalog in a list with install states against the installed rows,
// its filter, and the selected entry's detail pane.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVersionNumber>

namespace Ui {
class SettingsWndPlugins;
}
class QStandardItemModel;
class SettingsWndPlugins;
class SettingsWndPluginsAvailable;

class ViewersCatalogList : public QObject {
    Q_OBJECT
public:
    ViewersCatalogList(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui);

    QStandardItemModel* model() const { return m_model; }
    SettingsWndPluginsAvailable* panel() const { return m_panel; }
    // The catalog's version of each entry, by lower-case name.
    const QMap<QString, QVersionNumber>& versions() const { return m_versions; }

    // Makes the detail pane and fills the list; once, at the tab's first showing.
    void init();
    // Appends the built-in catalog's entries to the list.
    void load();
    void loadVersions();
    void updateStates();
    void filter(const QString& text);
    void showDetail();
    // After a change of the installed rows: the states and the detail again, once the tab is made.
    void refresh();

private:
    SettingsWndPlugins& m_page;
    Ui::SettingsWndPlugins* ui;
    QStandardItemModel* m_model = nullptr;
    SettingsWndPluginsAvailable* m_panel = nullptr;
    QMap<QString, QVersionNumber> m_versions;
};
