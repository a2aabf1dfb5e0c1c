#pragma once
// The plug-in side of the settings dialog: binds the three plug-in pages to one shared draft, checks their entries
// before a commit, and commits the draft and the prepared package candidates in four stages (stage the candidates,
// the page writes, formulate the registry, one journalled store write of "Plugins/registry",
// "Plugins/package_candidates" and "Plugins/pending_deletions"). A failure at any stage restores the staging and
// leaves the three keys, the draft and the candidates as they were.

#include "settingsdialog/extensions/extensionsettingsdraft.h"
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
class PluginImportRunner;
class QSettings;
struct PluginFileProbe;
class SettingsPluginPage;
class SettingsWndPlugins;
class SettingsWndPluginsControl;
class SettingsWndPluginsProperty;
struct ExtensionRegistryReference;
struct ViewerNameConflict;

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
    bool isLoadingManifests() const { return m_manifestLoads > 0; }
    // What the workers read manifests with (loadReferencedManifest unless set; tests hold it). Called on a worker.
    static void setManifestReader(std::function<std::optional<ExtensionRecord>(const ExtensionRegistryReference&)> r);
    void cancelInstallTasks();
    // Rolls the staging back and hands every folder this dialog deployed to the package cleaner; false at the first
    // refusal (the candidates stay for another try).
    bool cancelPreparedPackages(QString* error = nullptr);
    // What the user is told while plug-in package writes are refused (an unfinished package change the start could
    // not complete); empty while they are allowed.
    QString packageWritesBlockedReason() const;
    QList<glim_plugin::PackagePath> cancelledPackagePaths() const { return m_cancelled; }
    // Stages every candidate in the state service; false with the error at the first refusal.
    bool stageCandidates(QString* error = nullptr);
    // Every check before a commit, in order: the pages, the custom actions, typed formats, overrides, viewer names.
    bool checkConflicts(SettingsValidationIssue* issue);
    bool commit();
    bool hasPageChanges() const;
    bool needsRuntimeReload() const { return m_runtimeReload; }
    // Puts the staging back to its state before the commit and stages the candidates again.
    void restoreSession();
    // Why the last commit failed (empty after a success), for the dialog to show.
    QString lastCommitError() const { return m_lastError; }
    QString lastCommitStage() const { return m_lastStage; }

    ExtensionSettingsDraft& draft() { return m_draft; }

    // Prepared package candidates, in import order.
    const QList<glim_plugin::PreparedPackage>& candidates() const { return m_candidates; }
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
    // Stages one candidate in the service: a legacy reference as it is, else its package with the manifest kept for
    // it; `missing` is the error when that manifest is gone.
    bool stageCandidate(const glim_plugin::PreparedPackage& candidate, const QString& missing, QString* error);
    QList<SettingsPluginPage*> pages() const;
    PluginImportRunner* importRunner(PluginSettingsPage page);
    // Replays the whole draft into a page bound after edits were made elsewhere.
    void pushDraftToPage(SettingsPluginPage* page);
    // An edit from `source` (null: from none) recorded in the draft and applied on the other bound pages.
    void routeEnabled(const QString& id, bool enabled, SettingsPluginPage* source);
    void routeExtensionsOverride(const QString& id, const QStringList& extensions, SettingsPluginPage* source);
    void routeExtensionsReset(const QString& id, SettingsPluginPage* source);
    void routeReferenceDeleted(const QString& id);
    QSettings* settingsStore() const;
    bool stageForCommit(const QString& installRoot, QString* error);
    bool reportIssue(SettingsValidationIssue* issue, const QString& id, ExtensionCapability capability, int field,
                     const QStringList& messages) const;
    static QString viewerConflictMessage(const ViewerNameConflict& conflict);
    bool rollBack(const char* stage, const QString& error);
    // The manifest of a candidate's or a stored reference: kept or loaded, never read here.
    std::optional<ExtensionRecord> manifestOf(const ExtensionRegistryReference& ref) const;
    void loadManifests(const QList<ExtensionRegistryReference>& refs);
    static QString manifestKey(const ExtensionRegistryReference& ref);
    void setPagesDirty(bool dirty);

    const QList<ExtensionRecord>* m_records = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_references = nullptr;
    // Viewers, Controls, Properties; a page destroyed first counts as unbound.
    QPointer<SettingsPluginPage> m_pages[3];
    QList<glim_plugin::PackagePath> m_cancelled;
    bool m_runtimeReload = true;
    ExtensionSettingsDraft m_draft;
    QList<glim_plugin::PreparedPackage> m_candidates;
    // Manifests of candidates by id in lower case, kept so that edits and checks need not read them again.
    QHash<QString, ExtensionRecord> m_candidateManifests;
    // Manifests a worker loaded, by package root and manifest path (empty: it did not load), and the load each
    // pending one waits for; a later request for the same manifest replaces the earlier one's answer.
    QHash<QString, std::optional<ExtensionRecord>> m_loadedManifests;
    QHash<QString, quint64> m_manifestTickets;
    quint64 m_lastTicket = 0;
    int m_manifestLoads = 0;
    PluginImportRunner* m_importRunners[3] = {nullptr, nullptr, nullptr};
    QSettings* m_settings = nullptr;
    QString m_lastError;
    QString m_lastStage;
};
