#pragma once
// The check before a commit: the pages' own checks, the custom actions, typed formats turned into overrides, every
// pending override against its plug-in's manifest, and no two enabled viewers under one name. It reads no manifest on
// this thread: those it needs that nobody kept are loaded on a worker first.

#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionrecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ExtensionManifestLoader;
class ExtensionStateService;
class PreparedPackageCandidates;
class SettingsPluginPage;
struct ExtensionRegistryReference;
struct ViewerNameConflict;

class ExtensionDraftCheck {
public:
    ExtensionDraftCheck(ExtensionSettingsDraft& draft, PreparedPackageCandidates& candidates,
                        ExtensionManifestLoader& loader);

    // The three pointers are not owned.
    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references);

    // True when every manifest the check needs is there; false while loads run.
    bool prepare();
    // Every check, in order; the first failure fills the issue.
    bool check(const QList<SettingsPluginPage*>& pages, SettingsValidationIssue* issue);
    // The first two enabled viewers under one name, as the commit would leave them.
    std::optional<ViewerNameConflict> viewerNameConflict() const;
    static QString viewerConflictMessage(const ViewerNameConflict& conflict);
    // What describes the id for validation: a candidate's manifest, else the current record.
    std::optional<ExtensionRecord> recordFor(const QString& id) const;

private:
    bool reportIssue(SettingsValidationIssue* issue, const QString& id, ExtensionCapability capability, int field,
                     const QStringList& messages) const;

    ExtensionSettingsDraft& m_draft;
    PreparedPackageCandidates& m_candidates;
    ExtensionManifestLoader& m_loader;
    const QList<ExtensionRecord>* m_records = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_references = nullptr;
};
