#pragma once
// The plug-in side of the settings dialog: binds the three plug-in pages to one shared draft and routes each page's
// edits to the others. The candidates, their manifest loads, the check before a commit, the commit and the import
// route are objects of their own that it owns, behind the one interface the pages and the dialog use.

#include "settingsdialog/extensions/extensiondraftcheck.h"
#include "settingsdialog/extensions/extensiondraftcommit.h"
#include "settingsdialog/extensions/extensionimportroute.h"
#include "settingsdialog/extensions/extensionmanifestloader.h"
#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/extensions/preparedpackagecandidates.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionrecord.h"
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class ExtensionStateService;
class QSettings;
struct PluginFileProbe;
class SettingsPluginPage;
class SettingsWndPlugins;
class SettingsWndPluginsControl;
class SettingsWndPluginsProperty;
struct ExtensionRegistryReference;

class SettingsExtensionCoordinator : public QObject {
    Q_OBJECT
public:
    explicit SettingsExtensionCoordinator(QObject* parent = nullptr);
    ~SettingsExtensionCoordinator() override;

    // Keeps the three pointers (not owned), opens the service's staging and hands them to the bound pages, each
    // followed by a replay of the draft.
    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references);
    ExtensionStateService* stateService() const { return m_service; }
    const QList<ExtensionRecord>* records() const { return m_records; }
    const QList<ExtensionRegistryReference>* references() const { return m_references; }

    bool isInstallBusy() const;
    // A page's file import (or one of this coordinator's) is still being read or copied on a worker, or manifests
    // are being loaded for the check.
    bool isImportBusy() const;
    // The check before a commit and the commit read no manifest on this thread: those they need that are not kept
    // (a stored plug-in the draft switches on, a candidate adopted without its manifest) are loaded on a worker.
    // True when everything is there; false while loads run (sigManifestsLoading(false) follows).
    bool prepareCheck();
    bool isLoadingManifests() const { return m_manifestLoader.isLoading(); }
    // What the workers read manifests with (loadReferencedManifest unless set; tests hold it). Called on a worker.
    static void setManifestReader(std::function<std::optional<ExtensionRecord>(const ExtensionRegistryReference&)> r);
    void cancelInstallTasks();
    // Rolls the staging back and hands every folder this dialog deployed to the package cleaner; false at the first
    // refusal (the candidates stay for another try).
    bool cancelPreparedPackages(QString* error = nullptr);
    // What the user is told while plug-in package writes are refused (an unfinished package change the start could
    // not complete); empty while they are allowed.
    QString packageWritesBlockedReason() const;
    QList<glim_plugin::PackagePath> cancelledPackagePaths() const { return m_candidates.cancelledPaths(); }
    // Stages every candidate in the state service; false with the error at the first refusal.
    bool stageCandidates(QString* error = nullptr);
    // Every check before a commit, in order: the pages, the custom actions, typed formats, overrides, viewer names.
    bool checkConflicts(SettingsValidationIssue* issue);
    bool commit();
    bool hasPageChanges() const;
    bool needsRuntimeReload() const { return m_commit.needsRuntimeReload(); }
    // Puts the staging back to its state before the commit and stages the candidates again.
    void restoreSession();
    // Why the last commit failed (empty after a success), for the dialog to show.
    QString lastCommitError() const { return m_commit.lastError(); }
    QString lastCommitStage() const { return m_commit.lastStage(); }

    ExtensionSettingsDraft& draft() { return m_draft; }

    // Prepared package candidates, in import order.
    const QList<glim_plugin::PreparedPackage>& candidates() const { return m_candidates.list(); }
    // Adds a candidate last, replacing every candidate of the same id (letter case ignored) or the same package
    // path; a replaced candidate's folder that this dialog deployed elsewhere goes to the package cleaner. Undoes a
    // pending deletion of the id and of the package folder, and has the pages refresh their lists.
    // manifest: the package's record when the caller has it (else a worker loads it).
    void adoptPreparedPackage(const glim_plugin::PreparedPackage& package,
                              const std::optional<ExtensionRecord>& manifest = std::nullopt);
    // The manifest record of the candidate of that id: the one it was adopted with, else the one a worker loaded
    // (empty until then, and when it did not load). Reads no file.
    std::optional<ExtensionRecord> preparedManifest(const QString& id) const;
    // What describes the id for validation: a candidate's manifest, else the current record.
    std::optional<ExtensionRecord> recordFor(const QString& id) const;

    // Where an added file goes, from what a worker read of it (probePluginFile). Empty: the page imports it itself;
    // a value: it went to another route (a ZIP to the archive import, a manifest to the page it belongs to), and the
    // value is that route's answer.
    std::optional<bool> prepareImport(const PluginFileProbe& probe, PluginSettingsPage page);
    // Imports a "plugin.json" as a prepared candidate for the page: the file is read, checked and copied on a
    // worker, and the answer ends in sigImportFinished. False when refused at once (an import for the page is
    // still under way); a later refusal goes out as an import message.
    bool importPlugin(const QString& manifestPath, PluginSettingsPage page);
    // The same for a file already probed; done (when given) gets the answer as well.
    bool importProbed(const PluginFileProbe& probe, PluginSettingsPage page,
                      const std::function<void(bool)>& done = {});
    bool isImporting(PluginSettingsPage page) const;
    // Adopts a package prepared elsewhere (or by importPlugin) and has the dialog show it on its page.
    void finishImport(const glim_plugin::PreparedPackage& package, PluginSettingsPage page,
                      const std::optional<ExtensionRecord>& manifest = std::nullopt);
    // The page of a plug-in: the given one when the set declares its capability, else the first page declared.
    static PluginSettingsPage pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                  PluginSettingsPage page);
    static ExtensionCapability capabilityOf(PluginSettingsPage page);

    // The settings store the commit writes; without one set, the settings service's main store.
    void setSettingsStore(QSettings* settings) { m_settings = settings; }

    // Binding a page makes the draft its draft, connects its five change signals (once) and replays the draft.
    void bindViewersPage(SettingsWndPlugins* page);
    void bindControlsPage(SettingsWndPluginsControl* page);
    void bindPropertiesPage(SettingsWndPluginsProperty* page);
    // The same for any plug-in page, into the slot of its kind.
    void bindPage(SettingsPluginPage* page);
    SettingsPluginPage* boundPage(PluginSettingsPage kind) const;

