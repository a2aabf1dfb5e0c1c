#pragma once
// The plug-in settings edits not yet committed, shared by the Viewers, Controls and Properties pages while they are
// bound to the coordinator: enabled flags, removals, package folders to delete, extension and argument overrides,
// orderings, presentation and control states, older plug-in payloads and custom control actions. applyTo writes
// them into the staged extension state; the edits stay until clear().

#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <optional>

class ExtensionStagingTarget;

// The custom control action being composed on the Controls page, before it becomes an added action.
struct NewActionDraft {
    UserControlAction action;
    std::optional<bool> enabled;
    std::optional<bool> closeAfterSuccess;
    QString provisionalId; // empty until first needed
    bool isBlank() const;
};

class ExtensionSettingsDraft {
public:
    // Guarded setters do nothing for an empty id or an id pending deletion.
    void setEnabled(const QString& id, bool enabled);
    std::optional<bool> enabledOverride(const QString& id) const;
    bool hasEnabledOverride(const QString& id) const { return m_enabled.contains(id); }
    void clearEnabledOverride(const QString& id) { m_enabled.remove(id); }
    QHash<QString, bool>& enabledEdits() { return m_enabled; }

    void setExtensionsOverride(const QString& id, const QStringList& extensions);

    void setPendingDeletion(const QString& id, bool pending);
    bool isPendingDeletion(const QString& id) const { return m_pendingDeletions.contains(id); }
    void clearPendingDeletion(const QString& id) { m_pendingDeletions.remove(id); }
    QSet<QString>& pendingDeletions() { return m_pendingDeletions; }
    const QSet<QString>& pendingDeletions() const { return m_pendingDeletions; }

    // Package folders to delete at commit; paths compare as package paths do (letter case kept where the file
    // system keeps it).
    void addPackageDeletion(const glim_plugin::PackagePath& path);
    void removePackageDeletion(const glim_plugin::PackagePath& path);
    QList<glim_plugin::PackagePath>& pendingPackageDeletions() { return m_packageDeletions; }
    const QList<glim_plugin::PackagePath>& pendingPackageDeletions() const { return m_packageDeletions; }

    void setOrdering(const QString& id, ExtensionCapability capability, int order);
    std::optional<int> orderingOverride(const QString& id, ExtensionCapability capability) const;
    const QHash<QString, int>& orderingOverrides(ExtensionCapability capability) const;

    void setPreviewState(const QString& id, const ExtensionPreviewState& state);
    std::optional<ExtensionPreviewState> previewState(const QString& id) const;
    void setControlBehaviourOverride(const QString& id, bool closeAfterSuccess);
    std::optional<bool> controlBehaviourOverride(const QString& id) const;

    void setLegacyDraft(const QString& id, const QVariantMap& payload);
    std::optional<QVariantMap> legacyDraft(const QString& id) const;
    bool hasLegacyDraft(const QString& id) const { return m_legacy.contains(id); }

    QHash<QString, UserControlAction>& userControlActions() { return m_userActions; }
    // Custom control actions added in the dialog, in order; applyTo maps their provisional ids to the stored ones.
    QList<std::pair<QString, UserControlAction>>& newUserControlActions() { return m_newActions; }
    const QHash<QString, QString>& createdActionIds() const { return m_createdIds; }
    NewActionDraft& newActionDraft() { return m_newAction; }
    void setNewActionDraft(const NewActionDraft& draft) { m_newAction = draft; }
    void discardNewAction() { m_newAction = NewActionDraft(); }
    // Makes the composed action an added one (a provisional id on first use) and empties the composer.
    void promoteNewAction();
    // Checks every pending custom action (edited, added, then the one being composed as "custom:new"); typed formats
    // become the action's extensions on the way. False with the issue filled at the first refusal. When all pass,
    // a composed action with an executable is promoted.
    bool validateCustomActions(SettingsValidationIssue* issue);

    CapabilityOverrideDraft& overrides() { return m_overrides; }
    const CapabilityOverrideDraft& overrides() const { return m_overrides; }

    // Writes the edits into open staging; false with the target's error at the first refused write.
    bool applyTo(ExtensionStagingTarget* target, QString* error);
    bool isEmpty() const;
    void clear();

private:
    bool guarded(const QString& id) const { return id.isEmpty() || m_pendingDeletions.contains(id); }
    QString mappedId(const QString& id) const { return m_createdIds.value(id, id); }

    QHash<QString, bool> m_enabled;
    QSet<QString> m_pendingDeletions;
    QList<glim_plugin::PackagePath> m_packageDeletions;
    CapabilityOverrideDraft m_overrides;
    QHash<QString, QVariantMap> m_legacy;
    QHash<QString, UserControlAction> m_userActions;
    QList<std::pair<QString, UserControlAction>> m_newActions;
    QHash<QString, QString> m_createdIds;
    NewActionDraft m_newAction;
    QHash<ExtensionCapability, QHash<QString, int>> m_orderings;
    QHash<QString, ExtensionPreviewState> m_previewStates;
    QHash<QString, bool> m_controlStates;
};
