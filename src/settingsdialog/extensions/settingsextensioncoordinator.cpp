/*
 * Keeps the plug-in pages of the settings dialog in step and puts one interface in front of the
 * objects that load manifests, hold candidates, check, commit and import. An edit on a page
 * arrives as a signal, is recorded in the shared draft and is then applied to the other bound
 * pages. A page bound later gets the same state by a replay of the draft. Prepared packages take a
 * second path: they are adopted as candidates, after which the pages refresh. Checking and
 * committing work on that same draft and candidate list, so both see what the pages show.
 */
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/viewers/settingswndplugins.h"

#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"

#include <QSettings>

// The helpers hold references to one another and are built in the order the header declares them,
// so reordering those members would hand out objects not yet constructed. The store is passed as a
// function and looked up when needed, which lets setSettingsStore() take effect after
// construction.
SettingsExtensionCoordinator::SettingsExtensionCoordinator(QObject* parent)
    : QObject(parent), m_candidates(m_manifestLoader, [this] { return settingsStore(); }),
      m_check(m_draft, m_candidates, m_manifestLoader),
      m_commit(m_draft, m_candidates, m_check, [this] { return settingsStore(); }),
      m_importRoute(m_candidates, [this] { return settingsStore(); })
{
    // A manifest that came for a candidate changes what its rows show.
    connect(&m_manifestLoader, &ExtensionManifestLoader::sigLoaded, this, [this](const QStringList& keys) {
        // Loads also run for stored plug-ins that are not candidates; the pages are refreshed only
        // when at least one loaded key belongs to a candidate.
        if (std::any_of(keys.cbegin(), keys.cend(),
                        [this](const QString& key) { return m_candidates.hasCandidateAt(key); }))
            for (SettingsPluginPage* page : pages())
                page->refreshCandidates();
    });
    connect(&m_manifestLoader, &ExtensionManifestLoader::sigLoadingChanged, this,
            &SettingsExtensionCoordinator::sigManifestsLoading);
    connect(&m_importRoute, &ExtensionImportRoute::sigImportMessage, this,
            &SettingsExtensionCoordinator::sigImportMessage);
    connect(&m_importRoute, &ExtensionImportRoute::sigImportRequested, this,
            &SettingsExtensionCoordinator::sigImportRequested);
    connect(&m_importRoute, &ExtensionImportRoute::sigArchiveImportRequested, this,
            &SettingsExtensionCoordinator::sigArchiveImportRequested);
    // The only route signal handled here instead of being passed on, since the package must be
    // adopted before the dialog can show it.
    connect(&m_importRoute, &ExtensionImportRoute::sigPackagePrepared, this,
            &SettingsExtensionCoordinator::finishImport);
    connect(&m_importRoute, &ExtensionImportRoute::sigImportFinished, this,
            &SettingsExtensionCoordinator::sigImportFinished);
}

// Closing the dialog without a commit ends here. The candidates are cancelled first, while the
// service and the store can still be reached, and staging that is still open after that is rolled
// back. A destructor can't report failure, so an error is only logged.
SettingsExtensionCoordinator::~SettingsExtensionCoordinator()
{
    QString error;
    if (!cancelPreparedPackages(&error) && !error.isEmpty())
        qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] unable to persist prepared package cancellation:"
                                 << error;
    if (m_service && m_service->isStaging()) {
        qCDebug(lcSettingsDlg)
            << "[SettingsExtensionCoordinator] settings transaction rollback on coordinator destruction";
        m_service->rollbackStaging();
    }
}

