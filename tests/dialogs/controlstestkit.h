/*
 * Builds a control plug-in registry in a temporary settings file, loads it through
 * ExtensionStateService and reads a page's list back as text. The item functions produce registry
 * entries and writeControlPackage puts a package on disk; Registry combines them, stores the list
 * and then refreshes the service, from which records and retained references can be taken. The
 * remaining helpers work on a SettingsWndPluginsControl and go between row ids and row numbers,
 * using its list model and its list view.
 */
#pragma once
// Fixtures of the Controls page tests: a registry of control plug-ins in a private settings file behind a real state
// service (a plug-in package with a manifest, a stored custom action, an older control action and a reference whose
// package is gone), and the page's rows as text.

#include "controlsformwalk.h"

#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"

#include "plugins/extensionstateservice.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace controlstest {

// Builds a complete registry entry that needs no package on disk, since the executable, arguments
// and extensions are stored in the entry itself. The ordering map is keyed by the same number that
// capability_hints lists, so the two have to change together; order 1 is stored as {"2": 1}.
inline QVariantMap userControlItem(const QString& id, const QString& exe, const QStringList& extensions, int order,
                                   const QString& displayName = {})
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"display_name", displayName},
            {"capability_ordering", QVariantMap{{"2", order}}},
            {"user_control_action", QVariantMap{{"executable", exe},
                                                {"arguments", QStringList{"--open", "${input_file}"}},
                                                {"extensions", extensions}}},
            {"capability_hints", QVariantList{2}}};
}

// A folder with a "plugin.json" of one Control capability run through an interpreter with an entry script.
inline QString writeControlPackage(const QString& folder, const QString& id)
{
    // Creating bin also creates the package folder and its missing parents, so the manifest below
    // can be written without another mkpath.
    QDir(folder).mkpath(QStringLiteral("bin"));
    QFile script(QDir(folder).filePath(QStringLiteral("bin/main.py")));
    if (script.open(QIODevice::WriteOnly))
        script.write("print('x')\n");
    QFile m(QDir(folder).filePath(QStringLiteral("plugin.json")));
    // An empty string means that the manifest could not be opened; otherwise the folder comes back
    // unchanged, ready to serve as package root.
    if (!m.open(QIODevice::WriteOnly))
        return {};
    // The entry is relative to the package folder and has to name the script written above.
    m.write(QJsonDocument(QJsonObject{{"schema_version", 1},
                                      {"id", id},
                                      {"name", QStringLiteral("Acme Share")},
                                      {"version", QStringLiteral("2.1.0")},
                                      {"author", QStringLiteral("Acme")},
                                      {"description", QStringLiteral("Shares the file.")},
                                      {"backend", "process"},
                                      {"capabilities", QJsonArray{"control"}},
                                      {"extensions", QJsonArray{"txt", "md"}},
                                      {"command", "/usr/bin/python3"},
                                      {"entry", "bin/main.py"},
                                      {"arguments", QJsonArray{"--share", "${input_file}"}}})
                .toJson());
    return folder;
}

// Stores only where the manifest is, as a root and a path relative to it. Nothing here checks that
// the root exists, which lets Registry refer to a folder that was never written.
inline QVariantMap packageItem(const QString& id, const QString& root, int order = 0)
{
    return {{"schema_version", 2},
            {"capability_ordering", QVariantMap{{"2", order}}},
            {"execution_contract", "canonical_v1"},
            {"id", id},
            {"manifest_reference", QVariantMap{{"package_root", root}, {"manifest_relative_path", "plugin.json"}}},
            {"capability_hints", QVariantList{2}}};
}

