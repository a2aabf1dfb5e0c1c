/*
 * Resolves stored references into records, drops those whose viewer names clash, and returns
 * either a settings snapshot or a refresh that also updates the store and a runtime registry. Each
 * public call sends a fresh Pass through resolve(), so its lists do not outlive the call. A
 * refresh checks the records, saves the references and only then publishes, so a failure on the
 * way leaves the runtime registry as it was.
 */
#include "plugins/extensionsourcecoordinator.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/unreferencedpackages.h"

#include <functional>

struct ExtensionSourceCoordinator::Pass {
    bool writing = false;   // refresh: a runtime list and a write list besides the settings list
    bool preloaded = false; // the stored references were given: the store is not read
    ExtensionSourceRefreshResult result;
    QList<ExtensionRecord> settings;
    QList<ExtensionRecord> runtime;
    // Not changed by the resolution, so the conflict check can go back to a reference as it was
    // loaded.
    QList<ExtensionRegistryReference> stored;
    QList<ExtensionRegistryReference> writes;

    // One reference per id goes back to the store: a later form of the same id (a resolved reference that the
    // conflict check then retains) replaces the earlier one, which the store would refuse as a duplicate.
    void write(const ExtensionRegistryReference& ref)
    {
        for (ExtensionRegistryReference& w : writes) {
            if (w.id == ref.id) {
                w = ref;
                return;
            }
        }
        writes.append(ref);
    }
    void retain(ExtensionRegistryReference ref)
    {
        // Has to precede the move below, which leaves ref without its content.
        if (writing)
            write(ref);
        result.retainedReferences.append(std::move(ref));
    }
};

namespace {

// Removes at most one record and returns at once, since the index no longer fits the shortened
// list. An unknown id changes nothing.
void removeFirst(QList<ExtensionRecord>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            list.removeAt(i);
            return;
        }
    }
}

} // namespace

ExtensionSourceCoordinator::ExtensionSourceCoordinator(ExtensionReferenceStore* store, ExtensionServiceContext context)
    : m_store(store), m_context(std::move(context))
{
}

// With neither a store nor given references the stored list is empty, and the pass still goes on
// to the unreferenced packages.
void ExtensionSourceCoordinator::resolve(Pass& pass)
{
    ExtensionSourceRefreshResult& result = pass.result;
    if (m_store && !pass.preloaded) {
        QStringList loadWarnings;
        pass.stored = m_store->loadReferences(&loadWarnings);
        result.warnings += loadWarnings;
    }
    for (const ExtensionRegistryReference& ref : std::as_const(pass.stored)) {
        ReferenceResolution r;
        switch (ref.executionContract) {
        case ExecutionContract::UserControlV1:
            r = resolveUserControlReference(ref, &result.warnings);
            break;
        case ExecutionContract::Legacy:
            r = resolveLegacyReference(ref, m_context, &result.warnings);
            break;
        default:
            r = resolveCanonicalReference(ref, m_context, &result.warnings);
            break;
        }
        // A retained reference takes precedence over a record: the extension yields no record in
        // this pass, but its reference is reported and, in a refresh, saved.
        if (r.retainedReference) {
            pass.retain(std::move(*r.retainedReference));
            continue;
        }
        if (!r.record)
            continue;
        // Only canonical references are saved in resolved form or supply defaults; the defaults
        // are keyed by the reference's id.
        if (ref.executionContract == ExecutionContract::CanonicalV1) {
            if (pass.writing && r.resolvedReference)
                pass.write(*r.resolvedReference);
            if (r.propertyDefaults)
                result.propertyDefaults.insert(ref.id, *r.propertyDefaults);
            if (r.manifestDefaults)
                result.manifestDefaults.insert(ref.id, *r.manifestDefaults);
        }
        pass.settings.append(*r.record);
        if (pass.writing)
            pass.runtime.append(*r.record);
    }

    // Both plug-ins of a viewer-name clash are dropped; their references stay with the reason.
    QList<ExtensionRecord>& scanned = pass.writing ? pass.runtime : pass.settings;
    const QList<ViewerNameConflict> conflicts = collectViewerNameConflicts(scanned);
    if (!conflicts.isEmpty()) {
        // A set, because one id can be in several conflicts: with A against B and B against C,
        // each of the three is handled once.
        QSet<QString> ids;
        for (const ViewerNameConflict& c : conflicts) {
            ids.insert(c.firstId);
            ids.insert(c.secondId);
        }
        for (const QString& id : std::as_const(ids)) {
            const ExtensionRecord* record = nullptr;
            for (const ExtensionRecord& r : std::as_const(scanned)) {
                if (r.id == id) {
                    record = &r;
                    break;
                }
            }
            if (!record)
                continue;
            QString viewerName = record->name;
            QString other;
            // The first conflict that names the id supplies the text, so an id with several
            // conflicts gets a single diagnostic.
            for (const ViewerNameConflict& c : conflicts) {
                if (c.firstId == id || c.secondId == id) {
                    viewerName = c.viewerName;
                    other = c.firstId == id ? c.secondName : c.firstName;
                    break;
                }
            }
            // Retains the reference as loaded, plus the reason; in a refresh it replaces the
            // resolved form already queued under this id.
            for (const ExtensionRegistryReference& ref : std::as_const(pass.stored)) {
                if (ref.id != id)
                    continue;
                ExtensionRegistryReference copy = ref;
                const QString line =
                    QStringLiteral("Conflicting runtime viewer name '%1' with plugin '%2'.").arg(viewerName, other);
                // An earlier refresh may have saved the same line, which must not pile up.
                if (!copy.diagnostics.contains(line))
                    copy.diagnostics << line;
                pass.retain(std::move(copy));
                result.warnings << QStringLiteral("Extension '%1' has conflicting runtime viewer name '%2'; retaining "
                                                  "reference only.")
                                       .arg(id, viewerName);
                break;
            }
            // Ends the use of record, which points into this list. In a refresh the settings list
            // holds the same record and must lose it too.
            removeFirst(scanned, id);
            if (pass.writing)
                removeFirst(pass.settings, id);
        }
    }

    // Comes last so that it works with the settings left after the conflict check and the
    // references retained there.
    addUnreferencedPackages(m_context, pass.settings, result.retainedReferences, result.warnings);
}

