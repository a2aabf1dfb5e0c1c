/*
 * Decides which settings page a plug-in file goes to, and runs the imports that stay on the page
 * they were asked for. importPlugin takes a path and probes it on the page's runner; importProbed
 * carries on from a finished probe, lets prepareImport send the file elsewhere, and otherwise
 * stages the candidates and has the runner prepare the package. The result leaves through signals,
 * sigImportFinished last. One import at a time per page rests on the busy state of that page's
 * runner, which importProbed checks as well as importPlugin.
 */
#include "settingsdialog/extensions/extensionimportroute.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/preparedpackagecandidates.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"
#include "settings/plugininstalldir.h"

#include <QSettings>

ExtensionImportRoute::ExtensionImportRoute(PreparedPackageCandidates& candidates, std::function<QSettings*()> store,
                                           QObject* parent)
    : QObject(parent), m_candidates(candidates), m_store(std::move(store))
{
}

ExtensionCapability ExtensionImportRoute::capabilityOf(PluginSettingsPage page)
{
    switch (page) {
    case Controls:
        return ExtensionCapability::Control;
    case Properties:
        return ExtensionCapability::Property;
    default:
        return ExtensionCapability::Preview;
    }
}

// With page Properties and a set of Control and Preview, the given page does not match and the
// search ends at Viewers, the first in its list. A set that matches none, an empty one included,
// leaves the page as given.
PluginSettingsPage ExtensionImportRoute::pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                             PluginSettingsPage page)
{
    if (capabilities.contains(capabilityOf(page)))
        return page;
    for (PluginSettingsPage p : {Viewers, Controls, Properties})
        if (capabilities.contains(capabilityOf(p)))
            return p;
    return page;
}

std::optional<bool> ExtensionImportRoute::prepareImport(const PluginFileProbe& probe, PluginSettingsPage page)
{
    if (probe.archive) {
        bool accepted = false;
        // accepted is read as soon as emit returns, so a slot has to be directly connected and set
        // it before returning; with no slot it stays false and the file counts as refused.
        emit sigArchiveImportRequested(probe.path, page, accepted);
        return accepted;
    }
    PluginSettingsPage target = page;
    if (probe.canonical)
        target = pageForCapabilities(probe.canonical->capabilities, page);
    else if (probe.jsonObject && !probe.schemaVersion)
        target = Viewers; // a manifest of the older form (no "schema_version") belongs to the Viewers page
    if (target == page)
        return std::nullopt;
    bool accepted = false;
    emit sigImportRequested(probe.path, target, accepted);
    return accepted;
}

PluginImportRunner* ExtensionImportRoute::importRunner(PluginSettingsPage page)
{
    // Controls use slot 1, Properties slot 2 and any other page slot 0. isImporting must keep the
    // same mapping, or it would look at another page's runner.
    const int slot = page == Controls ? 1 : page == Properties ? 2 : 0;
    if (!m_importRunners[slot])
        m_importRunners[slot] = new PluginImportRunner(this);
    return m_importRunners[slot];
}

bool ExtensionImportRoute::isImporting(PluginSettingsPage page) const
{
    const int slot = page == Controls ? 1 : page == Properties ? 2 : 0;
    return m_importRunners[slot] && m_importRunners[slot]->isBusy();
}

bool ExtensionImportRoute::importPlugin(const QString& manifestPath, PluginSettingsPage page)
{
    if (manifestPath.isEmpty() || isImporting(page))
        return false;
    // importProbed returns false only before it has used its answer, so the finish signal sent
    // here is not a second one.
    importRunner(page)->probe(manifestPath, [this, page](const PluginFileProbe& probe) {
        if (!importProbed(probe, page, {}))
            emit sigImportFinished(page, false);
    });
    return true;
}

bool ExtensionImportRoute::importProbed(const PluginFileProbe& probe, PluginSettingsPage page,
                                        const std::function<void(bool)>& done)
{
    // done is captured as a copy, so the answer still works when the runner calls back after
    // importProbed has returned.
    auto answer = [this, page, done](bool ok) {
        if (done)
            done(ok);
        emit sigImportFinished(page, ok);
    };
    // False means that neither done nor the signal was used. Past this point the method returns
    // true even for a refusal, because the answer was given or will be.
    if (isImporting(page))
        return false;
    if (const std::optional<bool> routed = prepareImport(probe, page)) {
        answer(*routed);
        return true;
    }
    QString error;
    if (!m_candidates.stageAll(&error)) {
        emit sigImportMessage(error, 10000);
        answer(false);
        return true;
    }
    QSettings* settings = m_store();
    const QString installDir = pluginInstallDir(settings);
    const ExtensionCapability required = capabilityOf(page);
    importRunner(page)->prepare(probe.path, required, m_service, installDir, extensionCapabilityName(required),
                                settings, [this, page, answer](const SettingsPluginImportOutcome& outcome) {
                                    if (outcome.ok) {
                                        emit sigPackagePrepared(outcome.package, page, outcome.record);
                                        answer(true);
                                        return;
                                    }
                                    qCWarning(lcSettingsDlg)
                                        << "[SettingsExtensionCoordinator] import refused:" << int(outcome.status)
                                        << outcome.message;
                                    if (!outcome.message.isEmpty())
                                        emit sigImportMessage(outcome.message, 10000);
                                    answer(false);
                                });
    return true;
}
