/*
 * Validates the whole settings draft before it is committed and turns typed formats into overrides
 * on the way. prepare is called first, and again until it returns true, so that the manifests are
 * at hand; check then runs its steps in a fixed order and stops at the first failure. recordFor
 * supplies the record each override is checked against, and reportIssue turns the errors into one
 * issue for the page concerned. The steps share the draft, which check changes, so a later step
 * sees what an earlier one stored.
 */
#include "settingsdialog/extensions/extensiondraftcheck.h"
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/extensionmanifestloader.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/extensions/preparedpackagecandidates.h"
#include "settingsdialog/extensions/settingspluginpage.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionstateservice.h"
#include "plugins/manifestvalidators.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The order in which a plug-in's capabilities are checked; it also decides which page gets an
// error that concerns the plug-in as a whole.
constexpr ExtensionCapability kCapabilityOrder[] = {ExtensionCapability::Preview, ExtensionCapability::Control,
                                                    ExtensionCapability::Property};

// Sorting makes the first reported failure the same on each run, whatever the container's own
// order. The keys are a copy, so a loop over them may change the container.
template <class Container> QStringList sortedKeys(const Container& container)
{
    QStringList keys;
    if constexpr (std::is_same_v<Container, QSet<QString>>)
        keys = QStringList(container.cbegin(), container.cend());
    else
        keys = container.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

ExtensionDraftCheck::ExtensionDraftCheck(ExtensionSettingsDraft& draft, PreparedPackageCandidates& candidates,
                                         ExtensionManifestLoader& loader)
    : m_draft(draft), m_candidates(candidates), m_loader(loader)
{
}

void ExtensionDraftCheck::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                      const QList<ExtensionRegistryReference>* references)
{
    m_records = records;
    m_service = service;
    m_references = references;
}

bool ExtensionDraftCheck::prepare()
{
    // Collects just the manifests that neither the candidates keep nor the loader knows, so
    // repeated calls don't request the same ones again.
    QList<ExtensionRegistryReference> missing;
    for (const ExtensionRegistryReference& ref :
         referencesWithManifests(m_service, m_references, m_candidates.list(), m_draft)) {
        const QString key = ExtensionManifestLoader::key(ref);
        if (!m_candidates.keepsManifest(key) && !m_loader.isKnown(key))
            missing << ref;
    }
    if (!missing.isEmpty())
        m_loader.load(missing);
    // Also false while loads from an earlier call are still running, even if this call found
    // nothing missing.
    return !m_loader.isLoading();
}

std::optional<ExtensionRecord> ExtensionDraftCheck::recordFor(const QString& id) const
{
    // A prepared candidate goes first, so an update is validated against its new manifest and not
    // against the installed one.
    if (std::optional<ExtensionRecord> prepared = m_candidates.preparedManifest(id))
        return prepared;
    // When a record list is set its answer is final: an id it lacks is not looked up in the
    // service.
    if (m_records)
        return findRecordIn(m_records, id);
    return m_service ? m_service->currentSnapshot()->findExtensionRecord(id) : std::nullopt;
}

std::optional<ViewerNameConflict> ExtensionDraftCheck::viewerNameConflict() const
{
    return firstViewerNameConflict(effectivePreviewRecords(
        m_service, m_records, m_references, m_candidates.list(), m_draft,
        [this](const ExtensionRegistryReference& ref) { return m_candidates.manifestOf(ref); }));
}

QString ExtensionDraftCheck::viewerConflictMessage(const ViewerNameConflict& conflict)
{
    // The second viewer is named first, as the one that can't be enabled. The three names are
    // filled in by one arg call, so a "%2" inside a plug-in's name is not replaced in turn.
    return QCoreApplication::translate("Plugin", "Cannot enable '%1' because it conflicts with '%2' (both use viewer "
                                                 "registration name '%3').")
        .arg(conflict.secondName, conflict.firstName, conflict.viewerName);
}

// The result is false in every case, so a failing step can return this call directly. A null issue
// is allowed and means that the caller wants only the result.
bool ExtensionDraftCheck::reportIssue(SettingsValidationIssue* issue, const QString& id, ExtensionCapability capability,
                                      int field, const QStringList& messages) const
{
    if (issue) {
        issue->page = capability == ExtensionCapability::Control    ? Controls
                      : capability == ExtensionCapability::Property ? Properties
                                                                    : Viewers;
        issue->extensionId = id;
        issue->field = field;
        issue->message = messages.join(QLatin1Char('\n'));
        // With no record for the id, the id itself is shown as the name.
        const std::optional<ExtensionRecord> record = recordFor(id);
        issue->displayName = record ? record->name : id;
    }
    return false;
}