// The registry every page test starts from: a plug-in package, a stored custom action, an older control action
// and a reference whose package folder is gone.
struct Registry {
    // The member order matters: store takes its path from dir, and destruction runs backwards, so
    // the service goes first, then the settings object, then the folder with the file.
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("main.ini")), QSettings::IniFormat};
    std::unique_ptr<ExtensionStateService> service;
    QString packageRoot;

    // Entries in extra follow the four fixed ones, whose orders are 0, 1, 2 and, for gone.plugin,
    // the default 0 again.
    explicit Registry(QVariantList extra = {})
    {
        // The package has to be on disk before the service refreshes below, because its registry
        // entry holds no manifest data.
        packageRoot = writeControlPackage(dir.filePath(QStringLiteral("plugins/acme.share")), "acme.share");
        QVariantList items{
            packageItem(QStringLiteral("acme.share"), packageRoot),
            userControlItem(QStringLiteral("user.control.stored"), QStringLiteral("/opt/tools/viewlog.sh"),
                            {QStringLiteral("rtfd")}, 1),
            QVariantMap{{"schema_version", 2},
                        {"execution_contract", "legacy"},
                        {"id", "legacy.control.old"},
                        {"capability_ordering", QVariantMap{{"2", 2}}},
                        {"legacy_payload", QVariantMap{{"source", "controls_actions"},
                                                       {"source_index", 0},
                                                       {"data", QVariantMap{{"name", "Old Action"},
                                                                            {"path", "/opt/tools/old.exe"},
                                                                            {"arguments", QStringList{"${input_file}"}},
                                                                            {"extensions", QStringList{"txt"}}}}}}},
            packageItem(QStringLiteral("gone.plugin"), dir.filePath(QStringLiteral("plugins/gone"))),
        };
        // Appends the entries one by one, not as a single nested list.
        items += extra;
        store.setValue(QStringLiteral("Plugins/registry"), items);
        // The service is built only after the registry is stored, so the first refresh already
        // covers the extra entries.
        service = std::make_unique<ExtensionStateService>(&store, ExtensionServiceContext{}, 0);
        service->refresh();
    }
    // Points into the service's snapshot result and is valid only as long as that result lives, so
    // ask again after a refresh.
    const QList<ExtensionRecord>* records() const { return &service->snapshotResult()->records; }
    const QList<ExtensionRegistryReference>* retained() const { return service->retainedReferences(); }
};

// Gives null if the page has no list view of this name; the helpers below use the result without
// checking it.
inline QListView* listOf(SettingsWndPluginsControl* page)
{
    return page->findChild<QListView*>(QStringLiteral("listView_actions"));
}

// "rowId title [off] [hidden]" per row.
inline QStringList rowsOf(SettingsWndPluginsControl* page)
{
    QStringList out;
    QListView* view = listOf(page);
    const QList<ControlActionListItem>& items = page->listModel()->items();
    // Disabled and hidden rows are listed too, with a suffix. A row with id "a" and title "B" that
    // is both reads "a B off hidden".
    for (int i = 0; i < items.size(); ++i) {
        QString line = items.at(i).rowId + QLatin1Char(' ') + items.at(i).title;
        if (!items.at(i).enabled)
            line += QStringLiteral(" off");
        // The model's row number is used directly on the view, so this holds only while the view
        // shows that model without a sorting or filtering proxy in between.
        if (view->isRowHidden(i))
            line += QStringLiteral(" hidden");
        out << line;
    }
    return out;
}

// Returns the first match, or -1 for an unknown id. Hidden rows count, so the number is the
// model's row and not the position seen on screen.
inline int rowOf(SettingsWndPluginsControl* page, const QString& rowId)
{
    const QList<ControlActionListItem>& items = page->listModel()->items();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).rowId == rowId)
            return i;
    return -1;
}

inline QString currentRowId(SettingsWndPluginsControl* page)
{
    // Relies on the model giving the row id under Qt::UserRole. Without a current row the index is
    // invalid and the result is an empty string.
    return listOf(page)->currentIndex().data(Qt::UserRole).toString();
}

inline void select(SettingsWndPluginsControl* page, const QString& rowId)
{
    // Sets the view's current index, so the selection model's signals reach the page as they do
    // when a user changes the row. The id has to exist, because rowOf's -1 would be passed on as a
    // row.
    listOf(page)->setCurrentIndex(page->listModel()->index(rowOf(page, rowId)));
}

} // namespace controlstest
