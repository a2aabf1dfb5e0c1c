#pragma once
// What the three plug-in pages (Viewers, Controls, Properties) share, and what the extension coordinator asks of
// them. Bound to a coordinator, a page edits the coordinator's draft and reports each edit with one of the five
// change signals; the coordinator records it and replays it on the other pages through the apply operations, which
// must not emit again (else the edit would come back). Unbound, a page works on a draft of its own.
//
// Every operation has a safe default here, so a page overrides only what it shows. Pages do not redeclare the
// signals. The defaults of validate and writeState also ask an installed PluginPageStateCheck.

#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/settingspage.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagedeployer.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class ExtensionStateService;
class PluginImportRunner;
class QSettings;
class SettingsExtensionCoordinator;
struct PluginFileProbe;
struct SettingsPluginImportOutcome;

class SettingsPluginPage : public SettingsPage {
    Q_OBJECT
public:
    SettingsPluginPage(PluginSettingsPage kind, QWidget* parent = nullptr);
    ~SettingsPluginPage() override;

    PluginSettingsPage kind() const { return m_kind; }
    // The capability the page stands for: Preview, Control or Property.
    ExtensionCapability capability() const;

    // Bound: the draft is the coordinator's, the page's own state write and post-commit clearing do nothing, and
    // imports go through the coordinator. An override calls this base first.
    virtual void setCoordinator(SettingsExtensionCoordinator* coordinator);
    SettingsExtensionCoordinator* coordinator() const { return m_coordinator; }
    bool isBound() const { return m_coordinator; }
    // The coordinator's draft while bound, else the page's own.
    ExtensionSettingsDraft& draft();

    // The current records, the state service and its references (none of them owned; each may be null). The base
    // keeps the three pointers; an override calls it first, then rebuilds its lists.
    virtual void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                             const QList<ExtensionRegistryReference>* references);
    const QList<ExtensionRecord>* records() const { return m_records; }
    ExtensionStateService* stateService() const { return m_service; }
    const QList<ExtensionRegistryReference>* references() const { return m_references; }

    // An edit made on another page, routed by the coordinator; shown on this page's row of that id. Never emits.
    virtual void applyEnabled(const QString& id, bool enabled);
    virtual void applyExtensionsOverride(const QString& id, const QStringList& extensions);
    virtual void applyExtensionsReset(const QString& id);
    virtual void applyReferenceDeleted(const QString& id);

    virtual bool hasPendingChanges() const { return m_pendingChanges; }
    virtual void setPendingChanges(bool pending) { m_pendingChanges = pending; }
    // Checks what the page offers for editing; false with the issue filled (when given) on the first problem.
    virtual bool validate(SettingsValidationIssue* issue);
    // The page's part of the commit. Clears the pending-changes flag; bound, or without a state service, writes
    // nothing and succeeds. Unbound it applies its own draft; a failure is shown and sets the flag again.
    virtual bool writeState();
    // After a stored commit: bound, nothing; unbound, the page's own draft is cleared.
    virtual void commitSucceeded();
    // The prepared candidates changed: take the state service's records again and rebuild the list.
    virtual void refreshCandidates();
    // Moves to the entry and field an issue names.
    virtual void focusIssue(const SettingsValidationIssue& issue);

    // Adds a plug-in from a file: a "plugin.json" or a ZIP package, routed to the page it belongs to. The file is
    // read and the package copied on a worker: true when the import started, and its end is sigImportFinished;
    // false when refused at once (no path, or an import of this page still under way). Refusals found later go out
    // as import messages.
    virtual bool importFile(const QString& path);
    // An import runs, or a removed plug-in's folder is still being checked: Okay waits for either.
    bool isImporting() const { return m_importing || m_folderChecks > 0; }

    QString focusedId() const { return m_focusedId; }
    void locate(const QString& id) { m_focusedId = id; }

signals:
    void sigImportMessage(const QString& text, time_t durationMs);
    // The five edits the coordinator routes to the other pages.
    void sigEnabledChanged(const QString& id, bool enabled);
    void sigExtensionsOverrideChanged(const QString& id, const QStringList& extensions);
    void sigExtensionsOverrideReset(const QString& id);
    void sigReferenceDeleted(const QString& id);
    void sigPrepared(const glim_plugin::PreparedPackage& package);
    // An import that importFile started has ended; ok when the file was taken in (or handed on and accepted).
    void sigImportFinished(bool ok);
    // While true the page's add buttons are off.
    void sigImportingChanged(bool importing);

protected:
    // A package imported while the dialog is open speaks for its id before any installed version does; the lookup
    // answers nothing once the coordinator has gone.
    ExtensionRecordLookup preparedLookup() const;
    // Tells the other pages what a staging did to the id's extensions.
    void announceExtensionsStaged(const QString& id, const OverrideStageResult& result);
    // Starts the worker's read of the file; its answer goes to importProbed.
    bool beginImport(const QString& path);
    // A read file: routed through the coordinator, else imported as a canonical manifest. A page that takes other
    // kinds of file overrides it and calls importCanonical for a canonical one.
    virtual void importProbed(const PluginFileProbe& probe);
    // Prepares a canonical manifest as a candidate, through the coordinator while bound.
    void importCanonical(const PluginFileProbe& probe);
    // An unbound page's own candidate is ready (staged in the service): take it in and show it.
    virtual void importPrepared(const SettingsPluginImportOutcome& outcome);
    // Shows the candidate just taken in: the list refreshed, the candidate's row current.
    virtual void showPrepared(const QString& id);
    // Ends the import under way with its answer.
    void endImport(bool ok);
    // Stages the removal of a removed plug-in's package folder once a worker has found it (findFolder: the folder
    // the deployer made, empty when there is none; a stat can hang on a dead network mount). stillRemoved is asked
    // at the answer, as the plug-in may have been imported again meanwhile.
    void stageFolderRemoval(const QString& installDir, std::function<QString()> findFolder,
                            std::function<bool()> stillRemoved);
    // Where an unbound page prepares candidates: pluginInstallDir(); the store it journals in (null:
    // the settings service's main store).
    virtual QString importInstallDir() const;
    virtual QSettings* importSettings() const { return nullptr; }

private:
    PluginSettingsPage m_kind;
    SettingsExtensionCoordinator* m_coordinator = nullptr; // outlives the page (the dialog deletes pages first)
    const QList<ExtensionRecord>* m_records = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_references = nullptr;
    ExtensionSettingsDraft m_ownDraft;
    bool m_pendingChanges = false;
    QString m_focusedId;
    bool m_importing = false;
    int m_folderChecks = 0;
    PluginImportRunner* m_importRunner = nullptr;
};