ExtensionSourceRefreshResult ExtensionSourceCoordinator::refresh(ExtensionRegistry& runtime)
{
    Pass pass;
    pass.writing = true;
    resolve(pass);
    ExtensionSourceRefreshResult& result = pass.result;
    ExtensionRegistry settingsView;
    ExtensionRegistry runtimeView;
    QStringList errors;
    // Both lists are tried on temporary registries before anything is saved. The second is not
    // tried if the first fails, so errors then covers only the first.
    if (!settingsView.setRecords(pass.settings, &errors) || !runtimeView.setRecords(pass.runtime, &errors)) {
        result.errors += errors;
        return result;
    }
    QString error;
    // A store is needed only when there is something to write; with no references queued, a
    // refresh without a store succeeds.
    if (!pass.writes.isEmpty() && (!m_store || !m_store->upsertReferences(pass.writes, &error))) {
        result.errors << (m_store ? error : QStringLiteral("Extension registry store is unavailable."));
        return result;
    }
    // The result needs no check, as runtimeView has just accepted the same list.
    runtime.setRecords(pass.runtime);
    result.records = pass.settings;
    result.applied = true;
    return result;
}

// Queues no writes and does not pass the records through setRecords(); applied is set although
// nothing is published.
ExtensionSourceRefreshResult ExtensionSourceCoordinator::buildSettingsSnapshot()
{
    Pass pass;
    resolve(pass);
    pass.result.records = std::move(pass.settings);
    pass.result.applied = true;
    // The result is a member of a local, so without std::move it would be copied.
    return std::move(pass.result);
}

ExtensionSourceRefreshResult ExtensionSourceCoordinator::buildSettingsSnapshot(QList<ExtensionRegistryReference> stored,
                                                                               QStringList loadWarnings)
{
    Pass pass;
    // Set before resolve(), which would otherwise load from the store and overwrite the given
    // references.
    pass.preloaded = true;
    pass.stored = std::move(stored);
    pass.result.warnings = std::move(loadWarnings);
    resolve(pass);
    pass.result.records = std::move(pass.settings);
    pass.result.applied = true;
    return std::move(pass.result);
}
