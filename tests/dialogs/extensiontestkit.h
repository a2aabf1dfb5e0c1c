/*
 * Sets up a temporary extension environment and a page that logs what is asked of it. Store
 * creates the folders and the INI file, seeds the registry and loads an ExtensionStateService over
 * it; setRegistry later replaces the registry and reloads. Results are read back from the
 * settings, not from the service, through keys, stored and storedRef. StandInPage turns
 * coordinator calls into strings, and its public fields decide how validate and writeState answer.
 */
#pragma once
// Fixtures of the settings extension tests: a real settings file with an install folder and an extension state
// service over it, canonical packages on disk, and a stand-in plug-in page that records what reaches it.

#include "plugins/extensionstatekit.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagestore.h"
#include "settingsdialog/extensions/settingspluginpage.h"

#include <QDir>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace extkit {

// The settings that keys() captures; a change to another key does not show up in a comparison of
// two captures.
const QStringList kKeys{"Plugins/registry", "Plugins/package_candidates", "Plugins/pending_deletions"};

struct Store {
    // Member order matters: installRoot is derived from dir, and the service, which works on a raw
    // pointer to settings, is destroyed before settings and the folder.
    QTemporaryDir dir;
    QString installRoot = dir.filePath("plugins");
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<ExtensionStateService> service;

    explicit Store(const QVariantList& registry = {})
    {
        QDir().mkpath(installRoot);
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        // The stored path has a leading space while context() gives the bare one, so a reader of
        // this key has to trim it to arrive at the same folder.
        settings->setValue("Plugins/install_dir", " " + installRoot);
        settings->setValue("Plugins/registry", registry);
        settings->setValue("Plugins/pending_deletions", QVariantList{});
        settings->sync();
        service = std::make_unique<ExtensionStateService>(settings.get(), context(), 0);
        service->reload(context());
    }
    // Replaces the stored registry and has the service read it again.
    void setRegistry(const QVariantList& registry)
    {
        // The order is store, sync, reload: the file is up to date before the service reads the
        // registry again.
        settings->setValue("Plugins/registry", registry);
        settings->sync();
        service->reload(context());
    }
    ExtensionServiceContext context() const
    {
        // Built anew on each call, so a reload sees environment variables that the test has
        // changed since the last one.
        ExtensionServiceContext c;
        c.environment = QProcessEnvironment::systemEnvironment();
        c.installRoot = installRoot;
        return c;
    }
    // A process package outside the install folder, to import from.
    QString source(const QString& id, const QJsonObject& extra = {}) const
    {
        // The src folder lies beside plugins, so id "a" gives "src/a/plugin.json" below the
        // temporary folder. Keys in extra are passed on to the package writer.
        const QString root = dir.filePath("src/" + id);
        statekit::writePackage(root, id, extra);
        return root + "/plugin.json";
    }
    QVariantMap keys() const
    {
        QVariantMap out;
        // A marker text stands for a missing key, which keeps "not stored" apart from "stored as
        // an empty list".
        for (const QString& key : kKeys)
            out.insert(key, settings->contains(key) ? settings->value(key) : QVariant("<absent>"));
        return out;
    }
    QList<ExtensionRegistryReference> stored() const
    {
        return ExtensionReferenceStore(settings.get(), 0).loadReferences();
    }
    std::optional<ExtensionRegistryReference> storedRef(const QString& id) const
    {
        // Reads the stored references again on each call and returns a copy of the first match.
        for (const ExtensionRegistryReference& r : stored())
            if (r.id == id)
                return r;
        return std::nullopt;
    }
};

// Manifest keys declaring these capabilities ("preview", "property", "control"), each with an invocation.
inline QJsonObject capabilities(const QStringList& names)
{
    QJsonArray list;
    QJsonObject invocations;
    for (const QString& name : names) {
        list.append(name);
        // For "preview" this adds {"preview": {"arguments": ["${input_file}"]}}. A name given
        // twice is listed twice but has one invocation, since the object's keys are unique.
        invocations.insert(name, QJsonObject{{"arguments", QJsonArray{"${input_file}"}}});
    }
    return QJsonObject{{"capabilities", list}, {"invocations", invocations}};
}

inline QJsonObject previewOnly()
{
    return capabilities({"preview"});
}

// A plug-in page that shows nothing and records every call of the coordinator, in order.
class StandInPage : public SettingsPluginPage {
public:
    explicit StandInPage(PluginSettingsPage kind) : SettingsPluginPage(kind) {}

    QStringList calls;
    // When set, validate fails and copies this issue to the caller; when empty, validate succeeds.
    std::optional<SettingsValidationIssue> problem;
    bool writeResult = true;
    // Runs inside writeState after the call is logged and before writeResult is read, so it can
    // still change the outcome of that same write.
    std::function<void()> onWrite;

    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references) override
    {
        // The base class still receives the services; the log only tells whether the service
        // pointer was null.
        SettingsPluginPage::setServices(records, service, references);
        calls << QStringLiteral("services %1").arg(service ? "service" : "none");
    }
    void applyEnabled(const QString& id, bool enabled) override
    {
        // The flag is logged as a number, so enabling "a" reads "enabled a 1".
        calls << QStringLiteral("enabled %1 %2").arg(id).arg(enabled);
    }
    void applyExtensionsOverride(const QString& id, const QStringList& extensions) override
    {
        calls << QStringLiteral("override %1 %2").arg(id, extensions.join(','));
    }
    void applyExtensionsReset(const QString& id) override { calls << "reset " + id; }
    void applyReferenceDeleted(const QString& id) override { calls << "deleted " + id; }
    bool validate(SettingsValidationIssue* issue) override
    {
        calls << "validate";
        // The caller may pass null for issue; the result is the same and only the copy is left
        // out.
        if (problem && issue)
            *issue = *problem;
        return !problem;
    }
    bool writeState() override
    {
        calls << "write";
        if (onWrite)
            onWrite();
        // A failed write leaves the page marked as having pending changes, a successful one clears
        // the mark.
        setPendingChanges(!writeResult);
        return writeResult;
    }
    void commitSucceeded() override { calls << "committed"; }
    void refreshCandidates() override { calls << "refresh"; }

    // The calls since the last take.
    QStringList take() { return std::exchange(calls, {}); }
};

} // namespace extkit
