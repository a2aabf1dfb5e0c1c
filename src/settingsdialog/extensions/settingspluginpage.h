#pragma once
// What the three plug-in pages (Viewers, Controls, Properties) share: the import entry points, the check run before
// a commit, the write of their extension state during it, and import messages. The lists and detail editors come
// with each page's own work; until then a page holds the problems and write errors its editors report.

#include "settingsdialog/settingspage.h"
#include "settingsdialog/settingsvalidationissue.h"

#include <optional>

class SettingsExtensionCoordinator;

class SettingsPluginPage : public SettingsPage {
    Q_OBJECT
public:
    SettingsPluginPage(PluginSettingsPage kind, QWidget* parent = nullptr);

    PluginSettingsPage kind() const { return m_kind; }
    void setCoordinator(SettingsExtensionCoordinator* coordinator) { m_coordinator = coordinator; }
    SettingsExtensionCoordinator* coordinator() const { return m_coordinator; }

    // Imports a "plugin.json" or a package; false when refused.
    virtual bool importFile(const QString& path);
    // False with the issue filled when an entry of the page is not valid.
    bool checkEntries(SettingsValidationIssue& issue) const;
    // Writes the page's extension state inside the coordinator's commit; a failure goes to the message bar.
    bool writeExtensionState();
    bool lastWriteFailed() const { return m_writeFailed; }
    void focusIssue(const SettingsValidationIssue& issue);
    QString focusedId() const { return m_focusedId; }
    void locate(const QString& id) { m_focusedId = id; }

    // Reported by the page's editors.
    void setEntryProblem(const std::optional<SettingsValidationIssue>& issue) { m_problem = issue; }
    void setWriteError(const QString& error) { m_writeError = error; }

signals:
    void sigImportMessage(const QString& text, time_t durationMs);

private:
    PluginSettingsPage m_kind;
    SettingsExtensionCoordinator* m_coordinator = nullptr;
    std::optional<SettingsValidationIssue> m_problem;
    QString m_writeError;
    bool m_writeFailed = false;
    QString m_focusedId;
};
