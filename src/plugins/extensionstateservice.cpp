/*
 * Turns the stored plug-in references into a settings view and a runtime view, and passes edits of
 * those references on to the state writer. A reload resolves the references and fills the settings
 * view alone; a refresh resolves them through the coordinator, fills both views and puts the old
 * runtime back when the settings view refuses the records. Most edits run through one helper that
 * can first build a missing reference from the shown record and that drops the cached reference
 * list once the edit succeeds. Opening staging saves the settings view, so that a rollback can
 * restore it while commit and accept just forget the saved copy.
 */
#include "plugins/extensionstateservice.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionreload.h"
#include "plugins/legacymanifest.h"
#include "plugins/manifestreloadcache.h"
#include "plugins/packagepaths.h"

#include <QDateTime>

namespace {

// Removes every entry whose id matches in whatever letter case; a list without a match stays as it
// is.
void removeIdIgnoringCase(QList<ExtensionRegistryReference>& list, QStringView id)
{
    list.removeIf([id](const ExtensionRegistryReference& r) { return r.id.compare(id, Qt::CaseInsensitive) == 0; });
}

} // namespace

// The writer and the coordinator both get the address of m_store, so the store has to be declared
// before them in the class. Nothing is resolved here: both registries stay empty until a reload or
// refresh fills them.
ExtensionStateService::ExtensionStateService(QSettings* mainStore, ExtensionServiceContext context, int mode,
                                             QObject* parent)
    : QObject(parent), m_store(mainStore, mode), m_writer(&m_store),
      m_coordinator(std::make_unique<ExtensionSourceCoordinator>(&m_store, std::move(context)))
{
}

ExtensionStateService::~ExtensionStateService() = default;

// Runs both halves in one go on the calling thread. The store is read here because prepareReload
// works only on the list and warnings it is handed.
void ExtensionStateService::reload(ExtensionServiceContext context)
{
    QStringList warnings;
    QList<ExtensionRegistryReference> references = m_store.loadReferences(&warnings);
    applyReload(prepareReload(std::move(context), std::move(references), std::move(warnings)));
}

PreparedExtensionState ExtensionStateService::prepareReload(ExtensionServiceContext context,
                                                            QList<ExtensionRegistryReference> references,
                                                            QStringList referenceWarnings)
{
    // The scan's manifests serve this reload only: closed after it (copies of the selection may be used again) and
    // not kept in the context that later refreshes use.
    std::shared_ptr<ManifestReloadCache> scanned =
        context.packageSelection ? std::exchange(context.packageSelection->manifests, {}) : nullptr;
    // Without a selection, or with manifests that an earlier reload has already closed, the
    // resolution starts with an empty cache and reads the files itself.
    if (!scanned || scanned->isClosed())
        scanned = std::make_shared<ManifestReloadCache>();
    PreparedExtensionState prepared;
    {
        // The scope must end before the cache is moved out below, hence the inner block.
        const ManifestReloadScope scope(scanned.get());
        // A null store is enough here: the snapshot overload used below takes its references as an
        // argument and does not touch the store.
        ExtensionSourceCoordinator resolver(nullptr, std::move(context));
        prepared.result = resolver.buildSettingsSnapshot(std::move(references), std::move(referenceWarnings));
        // The context was moved into the resolver, so it is taken back from there, already without
        // the selection's manifests.
        prepared.context = resolver.context();
    }
    // What was read goes on with the result; the scan's own cache serves no other reload.
    prepared.manifests = std::make_shared<ManifestReloadCache>(std::move(*scanned));
    // Copies of the package selection may still share this cache object; closing it makes a later
    // prepareReload that meets it start a new one.
    scanned->close();
    return prepared;
}