void SettingsExtensionCoordinator::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                               const QList<ExtensionRegistryReference>* references)
{
    m_records = records;
    m_service = service;
    m_references = references;
    // The helpers get the service before staging opens and before a page is touched, because a
    // page may call back into them while it is being filled.
    m_candidates.setService(service);
    m_check.setServices(records, service, references);
    m_commit.setService(service);
    m_importRoute.setService(service);
    // Staging opens before the pages receive the service, so edits they replay find it open.
    if (m_service)
        m_service->beginStaging();
    for (SettingsPluginPage* page : pages()) {
        page->setServices(m_records, m_service, m_references);
        // Must follow setServices(): the page needs its records before edits can be applied to
        // them.
        pushDraftToPage(page);
    }
}

QList<SettingsPluginPage*> SettingsExtensionCoordinator::pages() const
{
    QList<SettingsPluginPage*> list;
    // A destroyed page leaves a null QPointer in its slot and is left out, so callers need no null
    // check.
    for (const QPointer<SettingsPluginPage>& p : m_pages)
        if (p)
            list << p.data();
    return list;
}

SettingsPluginPage* SettingsExtensionCoordinator::boundPage(PluginSettingsPage kind) const
{
    // The range check guards the array index; a kind outside it gives null, just like an empty
    // slot.
    return kind >= Viewers && kind <= Properties ? m_pages[kind].data() : nullptr;
}

bool SettingsExtensionCoordinator::hasPageChanges() const
{
    const QList<SettingsPluginPage*> bound = pages();
    return std::any_of(bound.cbegin(), bound.cend(), [](SettingsPluginPage* p) { return p->hasPendingChanges(); });
}

bool SettingsExtensionCoordinator::isInstallBusy() const
{
    // Installing is a matter of the viewers page alone. With that page unbound, or of another
    // class, the cast gives null and the answer is false.
    auto* viewers = qobject_cast<SettingsWndPlugins*>(boundPage(Viewers));
    return viewers && viewers->isInstallBusy();
}

bool SettingsExtensionCoordinator::isImportBusy() const
{
    // An import can run in the page itself or in the import route, so both are asked for each
    // slot.
    for (int slot = 0; slot < 3; ++slot)
        if ((m_pages[slot] && m_pages[slot]->isImporting()) || isImporting(PluginSettingsPage(slot)))
            return true;
    return isLoadingManifests();
}

void SettingsExtensionCoordinator::cancelInstallTasks()
{
    if (auto* viewers = qobject_cast<SettingsWndPlugins*>(boundPage(Viewers)))
        viewers->cancelInstallTasks();
}

void SettingsExtensionCoordinator::bindPage(SettingsPluginPage* page)
{
    // Binding the same page again stops here; otherwise its signals would be connected twice and
    // an edit would be routed twice.
    if (!page || page->kind() < Viewers || page->kind() > Properties || m_pages[page->kind()] == page)
        return;
    m_pages[page->kind()] = page;
    page->setCoordinator(this);
    // The page is captured as the source, so routing can leave it out: it already shows its own
    // edit. The connection ends when either object is destroyed, so the captured pointer is not
    // used after the page is gone.
    connect(page, &SettingsPluginPage::sigEnabledChanged, this,
            [this, page](const QString& id, bool enabled) { routeEnabled(id, enabled, page); });
    connect(page, &SettingsPluginPage::sigExtensionsOverrideChanged, this,
            [this, page](const QString& id, const QStringList& list) { routeExtensionsOverride(id, list, page); });
    connect(page, &SettingsPluginPage::sigExtensionsOverrideReset, this,
            [this, page](const QString& id) { routeExtensionsReset(id, page); });
    // No source is passed, unlike above: a deletion is applied to the sending page as well.
    connect(page, &SettingsPluginPage::sigReferenceDeleted, this,
            [this](const QString& id) { routeReferenceDeleted(id); });
    connect(page, &SettingsPluginPage::sigPrepared, this,
            [this](const glim_plugin::PreparedPackage& package) { adoptPreparedPackage(package); });
    page->setServices(m_records, m_service, m_references);
    pushDraftToPage(page);
    // The records given hold none of the packages added since the dialog opened: a page made after one was added
    // reads the staged candidates, as the pages already there did when it was added.
    if (!m_candidates.list().isEmpty())
        page->refreshCandidates();
}

