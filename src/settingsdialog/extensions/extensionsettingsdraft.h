#pragma once
// The plug-in settings edits not yet committed, shared by the Viewers, Controls and Properties pages while they are
// bound to the coordinator: enabled flags, removals, package folders to delete, extension and argument overrides,
// orderings, presentation and control states, older plug-in payloads and custom control actions. applyTo writes
// them into the extension state service (its staging, during a commit); the edits stay until clear().
//
// Guarded setters do nothing for an empty id or an id pending deletion.

#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <optional>

class ExtensionStateService;

class ExtensionSettingsDraft {
public:
    // The key of the Controls page's "(New Action)" row; never stored.
    static const QString kNewActionKey;

    void setEnabled(const QString& id, bool enabled);
    std::optional<bool> enabledOverride(const QString& id) const;
    bool hasEnabledOverride(const QString& id) const { return m_enabled.contains(id); }
    void clearEnabledOverride(const QString& id) { m_enabled.remove(id); }
    QHash<QString, bool>& enabledEdits() { return m_enabled; }
    const QHash<QString, bool>& enabledEdits() const { return m_enabled; }

    // Not guarded.
    void setExtensionsOverride(const QString& id, const QStringList& extensions);
    OverrideStageResult stageOverrides(const QList<ExtensionRecord>* records, const ExtensionStateService* service,
                                       const QString& id, ExtensionCapability capability, const QStringList& extensions,
                                       const QStringList& arguments, bool compareRawArguments, QStringList* errorsOut,
                                       const ExtensionRecordLookup& recordLookup)
    {
        return m_overrides.stage(records, service, id, capability, extensions, arguments, compareRawArguments,
                                 errorsOut, recordLookup);
    }
    // Writes the id's pending enabled flag, ordering and extensions ("formats" for Preview, else "extensions") into
    // a page's presentation map.
    void overlayPresentation(const QString& id, ExtensionCapability capability, QVariantMap& map,
                             const QList<ExtensionRecord>* records, const ExtensionStateService* service) const;

    // Marking drops every other per-id edit of the id (custom actions stay, skipped by applyTo); unmarking brings
    // none of them back.
    void setPendingDeletion(const QString& id, bool pending);
    bool isPendingDeletion(const QString& id) const { return m_pendingDeletions.contains(id); }
    void clearPendingDeletion(const QString& id) { m_pendingDeletions.remove(id); }
    QSet<QString>& pendingDeletions() { return m_pendingDeletions; }
    const QSet<QString>& pendingDeletions() const { return m_pendingDeletions; }

    // Package folders to delete at commit; paths compare as package paths do (letter case kept).
    void addPackageDeletion(const glim_plugin::PackagePath& path);
    void removePackageDeletion(const glim_plugin::PackagePath& path);
    QList<glim_plugin::PackagePath>& pendingPackageDeletions() { return m_packageDeletions; }
    const QList<glim_plugin::PackagePath>& pendingPackageDeletions() const { return m_packageDeletions; }

    void setOrdering(const QString& id, ExtensionCapability capability, int order);
    std::optional<int> orderingOverride(const QString& id, ExtensionCapability capability) const;
    bool hasOrderingOverride(const QString& id, ExtensionCapability capability) const;
    // One shared empty hash for a capability without edits; don't keep the reference across edits.
    const QHash<QString, int>& orderingOverrides(ExtensionCapability capability) const;

    void setPreviewState(const QString& id, const ExtensionPreviewState& state);
    std::optional<ExtensionPreviewState> previewState(const QString& id) const;
    bool hasPreviewState(const QString& id) const { return m_previewStates.contains(id); }
    void setControlBehaviourOverride(const QString& id, bool closeAfterSuccess);
    std::optional<bool> controlBehaviourOverride(const QString& id) const;
    bool hasControlBehaviourOverride(const QString& id) const { return m_controlStates.contains(id); }

    // Stores the payload with "enabled" as a bool (true when missing) and takes that flag over as the enabled edit.
    void setLegacyDraft(const QString& id, const QVariantMap& payload);
    std::optional<QVariantMap> legacyDraft(const QString& id) const;
    bool hasLegacyDraft(const QString& id) const { return m_legacy.contains(id); }

    // Custom control actions: edited stored ones by registry id, ones added in the dialog by provisional id (in
    // creation order), and the "(New Action)" editor's record with its transient choices.
    QHash<QString, UserControlAction>& userControlActions() { return m_userActions; }
    QList<std::pair<QString, UserControlAction>>& newUserControlActions() { return m_newActions; }
    // Provisional id -> the id the service gave the action in the last applyTo.
    const QHash<QString, QString>& createdActionIds() const { return m_createdIds; }
    UserControlAction& newActionDraft() { return m_newAction; }
    std::optional<bool>& newActionEnabled() { return m_newActionEnabled; }
    std::optional<bool>& newActionCloseAfterSuccess() { return m_newActionClose; }
    QString& newActionSourcePath() { return m_newActionSource; }
    const QString& promotedNewActionId() const { return m_promotedId; }
    void setNewActionDraft(const UserControlAction& action) { m_newAction = action; }
    // Hands the "(New Action)" record's choices and typed formats to the key just made for it; an action folded in
    // by an earlier validation goes, its flags carried over unless chosen anew.
    void promoteNewAction(const QString& id);
    // Forgets the "(New Action)" record and an action folded in from it.
    void discardNewAction();
    // Every per-id edit of the id (not its removal mark, package folders or actions).
    void dropPendingEdits(const QString& id);
    // Checks every pending custom action (edited, added, then "(New Action)" as "custom:new"); typed formats become
    // the action's extensions on the way. False with the issue filled at the first refusal. When all pass, a
    // "(New Action)" record with an executable is folded in as an added action.
    bool validateCustomActions(SettingsValidationIssue* issue);

    CapabilityOverrideDraft& overrides() { return m_overrides; }
    const CapabilityOverrideDraft& overrides() const { return m_overrides; }

    // Writes every edit into the service in a fixed order; false with the service's error at the first refused
    // write. Ids pending deletion get only their removal. True without a service.
    bool applyTo(ExtensionStateService* service, QString* error);
    bool isEmpty() const;
    void clear();

private:
    bool guarded(const QString& id) const { return id.isEmpty() || m_pendingDeletions.contains(id); }
    void resetNewAction();
    void removeNewAction(const QString& id);
    // The per-id edits that dropPendingEdits drops, without touching the promoted action.
    void removeEdits(const QString& id);

    QHash<QString, bool> m_enabled;
    QSet<QString> m_pendingDeletions;
    QList<glim_plugin::PackagePath> m_packageDeletions;
    CapabilityOverrideDraft m_overrides;
    QHash<ExtensionCapability, QHash<QString, int>> m_orderings;
    QHash<QString, ExtensionPreviewState> m_previewStates;
    QHash<QString, bool> m_controlStates;
    QHash<QString, QVariantMap> m_legacy;
    QHash<QString, UserControlAction> m_userActions;
    QList<std::pair<QString, UserControlAction>> m_newActions;
    UserControlAction m_newAction;
    std::optional<bool> m_newActionEnabled;
    std::optional<bool> m_newActionClose;
    QString m_newActionSource;
    QString m_promotedId;
    QHash<QString, QString> m_createdIds;
};
