#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/extensions/extensionstagingtarget.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QUuid>

#include <functional>

#include <algorithm>

void ExtensionSettingsDraft::setEnabled(const QString& id, bool enabled)
{
    if (!guarded(id))
        m_enabled.insert(id, enabled);
}

std::optional<bool> ExtensionSettingsDraft::enabledOverride(const QString& id) const
{
    const auto it = m_enabled.constFind(id);
    return it == m_enabled.cend() ? std::nullopt : std::optional<bool>(*it);
}

void ExtensionSettingsDraft::setExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_overrides.setExtensionsOverride(id, extensions);
}

void ExtensionSettingsDraft::setPendingDeletion(const QString& id, bool pending)
{
    if (id.isEmpty())
        return;
    if (!pending) {
        m_pendingDeletions.remove(id);
        return;
    }
    m_pendingDeletions.insert(id);
    m_enabled.remove(id);
    m_overrides.removeId(id);
    for (auto& perCapability : m_orderings)
        perCapability.remove(id);
    m_previewStates.remove(id);
    m_controlStates.remove(id);
    m_legacy.remove(id);
}

void ExtensionSettingsDraft::addPackageDeletion(const glim_plugin::PackagePath& path)
{
    if (!m_packageDeletions.contains(path))
        m_packageDeletions.append(path);
}

void ExtensionSettingsDraft::removePackageDeletion(const glim_plugin::PackagePath& path)
{
    m_packageDeletions.removeIf([&path](const glim_plugin::PackagePath& p) { return p == path; });
}

void ExtensionSettingsDraft::setOrdering(const QString& id, ExtensionCapability capability, int order)
{
    if (!guarded(id))
        m_orderings[capability].insert(id, order);
}

std::optional<int> ExtensionSettingsDraft::orderingOverride(const QString& id, ExtensionCapability capability) const
{
    const auto& map = orderingOverrides(capability);
    const auto it = map.constFind(id);
    return it == map.cend() ? std::nullopt : std::optional<int>(*it);
}

const QHash<QString, int>& ExtensionSettingsDraft::orderingOverrides(ExtensionCapability capability) const
{
    static const QHash<QString, int> none;
    const auto it = m_orderings.constFind(capability);
    return it == m_orderings.cend() ? none : *it;
}

void ExtensionSettingsDraft::setPreviewState(const QString& id, const ExtensionPreviewState& state)
{
    if (!guarded(id))
        m_previewStates.insert(id, state);
}

std::optional<ExtensionPreviewState> ExtensionSettingsDraft::previewState(const QString& id) const
{
    const auto it = m_previewStates.constFind(id);
    return it == m_previewStates.cend() ? std::nullopt : std::optional<ExtensionPreviewState>(*it);
}

void ExtensionSettingsDraft::setControlBehaviourOverride(const QString& id, bool closeAfterSuccess)
{
    if (!guarded(id))
        m_controlStates.insert(id, closeAfterSuccess);
}

std::optional<bool> ExtensionSettingsDraft::controlBehaviourOverride(const QString& id) const
{
    const auto it = m_controlStates.constFind(id);
    return it == m_controlStates.cend() ? std::nullopt : std::optional<bool>(*it);
}

void ExtensionSettingsDraft::setLegacyDraft(const QString& id, const QVariantMap& payload)
{
    if (guarded(id))
        return;
    QVariantMap copy = payload;
    const bool enabled = copy.value(QStringLiteral("enabled"), true).toBool();
    copy.insert(QStringLiteral("enabled"), enabled);
    m_legacy.insert(id, copy);
    m_enabled.insert(id, enabled);
}

std::optional<QVariantMap> ExtensionSettingsDraft::legacyDraft(const QString& id) const
{
    const auto it = m_legacy.constFind(id);
    return it == m_legacy.cend() ? std::nullopt : std::optional<QVariantMap>(*it);
}

bool ExtensionSettingsDraft::isEmpty() const
{
    return m_enabled.isEmpty() && m_pendingDeletions.isEmpty() && m_packageDeletions.isEmpty() && m_legacy.isEmpty() &&
           m_userActions.isEmpty() && m_newActions.isEmpty() && m_orderings.isEmpty() && m_previewStates.isEmpty() &&
           m_controlStates.isEmpty() && m_overrides.extensionsOverrides().isEmpty() &&
           m_overrides.extensionsResets().isEmpty() && m_overrides.capabilityOverrides().isEmpty() &&
           m_overrides.capabilityResets().isEmpty();
}