void SettingsExtensionCoordinator::bindViewersPage(SettingsWndPlugins* page)
{
    bindPage(page);
}

void SettingsExtensionCoordinator::bindControlsPage(SettingsWndPluginsControl* page)
{
    bindPage(page);
}

void SettingsExtensionCoordinator::bindPropertiesPage(SettingsWndPluginsProperty* page)
{
    bindPage(page);
}

void SettingsExtensionCoordinator::pushDraftToPage(SettingsPluginPage* page)
{
    if (!page)
        return;
    // Copies first: the page's apply operations record into this same draft.
    const QHash<QString, bool> enabled = m_draft.enabledEdits();
    const QHash<QString, QStringList> overrides = m_draft.overrides().extensionsOverrides();
    const QSet<QString> resets = m_draft.overrides().extensionsResets();
    const QSet<QString> deleted = m_draft.pendingDeletions();
    // Deletions are replayed last, after the flags and overrides, so that a deleted plug-in ends
    // up shown as deleted whatever other edits it has.
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        page->applyEnabled(it.key(), it.value());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        page->applyExtensionsOverride(it.key(), it.value());
    for (const QString& id : resets)
        page->applyExtensionsReset(id);
    for (const QString& id : deleted)
        page->applyReferenceDeleted(id);
}

void SettingsExtensionCoordinator::routeEnabled(const QString& id, bool enabled, SettingsPluginPage* source)
{
    // Edits to a plug-in marked for deletion are dropped, so they can't show it as active again on
    // another page.
    if (id.isEmpty() || m_draft.isPendingDeletion(id))
        return;
    m_draft.setEnabled(id, enabled);
    // The draft may settle on a value other than the one asked for, and the pages show the
    // draft's. If it holds no override for the id, the requested value is used: with enabled true
    // and no override, the pages get true.
    const bool shown = m_draft.enabledOverride(id).value_or(enabled);
    for (SettingsPluginPage* page : pages())
        if (page != source)
            page->applyEnabled(id, shown);
}

void SettingsExtensionCoordinator::routeExtensionsOverride(const QString& id, const QStringList& extensions,
                                                           SettingsPluginPage* source)
{
    if (id.isEmpty() || m_draft.isPendingDeletion(id))
        return;
    m_draft.setExtensionsOverride(id, extensions);
    // The override may change whether the plug-in counts as enabled: every page, the source too, shows the flag.
    if (const std::optional<bool> enabled = m_draft.enabledOverride(id))
        routeEnabled(id, *enabled, nullptr);
    for (SettingsPluginPage* page : pages())
        if (page != source)
            page->applyExtensionsOverride(id, extensions);
}

void SettingsExtensionCoordinator::routeExtensionsReset(const QString& id, SettingsPluginPage* source)
{
    if (id.isEmpty() || m_draft.isPendingDeletion(id))
        return;
    // A reset is recorded as an edit of its own, apart from an override with an empty list; the
    // replay to a new page also handles the two separately.
    m_draft.overrides().resetExtensions(id);
    for (SettingsPluginPage* page : pages())
        if (page != source)
            page->applyExtensionsReset(id);
}

void SettingsExtensionCoordinator::routeReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    // Recorded before the pages are told, so an edit a page sends in response is already refused
    // by the routes above.
    m_draft.setPendingDeletion(id, true);
    for (SettingsPluginPage* page : pages())
        page->applyReferenceDeleted(id);
}

QSettings* SettingsExtensionCoordinator::settingsStore() const
{
    // A store set by the caller wins over the main store. The result can be null, and callers have
    // to allow for that.
    if (m_settings)
        return m_settings;
    SettingsHelper* helper = SettingsHelper::instance();
    return helper->mainStore();
}

