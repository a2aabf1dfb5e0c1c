#pragma once
// The settings folder the plug-in page walks run on: the process-wide settings (Glim's own when the test calls itself
// Glim) with process plug-ins under the install folder: a viewer, a plug-in that is a viewer and a property plug-in
// with a JSON argument, a control plug-in, a custom action, and for each page a reference whose folder is gone (its
// diagnostics name a long path).

#include "plugins/extensionstatekit.h"

#include "plugins/extensionrecord.h"

#include "settings/settingshelper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

namespace pagewalk {

inline const QString kJsonArgument = QStringLiteral(R"({"mode":"full","fields":["size","kind"]})");

inline QJsonObject manifest(const QString& name, const QJsonArray& capabilities, const QJsonObject& invocations,
                            const QString& description)
{
    return QJsonObject{{"name", name},
                       {"version", "1.4.2"},
                       {"author", "Acme Tools"},
                       {"description", description},
                       {"capabilities", capabilities},
                       {"extensions", QJsonArray{"txt", "md", "log"}},
                       {"invocations", invocations}};
}

// Writes the packages and the registry into the main store; the install folder is `root`.
inline void writeFolder(const QString& root)
{
    QDir().mkpath(root);
    auto args = [](const QStringList& list) { return QJsonObject{{"arguments", QJsonArray::fromStringList(list)}}; };
    statekit::writePackage(root + "/acme.viewer", "acme.viewer",
                           manifest("Acme Viewer", {"preview"},
                                    {{"preview", args({"${input_file}", "${output_file}"})}},
                                    "Shows Acme files as pages."));
    statekit::writePackage(
        root + "/acme.both", "acme.both",
        manifest("Acme Inspector", {"preview", "property"},
                 {{"preview", args({"${input_file}", "${output_file}"})},
                  {"property", QJsonObject{{"arguments", QJsonArray{"--json", kJsonArgument, "${input_file}"}},
                                           {"result_schema", 1}}}},
                 "Lists the fields of a file and previews it."));
    statekit::writePackage(root + "/acme.share", "acme.share",
                           manifest("Acme Share", {"control"}, {{"control", args({"--share", "${input_file}"})}},
                                    "Shares the file with the team."));
    const QString gone = root + "/a-plug-in-folder-with-a-rather-long-name-that-is-no-longer-there";
    auto hints = [](ExtensionCapability c) { return QVariantList{int(c)}; };
    const QVariantList registry{
        statekit::canonicalItem("acme.viewer", root + "/acme.viewer", {{"display_name", "Acme Viewer"}}),
        statekit::canonicalItem("acme.both", root + "/acme.both", {{"display_name", "Acme Inspector"}}),
        statekit::canonicalItem("acme.share", root + "/acme.share", {{"display_name", "Acme Share"}}),
        statekit::userControlItem("user.tool", "/usr/bin/env", {"txt"}),
        statekit::canonicalItem(
            "gone.viewer", gone + "/viewer",
            {{"display_name", "Gone Viewer"}, {"capability_hints", hints(ExtensionCapability::Preview)}}),
        statekit::canonicalItem(
            "gone.control", gone + "/control",
            {{"display_name", "Gone Control"}, {"capability_hints", hints(ExtensionCapability::Control)}}),
        statekit::canonicalItem(
            "gone.property", gone + "/property",
            {{"display_name", "Gone Property"}, {"capability_hints", hints(ExtensionCapability::Property)}}),
    };
    SettingsHelper* s = SettingsHelper::instance();
    QSettings* store = s->mainStore();
    store->setValue("Others/version", "4.8.0");
    store->setValue("Plugins/schema", 3);
    store->setValue("Plugins/install_dir", root);
    store->setValue("Plugins/registry", registry);
    store->setValue("Plugins/pending_deletions", QVariantList{});
    store->sync();
}

} // namespace pagewalk