bool ExtensionSettingsDraft::applyTo(ExtensionStagingTarget* target, QString* error)
{
    if (!target)
        return true;
    auto find = [target](const QString& id) -> std::optional<ExtensionRegistryReference> {
        for (const ExtensionRegistryReference& ref : target->stagedRegistryItems()) {
            if (ref.id == id)
                return ref;
        }
        return std::nullopt;
    };
    // Changes one staged reference; an id the staging does not hold has nothing to change.
    auto edit = [&](const QString& id, const std::function<void(ExtensionRegistryReference&)>& change) {
        std::optional<ExtensionRegistryReference> ref = find(id);
        if (!ref)
            return true;
        change(*ref);
        return target->storeReference(*ref, error);
    };

    QStringList ids = m_userActions.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : std::as_const(ids)) {
        if (isPendingDeletion(id))
            continue;
        const UserControlAction action = m_userActions.value(id);
        if (!edit(id, [&action](ExtensionRegistryReference& r) { r.userControlAction = action; }))
            return false;
    }
    for (const auto& [provisional, action] : std::as_const(m_newActions)) {
        if (isPendingDeletion(provisional))
            continue;
        QString id = m_createdIds.value(provisional);
        if (id.isEmpty()) {
            id = provisional.isEmpty() ? QStringLiteral("user.control.") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                       : provisional;
        }
        ExtensionRegistryReference ref;
        ref.id = id;
        ref.executionContract = ExecutionContract::UserControlV1;
        ref.userControlAction = action;
        ref.capabilityHints = {ExtensionCapability::Control};
        if (!target->storeReference(ref, error))
            return false;
        m_createdIds.insert(provisional, id);
    }
    for (const QString& id : std::as_const(m_pendingDeletions)) {
        if (!target->removeReference(mappedId(id), error))
            return false;
    }
    for (auto cap = m_orderings.cbegin(); cap != m_orderings.cend(); ++cap) {
        for (auto it = cap->cbegin(); it != cap->cend(); ++it) {
            const ExtensionCapability capability = cap.key();
            const int order = it.value();
            if (!isPendingDeletion(it.key()) &&
                !edit(mappedId(it.key()), [&](ExtensionRegistryReference& r) { r.capabilityOrdering[capability] = order; }))
                return false;
        }
    }
    for (auto it = m_previewStates.cbegin(); it != m_previewStates.cend(); ++it) {
        const ExtensionPreviewState state = it.value();
        if (!isPendingDeletion(it.key()) &&
            !edit(mappedId(it.key()), [&state](ExtensionRegistryReference& r) { r.previewState = state; }))
            return false;
    }
    for (auto it = m_controlStates.cbegin(); it != m_controlStates.cend(); ++it) {
        const bool close = it.value();
        if (!isPendingDeletion(it.key()) && !edit(mappedId(it.key()), [close](ExtensionRegistryReference& r) {
                r.controlState = ExtensionControlState{close};
            }))
            return false;
    }
    for (auto it = m_overrides.extensionsOverrides().cbegin(); it != m_overrides.extensionsOverrides().cend(); ++it) {
        const QStringList list = it.value();
        if (!isPendingDeletion(it.key()) &&
            !edit(mappedId(it.key()), [&list](ExtensionRegistryReference& r) { r.overrides.extensions = list; }))
            return false;
    }
    for (const QString& id : m_overrides.extensionsResets()) {
        if (!isPendingDeletion(id) &&
            !edit(mappedId(id), [](ExtensionRegistryReference& r) { r.overrides.extensions.reset(); }))
            return false;
    }
    for (auto it = m_overrides.capabilityOverrides().cbegin(); it != m_overrides.capabilityOverrides().cend(); ++it) {
        const auto lists = it.value();
        if (!isPendingDeletion(it.key()) && !edit(mappedId(it.key()), [&lists](ExtensionRegistryReference& r) {
                for (auto l = lists.cbegin(); l != lists.cend(); ++l)
                    r.overrides.arguments.insert(l.key(), l.value());
            }))
            return false;
    }
    for (auto it = m_overrides.capabilityResets().cbegin(); it != m_overrides.capabilityResets().cend(); ++it) {
        const auto caps = it.value();
        if (!isPendingDeletion(it.key()) && !edit(mappedId(it.key()), [&caps](ExtensionRegistryReference& r) {
                for (ExtensionCapability c : caps)
                    r.overrides.arguments.remove(c);
            }))
            return false;
    }
    for (auto it = m_legacy.cbegin(); it != m_legacy.cend(); ++it) {
        const QVariantMap data = it.value();
        if (!isPendingDeletion(it.key()) && !edit(it.key(), [&data](ExtensionRegistryReference& r) {
                if (!r.legacyPayload)
                    r.legacyPayload = LegacyPayload{};
                r.legacyPayload->data = data;
            }))
            return false;
    }
    for (auto it = m_enabled.cbegin(); it != m_enabled.cend(); ++it) {
        const bool enabled = it.value();
        if (!isPendingDeletion(it.key()) &&
            !edit(mappedId(it.key()), [enabled](ExtensionRegistryReference& r) { r.enabled = enabled; }))
            return false;
    }
    return true;
}