void SettingsExtensionCoordinator::adoptPreparedPackage(const glim_plugin::PreparedPackage& package,
                                                        const std::optional<ExtensionRecord>& manifest)
{
    // Adding a package again takes back an earlier deletion of its id and folder. This comes
    // before the refresh; otherwise the pages would still find the new candidate marked as
    // deleted, and the commit would cancel it and queue its folder.
    m_draft.clearPendingDeletion(package.reference.id);
    m_draft.removePackageDeletion(package.packagePath);
    m_candidates.adopt(package, manifest);
    for (SettingsPluginPage* page : pages())
        page->refreshCandidates();
}

void SettingsExtensionCoordinator::finishImport(const glim_plugin::PreparedPackage& package, PluginSettingsPage page,
                                                const std::optional<ExtensionRecord>& manifest)
{
    // The order matters: the package must be in the refreshed page lists before the dialog is
    // asked to show it. The empty message in between replaces any import text still on display.
    adoptPreparedPackage(package, manifest);
    emit sigImportMessage(QString(), 0);
    // The page shown can differ from the one that started the import: a package declaring only a
    // controls capability, added from the viewers page, is shown on the controls page.
    emit sigShowImportedPackage(pageForCapabilities(package.reference.capabilityHints, page), package.reference.id);
}

// The rest is handed to the object that does it.

bool SettingsExtensionCoordinator::prepareCheck()
{
    // Call this before checkConflicts() and commit(). On false, wait for the loading signal to
    // report the end, then try again.
    return m_check.prepare();
}

void SettingsExtensionCoordinator::setManifestReader(ReferencedManifest reader)
{
    // The reader is static and so shared by all coordinators, not set for this one alone.
    ExtensionManifestLoader::setReader(std::move(reader));
}

bool SettingsExtensionCoordinator::cancelPreparedPackages(QString* error)
{
    return m_candidates.cancel(error);
}

QString SettingsExtensionCoordinator::packageWritesBlockedReason() const
{
    return m_commit.packageWritesBlockedReason();
}

bool SettingsExtensionCoordinator::stageCandidates(QString* error)
{
    return m_candidates.stageAll(error);
}

bool SettingsExtensionCoordinator::checkConflicts(SettingsValidationIssue* issue)
{
    // The page list is built afresh for each call, so a page destroyed since the last check is not
    // asked.
    return m_check.check(pages(), issue);
}

bool SettingsExtensionCoordinator::commit()
{
    return m_commit.commit(pages());
}

void SettingsExtensionCoordinator::restoreSession()
{
    // Edits in the draft are not touched here; only the candidates object does any work.
    m_candidates.restoreSession();
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::preparedManifest(const QString& id) const
{
    return m_candidates.preparedManifest(id);
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::recordFor(const QString& id) const
{
    return m_check.recordFor(id);
}

std::optional<bool> SettingsExtensionCoordinator::prepareImport(const PluginFileProbe& probe, PluginSettingsPage page)
{
    return m_importRoute.prepareImport(probe, page);
}

bool SettingsExtensionCoordinator::importPlugin(const QString& manifestPath, PluginSettingsPage page)
{
    return m_importRoute.importPlugin(manifestPath, page);
}

bool SettingsExtensionCoordinator::importProbed(const PluginFileProbe& probe, PluginSettingsPage page,
                                                const std::function<void(bool)>& done)
{
    return m_importRoute.importProbed(probe, page, done);
}

bool SettingsExtensionCoordinator::isImporting(PluginSettingsPage page) const
{
    return m_importRoute.isImporting(page);
}

PluginSettingsPage SettingsExtensionCoordinator::pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                                     PluginSettingsPage page)
{
    return ExtensionImportRoute::pageForCapabilities(capabilities, page);
}

ExtensionCapability SettingsExtensionCoordinator::capabilityOf(PluginSettingsPage page)
{
    return ExtensionImportRoute::capabilityOf(page);
}
