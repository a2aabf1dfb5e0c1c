#pragma once
// The Controls page's list: its rows made from the built-in switches, the entries and the action being composed
// (icons of plug-ins read on a worker and kept), which rows a search hides, and which row is current after a
// rebuild or a search. What the current row shows is the page's, through the two callbacks.

#include <QHash>
#include <QIcon>
#include <QModelIndex>
#include <QSet>
#include <QString>

#include <functional>

class ControlActionEditorManager;
class ControlActionEntries;
class ControlActionListModel;
struct ControlActionListItem;
class QLineEdit;
class QListView;
class SettingsPluginPage;

class ControlActionListView {
public:
    // dpr and theme are the page's own, read as they stand.
    ControlActionListView(SettingsPluginPage& page, const ControlActionEntries& entries, QListView* list,
                          QLineEdit* search, const double& dpr, const int& theme);

    void setModel(ControlActionListModel* listModel, ControlActionEditorManager* editorManager);
    // A row became current (previous not known), or none can be.
    void setDetailCallbacks(std::function<void(const QModelIndex&)> showCurrent, std::function<void()> showEmpty);

    // The rows again, keeping the shown editor's action, else the previous row, else the first sensible one.
    void rebuildItems();
    void applySearchFilter(const QString& text);
    QModelIndex currentIndex() const;
    bool isRowHidden(int row) const;
    // What the empty detail says of the list: 0 it has rows, 1 it has none, 2 the search hides them all.
    int emptyState() const;
    // A row by row id or reference id; clears the search first.
    void selectRow(const QString& key);
    // The first row of the key made current.
    void setCurrentKey(const QString& key);
    // The first row of the row id made current without telling the detail.
    void setCurrentRowIdSilently(const QString& rowId);
    void setCurrentSilently(const QModelIndex& index);

private:
    // A plug-in's icon file at the row size: read on a worker on first use (empty until then) and kept.
    QIcon pluginIcon(const QString& path, int side);
    // A program's icon for a row: the kept one, else the row waits for the worker's answer.
    void setProgramIcon(ControlActionListItem& row, const QString& program);

    SettingsPluginPage& m_page;
    const ControlActionEntries& m_entries;
    QListView* m_list;
    QLineEdit* m_search;
    const double& m_dpr;
    const int& m_theme;
    ControlActionListModel* m_listModel = nullptr;
    ControlActionEditorManager* m_editorManager = nullptr;
    std::function<void(const QModelIndex&)> m_showCurrent;
    std::function<void()> m_showEmpty;
    QHash<QString, QIcon> m_pluginIcons; // by size and path; a null icon: the file gave none
    QSet<QString> m_iconReads;
};
