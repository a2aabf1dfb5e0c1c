#pragma once
// Takes a package into the Viewers page's rows: a file read for import routed by kind, an older plug-in's
// manifest added or upgraded in place, and a prepared package shown as a row. Nothing here touches the settings
// files or a plug-in folder: additions are pending edits until the dialog commits.

#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/extensionrecord.h"
#include "plugins/pluginpackagedeployer.h"

#include <QObject>

#include <optional>

class SettingsWndPlugins;
struct PluginFileProbe;
struct SettingsPluginImportOutcome;

class ViewersPackageImport : public QObject {
    Q_OBJECT
public:
    explicit ViewersPackageImport(SettingsWndPlugins& page);

    void probed(const PluginFileProbe& probe);
    void prepared(const SettingsPluginImportOutcome& outcome);
    bool importLegacyManifest(const plugin_install::JsonParseRet& manifest);
    bool addLegacyManifest(const plugin_install::JsonParseRet& manifest);
    bool addLegacyPackage(glim_plugin::PreparedPackage package);
    void onPackagePrepared(const glim_plugin::PreparedPackage& package, const std::optional<ExtensionRecord>& record);

private:
    SettingsWndPlugins& m_page;
};