// Takes over a prepared result on the settings side only: m_runtime keeps its records until
// refresh is called.
void ExtensionStateService::applyReload(PreparedExtensionState prepared)
{
    // The runtime switch's refresh follows the apply in the same turn of the event loop and resolves the same
    // references again: it takes what the reload read instead of reading it all again. Kept for that turn only, as
    // the files a load depends on besides its manifest may change later.
    m_reloadRead = std::move(prepared.manifests);
    if (m_reloadRead) {
        // The number tells the queued resets of several reloads apart. With two reloads in one
        // turn the first reset carries 1 and the second 2; when the first runs the counter is at
        // 2, so it leaves the second reload's cache alone, and only the second reset drops it.
        // Because the service is the call's context object, a pending reset is discarded if the
        // service is destroyed first.
        const quint64 generation = ++m_reloadReadGeneration;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_reloadReadGeneration)
                    m_reloadRead.reset();
            },
            Qt::QueuedConnection);
    }
    // The new coordinator carries the reload's context, so a later refresh, installRoot and
    // programVersion all follow it.
    m_coordinator = std::make_unique<ExtensionSourceCoordinator>(&m_store, std::move(prepared.context));
    m_lastResult = std::move(prepared.result);
    m_snapshot.setRecords(m_lastResult.records);
    m_retained = m_lastResult.retainedReferences;
    m_propertyDefaults = m_lastResult.propertyDefaults;
    m_manifestDefaults = m_lastResult.manifestDefaults;
}

// Keeps the current context except for the package selection; an empty optional removes the
// earlier selection.
void ExtensionStateService::reloadWithPackageSelection(std::optional<PackageScanResult> selection)
{
    ExtensionServiceContext context = m_coordinator ? m_coordinator->context() : ExtensionServiceContext{};
    context.packageSelection = std::move(selection);
    reload(std::move(context));
}

ExtensionRefreshSummary ExtensionStateService::refresh()
{
    // The coordinator writes updated references back to the store, so the cached list would be out
    // of date afterwards.
    invalidateReferences();
    // The coordinator changes m_runtime directly. This copy allows it to be put back if the
    // settings view then refuses the same records.
    const ExtensionRegistry fallback = m_runtime;
    // A manifest changed since the reload read it: everything is read again, as without the reload's reading.
    std::shared_ptr<ManifestReloadCache> read = std::exchange(m_reloadRead, {});
    // The cache has already been taken out of m_reloadRead, so it serves one refresh at most,
    // whether or not it proves usable.
    if (read && !read->manifestsUnchanged())
        read.reset();
    ExtensionSourceRefreshResult result;
    {
        const ManifestReloadScope scope(read.get());
        result = m_coordinator->refresh(m_runtime);
    }
    if (read)
        read->close();
    ExtensionRefreshSummary summary{result.applied, result.warnings, result.errors};
    // When the coordinator applied nothing, the settings view, the defaults and the last result
    // stay as they were, and only the messages go back to the caller.
    if (!result.applied)
        return summary;
    QStringList errors;
    // Both views must show the same resolution: if the settings view cannot take the records, the
    // runtime returns to its earlier state and the summary reports failure.
    if (!m_snapshot.setRecords(result.records, &errors)) {
        summary.errors += errors;
        m_runtime = fallback;
        summary.ok = false;
        return summary;
    }
    // These copies have to be made before the result is moved into m_lastResult.
    m_retained = result.retainedReferences;
    m_propertyDefaults = result.propertyDefaults;
    m_manifestDefaults = result.manifestDefaults;
    m_lastResult = std::move(result);
    return summary;
}

// Assigns into the existing object, so pointers handed out by currentState stay valid. The
// settings view is not changed.
void ExtensionStateService::restoreState(const ExtensionRegistry& saved)
{
    m_runtime = saved;
}

QString ExtensionStateService::installRoot() const
{
    return m_coordinator ? m_coordinator->context().installRoot : QString();
}

QString ExtensionStateService::programVersion() const
{
    return m_coordinator ? m_coordinator->context().runningVersion() : ExtensionServiceContext().runningVersion();
}

// A retained reference has no record to ask, so its stored capability hints decide.
QList<ExtensionRegistryReference>
ExtensionStateService::retainedReferencesWithCapability(ExtensionCapability capability) const
{
    QList<ExtensionRegistryReference> out;
    for (const ExtensionRegistryReference& r : m_retained) {
        if (r.capabilityHints.contains(capability))
            out.append(r);
    }
    return out;
}

