#pragma once
// Fixtures of the Properties page tests: a settings folder of the process-wide settings object with property
// plug-in packages under its install folder, the extension state service resolved over it, and a page set up on it.

#include "plugins/extensionstatekit.h"

#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "ui_settingswndpluginsproperty.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace propkit {

// A process plug-in with only the Property capability.
struct Package {
    explicit Package(const QString& name) : id(name) {}
    QString id;
    QStringList extensions{"pqr"};
    QStringList arguments{"--json", "${input_file}"};
    QString entry; // a script in the package, started by the command
    int ordering = 0;
    bool enabled = true;
    bool missing = false; // registered, but its folder is not there: a retained reference
    bool outside = false; // in a folder beside the install folder: retained too, and never a managed folder
};

inline QJsonObject propertyManifest(const Package& p)
{
    QJsonObject invocation{{"arguments", QJsonArray::fromStringList(p.arguments)}, {"result_schema", 1}};
    if (!p.entry.isEmpty())
        invocation.insert("entry", p.entry);
    return QJsonObject{{"capabilities", QJsonArray{"property"}},
                       {"extensions", QJsonArray::fromStringList(p.extensions)},
                       {"invocations", QJsonObject{{"property", invocation}}}};
}

// The process-wide settings object over a folder of its own, holding the packages' registry.
struct Folder {
    QTemporaryDir dir;
    QString installRoot = dir.filePath("plugins");
    QSettings* settings = nullptr;
    std::unique_ptr<ExtensionStateService> service;

    explicit Folder(const QList<Package>& packages)
    {
        SettingsHelper* helper = SettingsHelper::init(false, 0);
        helper->loadStoresFrom(dir.filePath("user.ini"), {MainStoreChoice::Kind::Ini, dir.filePath("config.ini")});
        settings = helper->mainStore();
        QDir().mkpath(installRoot);
        QVariantList registry;
        for (const Package& p : packages) {
            const QString root = (p.outside ? dir.filePath("outside") : installRoot) + "/" + p.id;
            if (!p.missing) {
                statekit::writePackage(root, p.id, propertyManifest(p));
                if (!p.entry.isEmpty())
                    statekit::writeFile(root + "/" + p.entry, "print('x')\n");
            }
            registry << statekit::canonicalItem(
                p.id, root,
                {{"enabled", p.enabled},
                 {"capability_ordering",
                  QVariantMap{{QString::number(int(ExtensionCapability::Property)), p.ordering}}},
                 {"display_name", p.id + " name"},
                 {"capability_hints", QVariantList{int(ExtensionCapability::Property)}},
                 {"diagnostics",
                  p.missing ? QStringList{"Package folder is missing.", "second line"} : QStringList{}}});
        }
        settings->setValue("Others/version", "4.8.0");
        settings->setValue("Plugins/schema", 3);
        settings->setValue("Plugins/install_dir", " " + installRoot);
        settings->setValue("Plugins/registry", registry);
        settings->setValue("Plugins/pending_deletions", QVariantList{});
        settings->sync();
        service = std::make_unique<ExtensionStateService>(settings, context(), 0);
        service->reload(context());
    }
    ExtensionServiceContext context() const
    {
        ExtensionServiceContext c;
        c.environment = QProcessEnvironment::systemEnvironment();
        c.installRoot = installRoot;
        return c;
    }
    const QList<ExtensionRecord>* records() const { return &service->snapshotResult()->records; }
    const QList<ExtensionRegistryReference>* retained() const { return service->retainedReferences(); }
};

// The row keys of the list, "|" between them, hidden rows left out.
inline QString visibleKeys(const SettingsWndPluginsProperty& page)
{
    QStringList keys;
    const QListView* list = page.form()->listView_properties;
    for (int row = 0; row < page.model()->rowCount(); ++row)
        if (!list->isRowHidden(row))
            keys << page.model()->index(row).data(CapabilityItemRole::ReferenceIdRole).toString();
    return keys.join('|');
}

inline QString currentKey(const SettingsWndPluginsProperty& page)
{
    return page.form()->listView_properties->currentIndex().data(CapabilityItemRole::ReferenceIdRole).toString();
}

inline void select(SettingsWndPluginsProperty& page, const QString& id)
{
    page.selectProperty(id);
}

} // namespace propkit