// A failed check does not undo earlier steps: formats already turned into overrides stay so in the
// draft.
bool ExtensionDraftCheck::check(const QList<SettingsPluginPage*>& pages, SettingsValidationIssue* issue)
{
    for (SettingsPluginPage* page : pages)
        if (!page->validate(issue))
            return false;

    // Formats typed for a stored custom action are checked together with that action.
    CapabilityOverrideDraft& overrides = m_draft.overrides();
    // validateCustomActions works on the draft, so a stored action with typed formats is copied
    // there first. An action already in the draft is kept, because it may hold the user's edits.
    if (m_service) {
        for (const ExtensionRegistryReference& ref : m_service->references()) {
            if (ref.userControlAction &&
                !overrides.pendingInput(ref.id, ExtensionCapability::Control).trimmed().isEmpty() &&
                !m_draft.userControlActions().contains(ref.id))
                m_draft.userControlActions().insert(ref.id, *ref.userControlAction);
        }
    }
    if (!m_draft.validateCustomActions(issue))
        return false;

    // Typed but unconfirmed formats become ordinary overrides once they pass.
    for (const QString& id : sortedKeys(overrides.pendingInputs())) {
        if (m_draft.isPendingDeletion(id))
            continue;
        const std::optional<ExtensionRecord> record = recordFor(id);
        if (!record)
            continue;
        for (ExtensionCapability capability : kCapabilityOrder) {
            const QString typed = overrides.pendingInput(id, capability);
            if (typed.trimmed().isEmpty())
                continue;
            // Typed formats extend the list instead of replacing it: png in effect and webp typed
            // gives png, webp to validate. The list is fetched anew for each capability, since the
            // previous one may just have stored an override for the same id.
            QStringList current = overrides.effectiveExtensions(id, record->extensions, record->extensions);
            QStringList parsed;
            QString error;
            if (!parseFormatList(typed, glim_settings_plugin::makePluginFormatValidator(record->capabilities), &parsed,
                                 &error))
                return reportIssue(issue, id, capability, 0, {error});
            current += parsed;
            QStringList normalized;
            QStringList errors;
            if (!validateExtensionsOverride(record->capabilities, current, &normalized, &errors))
                return reportIssue(issue, id, capability, 0, errors);
            // The input is cleared only once its formats are stored, so a second check doesn't add
            // them again, and input that fails stays for the user to correct.
            m_draft.setExtensionsOverride(id, normalized);
            overrides.setPendingInput(id, capability, QString());
        }
    }

    for (const QString& id : sortedKeys(overrides.extensionsOverrides())) {
        const std::optional<ExtensionRecord> record = recordFor(id);
        if (!record || m_draft.isPendingDeletion(id))
            continue;
        QStringList errors;
        // No normalized list is requested: this only tests the override and leaves it as stored.
        if (!validateExtensionsOverride(record->capabilities, overrides.extensionsOverride(id), nullptr, &errors)) {
            // The format list belongs to the plug-in, not to one capability, so the error goes to
            // the first declared one: a plug-in with Control and Property is reported on the
            // Controls page.
            const auto declared = std::find_if(std::begin(kCapabilityOrder), std::end(kCapabilityOrder),
                                               [&](ExtensionCapability c) { return record->capabilities.contains(c); });
            return reportIssue(issue, id,
                               declared != std::end(kCapabilityOrder) ? *declared : ExtensionCapability::Preview, 0,
                               errors);
        }
    }

    for (const QString& id : sortedKeys(overrides.capabilityOverrides())) {
        const std::optional<ExtensionRecord> record = recordFor(id);
        if (!record || m_draft.isPendingDeletion(id))
            continue;
        for (ExtensionCapability capability : kCapabilityOrder) {
            if (!overrides.hasCapabilityOverride(id, capability))
                continue;
            QStringList errors;
            // Argument errors are reported with field 2, format errors with field 0.
            if (!validateArgumentsOverride(*record, capability, overrides.capabilityOverride(id, capability), nullptr,
                                           &errors))
                return reportIssue(issue, id, capability, 2, errors);
        }
    }

    // Comes last because it depends on the format overrides settled above: a viewer left without
    // formats drops out and can't conflict.
    if (const std::optional<ViewerNameConflict> conflict = viewerNameConflict()) {
        if (issue) {
            issue->page = Viewers;
            issue->extensionId = conflict->secondId;
            issue->displayName = conflict->secondName;
            issue->field = 0;
            issue->message = viewerConflictMessage(*conflict);
        }
        return false;
    }
    return true;
}