// The id must match in letter case too. An empty optional means that no defaults are known, which
// differs from defaults with empty lists.
std::optional<ManifestDefaults> ExtensionStateService::manifestDefaults(QStringView id) const
{
    const auto it = m_manifestDefaults.constFind(id.toString());
    if (it == m_manifestDefaults.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<PropertyDefaults> ExtensionStateService::propertyDefaults(QStringView id) const
{
    const auto it = m_propertyDefaults.constFind(id.toString());
    if (it == m_propertyDefaults.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QStringList> ExtensionStateService::argumentsOverride(QStringView id,
                                                                    ExtensionCapability capability) const
{
    return m_writer.argumentsOverride(id, capability);
}

// Fills the cache on first use and keeps it until invalidateReferences. Code that changes
// references through the writer must therefore invalidate afterwards, or the queries below go on
// returning the old list.
void ExtensionStateService::ensureReferencesLoaded() const
{
    if (!m_referencesCache)
        m_referencesCache = m_writer.references();
}

QList<ExtensionRegistryReference> ExtensionStateService::references() const
{
    ensureReferencesLoaded();
    return *m_referencesCache;
}

// Iterating over a const view keeps the implicitly shared list from being copied just for reading.
QSet<QString> ExtensionStateService::referenceIds() const
{
    ensureReferencesLoaded();
    QSet<QString> ids;
    for (const ExtensionRegistryReference& r : std::as_const(*m_referencesCache))
        ids.insert(r.id);
    return ids;
}

// References without a legacy payload are left out. Should an id occur twice, the later payload
// replaces the earlier one.
QMap<QString, QVariantMap> ExtensionStateService::legacyPayloadMap() const
{
    ensureReferencesLoaded();
    QMap<QString, QVariantMap> out;
    for (const ExtensionRegistryReference& r : std::as_const(*m_referencesCache)) {
        if (r.legacyPayload)
            out.insert(r.id, r.legacyPayload->data);
    }
    return out;
}

// An unknown id and a reference without a payload both give an empty optional.
std::optional<QVariantMap> ExtensionStateService::legacyPayloadData(QStringView id) const
{
    ensureReferencesLoaded();
    for (const ExtensionRegistryReference& r : std::as_const(*m_referencesCache)) {
        if (r.id == id && r.legacyPayload)
            return r.legacyPayload->data;
    }
    return std::nullopt;
}

// The result of ensureReferenceStaged is not checked: the edit runs either way, and its own result
// and error message are what the caller gets. If a reference is made here, staging is opened when
// it was closed, so the edit lands in the staged list and needs a commit to reach the store. A
// failed edit leaves the cache in place; staging a reference has already invalidated it by itself.
bool ExtensionStateService::forward(QStringView id, bool ensure, const std::function<bool()>& edit)
{
    if (ensure)
        ensureReferenceStaged(id);
    if (!edit())
        return false;
    invalidateReferences();
    return true;
}

// Like the other edits that go through forward, this changes the reference and not the record in
// m_snapshot. A reference made on demand starts disabled, and the edit then sets the wanted value.
bool ExtensionStateService::setEnabled(QStringView id, bool enabled, QString* error)
{
    return forward(id, true, [&] { return m_writer.setEnabled(id, enabled, error); });
}

bool ExtensionStateService::setOrdering(QStringView id, ExtensionCapability capability, int ordering, QString* error)
{
    return forward(id, true, [&] { return m_writer.setOrdering(id, capability, ordering, error); });
}

bool ExtensionStateService::setPreviewState(QStringView id, const ExtensionPreviewState& state, QString* error)
{
    return forward(id, true, [&] { return m_writer.setPreviewState(id, state, error); });
}

bool ExtensionStateService::setControlState(QStringView id, const ExtensionControlState& state, QString* error)
{
    return forward(id, true, [&] { return m_writer.setControlState(id, state, error); });
}

bool ExtensionStateService::setExtensionsOverride(QStringView id, const QStringList& extensions, QString* error)
{
    return forward(id, true, [&] { return m_writer.setExtensionsOverride(id, extensions, error); });
}

// A reset may also create the reference first, as for the setters.
bool ExtensionStateService::resetExtensionsOverride(QStringView id, QString* error)
{
    return forward(id, true, [&] { return m_writer.resetExtensionsOverride(id, error); });
}

bool ExtensionStateService::setArgumentsOverride(QStringView id, ExtensionCapability capability,
                                                 const QStringList& arguments, QString* error)
{
    return forward(id, true, [&] { return m_writer.setArgumentsOverride(id, capability, arguments, error); });
}

bool ExtensionStateService::resetArgumentsOverride(QStringView id, ExtensionCapability capability, QString* error)
{
    return forward(id, true, [&] { return m_writer.resetArgumentsOverride(id, capability, error); });
}

bool ExtensionStateService::replaceLegacyPayload(QStringView id, const QVariantMap& payload, QString* error)
{
    return forward(id, true, [&] { return m_writer.replaceLegacyPayload(id, payload, error); });
}

// No reference is made on demand, since ensureReferenceStaged can only build canonical package
// references and PluginsLocal ones.
bool ExtensionStateService::replaceUserControlAction(QStringView id, const UserControlAction& action, QString* error)
{
    return forward(id, false, [&] { return m_writer.replaceUserControlAction(id, action, error); });
}

// The empty id is not used, because nothing has to be ensured for a new entry.
bool ExtensionStateService::addUserControlAction(const UserControlAction& action, QString* newId, QString* error)
{
    return forward({}, false, [&] { return m_writer.addUserControlAction(action, newId, error); });
}

bool ExtensionStateService::addLegacyReference(LegacySource source, const QVariantMap& payload, QString* newId,
                                               QString* error)
{
    return forward({}, false, [&] { return m_writer.addLegacyReference(source, payload, newId, error); });
}

// The writer goes first, so a refused removal leaves the views untouched. The runtime registry
// keeps its record until the next refresh.
bool ExtensionStateService::removeExtension(QStringView id, QString* error)
{
    if (!m_writer.removeReference(id, error))
        return false;
    invalidateReferences();
    QList<ExtensionRecord> records = m_snapshot.records();
    const qsizetype before = records.size();
    records.removeIf([id](const ExtensionRecord& r) { return r.id.compare(id, Qt::CaseInsensitive) == 0; });
    // A retained reference has no record, so the registry is set again only if something was
    // really removed.
    if (records.size() != before)
        m_snapshot.setRecords(records);
    removeIdIgnoringCase(m_retained, id);
    return true;
}

// Forgets the saved view, which makes the current settings view final; the writer's staged list is
// the caller's concern.
void ExtensionStateService::clearSaved()
{
    m_savedSnapshot.reset();
    m_savedRetained.clear();
    m_savedPropertyDefaults.clear();
    m_savedManifestDefaults.clear();
    m_staging = false;
}

void ExtensionStateService::beginStaging()
{
    invalidateReferences();
    // Must be tested before the writer opens staging. A second call while staging is open saves
    // nothing, so a rollback still returns to the view from before the first one.
    if (!m_writer.isStaging()) {
        m_savedSnapshot = std::make_unique<ExtensionRegistry>(m_snapshot);
        m_savedRetained = m_retained;
        m_savedPropertyDefaults = m_propertyDefaults;
        m_savedManifestDefaults = m_manifestDefaults;
        m_staging = true;
    }
    m_writer.beginStaging();
}

// Keeps the settings view as edited but drops the writer's staged list without asking it to
// commit.
void ExtensionStateService::acceptStaging()
{
    m_writer.discardStaging();
    clearSaved();
    invalidateReferences();
}

bool ExtensionStateService::commitStaging(QString* error)
{
    // On failure the saved view is kept, so rollbackStaging can still restore it.
    if (!m_writer.commitStaging(error))
        return false;
    clearSaved();
    invalidateReferences();
    if (error)
        error->clear();
    return true;
}

void ExtensionStateService::rollbackStaging()
{
    if (m_writer.isStaging())
        m_writer.discardStaging();
    // The writer's staged list and the saved view are tracked separately, and each is undone if
    // present. The snapshot is assigned in place, which keeps pointers from currentSnapshot valid.
    if (m_staging) {
        if (m_savedSnapshot)
            m_snapshot = *m_savedSnapshot;
        m_retained = std::exchange(m_savedRetained, {});
        m_propertyDefaults = std::exchange(m_savedPropertyDefaults, {});
        m_manifestDefaults = std::exchange(m_savedManifestDefaults, {});
        m_savedSnapshot.reset();
        m_staging = false;
    }
    invalidateReferences();
}

std::optional<QVariant> ExtensionStateService::formulateRegistry(QString* error) const
{
    return m_writer.stagedRegistryItems(error);
}

// An update of a known package through here always keeps the user's stored state, wherever the
// package lies.
bool ExtensionStateService::stageCanonicalPackage(const ExtensionRegistryReference& reference,
                                                  const ExtensionRecord& record, QString* error)
{
    return stagePackage(reference, record, true, error);
}

// Merges the reference with a stored one of the same id, builds the record the settings pages will
// show, tries it in a separate registry, stores the reference and only then changes the views. A
// failure at any step leaves the settings view unchanged.
bool ExtensionStateService::stagePackage(const ExtensionRegistryReference& reference, const ExtensionRecord& record,
                                         bool keepExistingState, QString* error)
{
    if (reference.executionContract != ExecutionContract::CanonicalV1 ||
        record.executionContract != ExecutionContract::CanonicalV1) {
        if (error)
            *error = QStringLiteral("Canonical staging requires CanonicalV1 references and records.");
        return false;
    }
    // Staging opened here stays open after a later failure too; the caller ends it by commit,
    // accept or rollback.
    if (!m_writer.isStaging())
        beginStaging();
    ExtensionRegistryReference staged = reference;
    for (const ExtensionRegistryReference& existing : m_writer.references()) {
        if (existing.id.compare(reference.id, Qt::CaseInsensitive) != 0)
            continue;
        if (existing.executionContract != ExecutionContract::CanonicalV1) {
            if (error)
                *error = QStringLiteral("Canonical plugin ID conflicts with a non-canonical reference.");
            return false;
        }
        // The stored spelling of the id wins: with "Viewer" stored and "viewer" passed in, the
        // staged reference is still "Viewer".
        staged.id = existing.id;
        // Package paths compare exactly after normalisation: only ids ignore letter case.
        if (keepExistingState || glim_plugin::normalizePackagePath(reference.packageRoot) !=
                                     glim_plugin::normalizePackagePath(existing.packageRoot)) {
            // The user's settings move to the staged reference, while package root, display name
            // and capability hints come from the new one. With keepExistingState false this
            // happens only if the package root changed: going from a/x to b/x keeps the stored
            // state, staying at a/x takes the state of the passed reference.
            staged.enabled = existing.enabled;
            staged.status = existing.status;
            staged.addedAt = existing.addedAt;
            staged.capabilityOrdering = existing.capabilityOrdering;
            staged.previewState = existing.previewState;
            staged.controlState = existing.controlState;
            staged.controlExtra = existing.controlExtra;
            staged.overrides = existing.overrides;
            staged.overridesExtra = existing.overridesExtra;
            staged.clearedOverrideKeys = existing.clearedOverrideKeys;
            staged.clearedArgumentKeys = existing.clearedArgumentKeys;
            staged.extraFields = existing.extraFields;
        }
        break;
    }

    // Works on a copy, because the untouched record is needed below for the defaults.
    ExtensionRecord shown = record;
    shown.id = staged.id;
    if (!staged.displayName.isEmpty())
        shown.name = staged.displayName;
    shown.state.packageRoot = staged.packageRoot;
    shown.state.enabled = staged.enabled;
    shown.state.addedAt = staged.addedAt;
    shown.state.previewState = staged.previewState;
    shown.state.controlState = staged.controlState;
    shown.state.ordering = staged.capabilityOrdering;
    // An ordering for a capability the record has no invocation for stays in the state but creates
    // no invocation.
    for (auto it = staged.capabilityOrdering.constBegin(); it != staged.capabilityOrdering.constEnd(); ++it) {
        auto inv = shown.invocations.find(it.key());
        if (inv != shown.invocations.end())
            inv->ordering = it.value();
    }
    // An override that is set but empty still replaces the manifest's extensions; only an unset
    // one leaves them.
    if (staged.overrides.extensions)
        shown.extensions = *staged.overrides.extensions;
    for (auto it = staged.overrides.arguments.constBegin(); it != staged.overrides.arguments.constEnd(); ++it) {
        auto inv = shown.invocations.find(it.key());
        if (inv != shown.invocations.end())
            inv->arguments = it.value();
    }

    QList<ExtensionRecord> records = m_snapshot.records();
    bool replaced = false;
    // Replacing in place keeps the record's position in the list; a new id goes to the end.
    for (ExtensionRecord& r : records) {
        if (r.id.compare(staged.id, Qt::CaseInsensitive) == 0) {
            r = shown;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        records.append(shown);
    // A separate registry tests the whole list first, so a refusal reaches neither the store nor
    // m_snapshot.
    ExtensionRegistry next;
    QStringList errors;
    if (!next.setRecords(records, &errors)) {
        if (error)
            *error = errors.join(QLatin1Char(' '));
        return false;
    }
    // The last step that can fail, which is why the defaults and the snapshot change only after
    // it.
    if (!m_writer.storeReference(staged, error))
        return false;
    // The defaults are the manifest's own values, before the user's overrides.
    if (record.capabilities.contains(ExtensionCapability::Property) &&
        record.invocations.contains(ExtensionCapability::Property))
        m_propertyDefaults.insert(
            reference.id,
            PropertyDefaults{record.extensions, record.invocations.value(ExtensionCapability::Property).arguments});
    // Taken from record and not from shown. With txt in the manifest and md as the override, the
    // page shows md while the default to return to stays txt.
    ManifestDefaults defaults{record.extensions, {}};
    for (auto it = record.invocations.constBegin(); it != record.invocations.constEnd(); ++it)
        defaults.arguments.insert(it.key(), it.value().arguments);
    m_manifestDefaults.insert(reference.id, defaults);
    invalidateReferences();
    m_snapshot = std::move(next);
    // The package now has a record, so it no longer counts as unresolved.
    removeIdIgnoringCase(m_retained, reference.id);
    return true;
}

// Stores the reference only: no record is passed, so the settings view stays as it is. The payload
// is tested for presence before its source is read.
bool ExtensionStateService::stageLegacyReference(const ExtensionRegistryReference& reference, QString* error)
{
    if (reference.executionContract != ExecutionContract::Legacy || !reference.legacyPayload ||
        reference.legacyPayload->source != LegacySource::PluginsLocal) {
        if (error)
            *error = QStringLiteral("Invalid legacy package reference.");
        return false;
    }
    if (!m_writer.isStaging())
        beginStaging();
    if (!m_writer.storeReference(reference, error))
        return false;
    invalidateReferences();
    return true;
}

// Makes sure a reference exists for the id, building one from the shown record if needed. Returns
// false when there is no such record or it cannot be turned into a reference.
bool ExtensionStateService::ensureReferenceStaged(QStringView id)
{
    // Starting at -1 gives the first PluginsLocal reference index 0; with indexes 0 and 3 in use
    // the new one gets 4. The loop finishes only if no reference matches, so the maximum then
    // covers the whole list.
    int highestIndex = -1;
    for (const ExtensionRegistryReference& r : m_writer.references()) {
        if (r.id.compare(id, Qt::CaseInsensitive) == 0)
            return true;
        if (r.legacyPayload && r.legacyPayload->source == LegacySource::PluginsLocal)
            highestIndex = qMax(highestIndex, r.legacyPayload->sourceIndex);
    }
    const std::optional<ExtensionRecord> found = m_snapshot.findExtensionRecord(id);
    if (!found)
        return false;
    const ExtensionRecord& record = *found;
    ExtensionRegistryReference ref;
    ref.id = record.id;
    ref.displayName = record.name;
    ref.capabilityHints = record.capabilities;
    // The record's own enabled state is not taken over: making a reference just to hold an edit,
    // such as a new ordering, must not switch the plug-in on.
    ref.enabled = false;
    ref.status = ExtensionStatus::Disabled;
    ref.capabilityOrdering = record.state.ordering;
    ref.previewState = record.state.previewState;
    if (record.executionContract == ExecutionContract::CanonicalV1) {
        ref.packageRoot = record.state.packageRoot;
        ref.manifestRelativePath = QStringLiteral("plugin.json");
        ref.executionContract = ExecutionContract::CanonicalV1;
        ref.addedAt = record.state.addedAt;
        // No reference with this id exists at this point, so there is no stored state to keep and
        // the flag has no effect.
        return stagePackage(ref, record, false);
    }
    if (record.executionContract != ExecutionContract::Legacy)
        return false;
    // The gate uses the version this service runs with, as the resolution did.
    if (!versionSatisfies(record.appMinVersion, programVersion()))
        return false;
    ref.executionContract = ExecutionContract::Legacy;
    // A time below 1 counts as unset and is replaced by the current time in seconds.
    ref.addedAt = record.state.addedAt >= 1 ? record.state.addedAt : QDateTime::currentSecsSinceEpoch();
    ref.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, highestIndex + 1, legacyViewerMapFromRecord(record)};
    return stageLegacyReference(ref);
}

// Gives null for a null object as well as for one of another class.
const ExtensionStateService* ExtensionStateService::fromObject(const QObject* object)
{
    return qobject_cast<const ExtensionStateService*>(object);
}
