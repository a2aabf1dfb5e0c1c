#pragma once
// The staged commit of the draft and the prepared candidates: stage the candidates, the page writes, formulate the
// registry, then one journalled store write of "Plugins/registry", "Plugins/package_candidates" and
// "Plugins/pending_deletions". A failure at any stage restores the staging and leaves the three keys, the draft and
// the candidates as they were.

#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include <QList>
#include <QString>

#include <functional>

class ExtensionDraftCheck;
class ExtensionStateService;
class PreparedPackageCandidates;
class QSettings;
class SettingsPluginPage;

class ExtensionDraftCommit {
public:
    // store: the settings store the commit writes, asked for at each use.
    ExtensionDraftCommit(ExtensionSettingsDraft& draft, PreparedPackageCandidates& candidates,
                         const ExtensionDraftCheck& check, std::function<QSettings*()> store);

    void setService(ExtensionStateService* service) { m_service = service; }

    bool commit(const QList<SettingsPluginPage*>& pages);
    bool needsRuntimeReload() const { return m_runtimeReload; }
    // Why the last commit failed (empty after a success), and at which stage.
    QString lastError() const { return m_lastError; }
    QString lastStage() const { return m_lastStage; }
    // What the user is told while plug-in package writes are refused; empty while they are allowed.
    QString packageWritesBlockedReason() const;

private:
    static void setPagesDirty(const QList<SettingsPluginPage*>& pages, bool dirty);
    bool stageForCommit(const QString& installRoot, QString* error);
    bool rollBack(const QList<SettingsPluginPage*>& pages, const char* stage, const QString& error);

    ExtensionSettingsDraft& m_draft;
    PreparedPackageCandidates& m_candidates;
    const ExtensionDraftCheck& m_check;
    std::function<QSettings*()> m_store;
    ExtensionStateService* m_service = nullptr;
    bool m_runtimeReload = true;
    QString m_lastError;
    QString m_lastStage;
};
