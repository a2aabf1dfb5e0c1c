// The draft's custom control actions: the "(New Action)" record promoted, discarded or folded in, per-id edits
// dropped, and the check of every pending action before a commit.
#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

QString newProvisionalId()
{
    return QStringLiteral("user.control.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// m_promotedId is kept, because validateCustomActions calls this right after folding the record
// in, and a later validation needs the id to replace that action.
void ExtensionSettingsDraft::resetNewAction()
{
    m_newAction = UserControlAction();
    m_newActionEnabled.reset();
    m_newActionClose.reset();
    m_newActionSource.clear();
}

void ExtensionSettingsDraft::removeNewAction(const QString& id)
{
    m_newActions.removeIf([&id](const std::pair<QString, UserControlAction>& p) { return p.first == id; });
}

void ExtensionSettingsDraft::dropPendingEdits(const QString& id)
{
    if (id.isEmpty())
        return;
    removeEdits(id);
    // Without its id the folded action no longer belongs to the "(New Action)" record, and the
    // next fold makes a new id.
    if (id == m_promotedId)
        m_promotedId.clear();
}

void ExtensionSettingsDraft::removeEdits(const QString& id)
{
    m_enabled.remove(id);
    m_overrides.removeId(id);
    for (auto& perCapability : m_orderings)
        perCapability.remove(id);
    m_previewStates.remove(id);
    m_controlStates.remove(id);
    m_legacy.remove(id);
}

// Only the flags and the typed formats move to id. The record itself is not added to m_newActions
// here, so a caller that wants it must take it first: resetNewAction wipes it at the end. id must
// differ from the folded id, whose action is removed.
void ExtensionSettingsDraft::promoteNewAction(const QString& id)
{
    std::optional<bool> enabled = m_newActionEnabled;
    std::optional<bool> close = m_newActionClose;
    if (!m_promotedId.isEmpty()) {
        const QString folded = m_promotedId;
        // Read before dropPendingEdits erases them. If the folded action was disabled and only the
        // close choice is made now, id gets the old disabled flag and the new close choice.
        if (!enabled)
            enabled = enabledOverride(folded);
        if (!close)
            close = controlBehaviourOverride(folded);
        removeNewAction(folded);
        dropPendingEdits(folded);
        m_promotedId.clear();
    }
    if (enabled)
        setEnabled(id, *enabled);
    if (close)
        setControlBehaviourOverride(id, *close);
    const QString typed = m_overrides.pendingInput(kNewActionKey, ExtensionCapability::Control);
    m_overrides.setPendingInput(id, ExtensionCapability::Control, typed);
    m_overrides.setPendingInput(kNewActionKey, ExtensionCapability::Control, QString());
    resetNewAction();
}

void ExtensionSettingsDraft::discardNewAction()
{
    resetNewAction();
    if (m_promotedId.isEmpty())
        return;
    const QString folded = m_promotedId;
    removeNewAction(folded);
    dropPendingEdits(folded);
    m_promotedId.clear();
}

bool ExtensionSettingsDraft::validateCustomActions(SettingsValidationIssue* issue)
{
    const FormatValidator validator = glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Control});
    auto validateCustomAction = [&](const QString& key, UserControlAction& action, bool blankAllowed) {
        if (isPendingDeletion(key))
            return true;
        const QString typed = m_overrides.pendingInput(key, ExtensionCapability::Control);
        const bool blank = action.executable.trimmed().isEmpty() && action.arguments.isEmpty() &&
                           action.extensions.isEmpty() && action.note.trimmed().isEmpty() && typed.trimmed().isEmpty();
        if (blankAllowed && blank)
            return true;
        QString message;
        int field = 0;
        QStringList formats;
        // Blank typed text has nothing to parse (the parser would refuse it as an empty format).
        if (typed.trimmed().isEmpty() || parseFormatList(typed, validator, &formats, &message)) {
            // If the text parses to jpg and png and the action has jpg, only png is added. The
            // text is then cleared even if the executable check fails, so a second validation does
            // not parse it again.
            for (const QString& format : std::as_const(formats))
                if (!action.extensions.contains(format))
                    action.extensions << format;
            m_overrides.setPendingInput(key, ExtensionCapability::Control, QString());
            if (action.executable.trimmed().isEmpty()) {
                field = 1;
                message = QCoreApplication::translate("Plugin", "Action executable cannot be empty.");
            }
        }
        if (message.isEmpty())
            return true;
        if (issue) {
            issue->page = Controls;
            issue->extensionId = key;
            issue->field = field;
            issue->message = message;
            issue->displayName = QFileInfo(action.executable).completeBaseName();
        }
        return false;
    };

    // A QHash has no fixed order; sorting makes the same edited action be reported first on each
    // run when several are refused.
    QStringList keys = m_userActions.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : std::as_const(keys))
        if (!validateCustomAction(key, m_userActions[key], false))
            return false;
    for (auto& [key, action] : m_newActions)
        if (!validateCustomAction(key, action, false))
            return false;
    if (!validateCustomAction(kNewActionKey, m_newAction, true))
        return false;
    // Nothing to fold in. A second validation also ends here if the record was not filled in
    // again, since the first one emptied it; the action folded in then is in m_newActions and went
    // through the loop above.
    if (m_newAction.executable.trimmed().isEmpty())
        return true;

    const bool hadId = !m_promotedId.isEmpty();
    if (!hadId)
        m_promotedId = newProvisionalId();
    const auto folded =
        std::find_if(m_newActions.begin(), m_newActions.end(),
                     [this](const std::pair<QString, UserControlAction>& p) { return p.first == m_promotedId; });
    // A record filled in again after an earlier fold replaces that action under the same id, so it
    // does not become a second action.
    if (folded != m_newActions.end())
        folded->second = m_newAction;
    else
        m_newActions.append({m_promotedId, m_newAction});
    // A choice made now wins, then the flag kept from an earlier fold, then true: unset now and
    // false before gives false, unset on a first fold gives true.
    const bool enabled = m_newActionEnabled.value_or(hadId ? enabledOverride(m_promotedId).value_or(true) : true);
    const bool close = m_newActionClose.value_or(hadId ? controlBehaviourOverride(m_promotedId).value_or(true) : true);
    setEnabled(m_promotedId, enabled);
    setControlBehaviourOverride(m_promotedId, close);
    resetNewAction();
    return true;
}
