#pragma once
// The import route of the plug-in pages: where an added file goes (a ZIP to the archive import, a manifest to the
// page it belongs to), and a "plugin.json" imported as a prepared candidate, read, checked and copied on a worker
// with one import at a time per page.

#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionrecord.h"
#include "plugins/pluginpackagedeployer.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ExtensionStateService;
class PluginImportRunner;
class PreparedPackageCandidates;
class QSettings;
struct PluginFileProbe;

class ExtensionImportRoute : public QObject {
    Q_OBJECT
public:
    // store: the settings store the package journal is written in, asked for at each import.
    ExtensionImportRoute(PreparedPackageCandidates& candidates, std::function<QSettings*()> store,
                         QObject* parent = nullptr);

    void setService(ExtensionStateService* service) { m_service = service; }

    // Empty: the page imports the file itself; a value: the answer of the route it went to.
    std::optional<bool> prepareImport(const PluginFileProbe& probe, PluginSettingsPage page);
    bool importPlugin(const QString& manifestPath, PluginSettingsPage page);
    bool importProbed(const PluginFileProbe& probe, PluginSettingsPage page, const std::function<void(bool)>& done);
    bool isImporting(PluginSettingsPage page) const;

    // The page of a plug-in: the given one when the set declares its capability, else the first page declared.
    static PluginSettingsPage pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                  PluginSettingsPage page);
    static ExtensionCapability capabilityOf(PluginSettingsPage page);

signals:
    void sigImportMessage(const QString& text, ushort durationMs);
    void sigImportRequested(const QString& path, PluginSettingsPage page, bool& accepted);
    void sigArchiveImportRequested(const QString& path, PluginSettingsPage source, bool& accepted);
    // A candidate was prepared for the page; it is to be adopted before the import's answer goes out.
    void sigPackagePrepared(const glim_plugin::PreparedPackage& package, PluginSettingsPage page,
                            const std::optional<ExtensionRecord>& manifest);
    void sigImportFinished(PluginSettingsPage page, bool ok);

private:
    PluginImportRunner* importRunner(PluginSettingsPage page);

    PreparedPackageCandidates& m_candidates;
    std::function<QSettings*()> m_store;
    ExtensionStateService* m_service = nullptr;
    PluginImportRunner* m_importRunners[3] = {nullptr, nullptr, nullptr};
};