bool NewActionDraft::isBlank() const
{
    return action.executable.trimmed().isEmpty() && action.arguments.isEmpty() && action.extensions.isEmpty() &&
           action.note.trimmed().isEmpty();
}

void ExtensionSettingsDraft::promoteNewAction()
{
    const bool hadId = !m_newAction.provisionalId.isEmpty();
    if (!hadId)
        m_newAction.provisionalId = QStringLiteral("user.control.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString id = m_newAction.provisionalId;
    auto it = std::find_if(m_newActions.begin(), m_newActions.end(), [&id](const auto& p) { return p.first == id; });
    if (it != m_newActions.end())
        it->second = m_newAction.action;
    else
        m_newActions.append({id, m_newAction.action});
    const bool enabled = m_newAction.enabled.value_or(hadId ? m_enabled.value(id, true) : true);
    setEnabled(id, enabled);
    const bool close = m_newAction.closeAfterSuccess.value_or(hadId ? m_controlStates.value(id, true) : true);
    setControlBehaviourOverride(id, close);
    m_newAction = NewActionDraft();
}

bool ExtensionSettingsDraft::validateCustomActions(SettingsValidationIssue* issue)
{
    const FormatValidator validator = glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Control});
    auto check = [&](const QString& id, UserControlAction& action) {
        QString error;
        QStringList entries;
        const QString typed = m_overrides.pendingInput(id, ExtensionCapability::Control);
        int field = -1;
        if (!typed.trimmed().isEmpty() && !parseFormatList(typed, validator, &entries, &error)) {
            field = 0;
        } else {
            for (const QString& entry : std::as_const(entries)) {
                if (!action.extensions.contains(entry))
                    action.extensions << entry;
            }
            m_overrides.setPendingInput(id, ExtensionCapability::Control, QString());
            if (action.executable.trimmed().isEmpty()) {
                field = 1;
                error = QCoreApplication::translate("Plugin", "Action executable cannot be empty.");
            }
        }
        if (field < 0)
            return true;
        if (issue) {
            issue->page = PluginSettingsPage::Controls;
            issue->extensionId = id;
            issue->field = field;
            issue->message = error;
            issue->displayName = QFileInfo(action.executable).completeBaseName();
        }
        return false;
    };
    QStringList ids = m_userActions.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : std::as_const(ids)) {
        if (!isPendingDeletion(id) && !check(id, m_userActions[id]))
            return false;
    }
    for (auto& [id, action] : m_newActions) {
        if (!isPendingDeletion(id) && !check(id, action))
            return false;
    }
    const QString newId = QStringLiteral("custom:new");
    const bool blank = m_newAction.isBlank() && m_overrides.pendingInput(newId, ExtensionCapability::Control).isEmpty();
    if (!blank && !check(newId, m_newAction.action))
        return false;
    if (!m_newAction.action.executable.trimmed().isEmpty())
        promoteNewAction();
    return true;
}

void ExtensionSettingsDraft::clear()
{
    *this = ExtensionSettingsDraft();
}