signals:
    void sigShowInfoText(const QString& message, ushort durationMs);
    void sigImportMessage(const QString& text, ushort durationMs);
    void sigImportRequested(const QString& path, PluginSettingsPage page, bool& accepted);
    void sigArchiveImportRequested(const QString& path, PluginSettingsPage source, bool& accepted);
    void sigShowImportedPackage(PluginSettingsPage page, const QString& id);
    // An import that importPlugin or importProbed started has ended (ok: a candidate was adopted or routed on).
    void sigImportFinished(PluginSettingsPage page, bool ok);
    // Manifest loads began (true) or all have ended (false).
    void sigManifestsLoading(bool loading);

private:
    QList<SettingsPluginPage*> pages() const;
    // Replays the whole draft into a page bound after edits were made elsewhere.
    void pushDraftToPage(SettingsPluginPage* page);
    // An edit from `source` (null: from none) recorded in the draft and applied on the other bound pages.
    void routeEnabled(const QString& id, bool enabled, SettingsPluginPage* source);
    void routeExtensionsOverride(const QString& id, const QStringList& extensions, SettingsPluginPage* source);
    void routeExtensionsReset(const QString& id, SettingsPluginPage* source);
    void routeReferenceDeleted(const QString& id);
    QSettings* settingsStore() const;

    const QList<ExtensionRecord>* m_records = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_references = nullptr;
    // Viewers, Controls, Properties; a page destroyed first counts as unbound.
    QPointer<SettingsPluginPage> m_pages[3];
    ExtensionSettingsDraft m_draft;
    QSettings* m_settings = nullptr;
    // Each made after those it uses.
    ExtensionManifestLoader m_manifestLoader;
    PreparedPackageCandidates m_candidates;
    ExtensionDraftCheck m_check;
    ExtensionDraftCommit m_commit;
    ExtensionImportRoute m_importRoute;
};
