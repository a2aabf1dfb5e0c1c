/*
 * Turns an unpacked staging folder into a plugin prepared under the install root and describes the
 * outcome in one PluginAddResult. runPluginAdd() settles on a single manifest, checks its JSON and
 * bounds, and hands the same result object to addCanonical() or addLegacy(). Those two end in one
 * of three ways: success, a failure set through fail(), or the cancelled flag without the failed
 * one. The staging folder is removed only after a success, since both helpers read from it.
 */
#include "settingsdialog/install/pluginaddwork.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/manifestbounds.h"
#include "plugins/manifestloader.h"
#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"
#include "utilities/ownedremoval.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QUuid>
#include <QVersionNumber>

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

// An empty line adds nothing to the log list, so a caller can fail without a word or put its text
// in message alone. Returning r lets runPluginAdd() end with the failure in one statement.
PluginAddResult& fail(PluginAddResult& r, const QString& line = {}, bool cleanup = true, const QString& message = {})
{
    if (!line.isEmpty())
        r.lines << line;
    r.failed = true;
    r.cleanup = cleanup;
    r.errorMessage = message;
    return r;
}

// The version and store tests come first because they can refuse the package before the deployer
// has recorded or copied anything.
void addCanonical(PluginAddResult& r, const PluginAddInputs& in, const QString& manifestPath, const QJsonObject& object,
                  const PackageJournalHooks& journal, const std::function<bool()>& cancelled)
{
    const QString minimum = object.value(QStringLiteral("appMinVersion")).toString();
    // Segments compare as numbers: a minimum of "2.10" is later than a program at "2.9", which a
    // text comparison would get the wrong way round. A minimum that is absent or not a string
    // reads as empty and sets no limit.
    if (!minimum.isEmpty() && QVersionNumber::fromString(minimum) > QVersionNumber::fromString(in.programVersion)) {
        fail(r, QStringLiteral("Extension requires Glim %1 or later (current: %2)").arg(minimum, in.programVersion));
        return;
    }
    if (!in.hasStore) {
        fail(r, trTask("Plugin settings are unavailable."));
        return;
    }
    // Every recorded candidate is noted, so that an answer nobody takes can have it cancelled.
    PluginPackageDeployer deployer(
        [&r, add = journal.add](const PackageCandidate& candidate, QString* error) {
            if (!add(candidate, error))
                return false;
            // Reached only once the journal took the record, so the list holds no path that has
            // nothing to cancel.
            r.journalled << candidate.path;
            return true;
        },
        journal.update, journal.cancel);
    QString deployError;
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "preparation started: manifest=" << manifestPath;
    if (!deployer.prepare(manifestPath, in.installDir, cancelled, &r.prepared, &deployError)) {
        // A false return can stem from a cancel as well as from an error, so the flag is asked
        // before the failure is reported. A cancelled run drops deployError.
        if (cancelled()) {
            r.cancelled = true;
            return;
        }
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] preparation failed: manifest=" << manifestPath
                                 << "deployError=" << deployError;
        fail(r, trTask("Failed to deploy package: %1").arg(deployError));
        return;
    }
    r.canonical = true;
    const ExtensionRegistryReference& ref = r.prepared.reference;
    ManifestLoadContext context;
    // The manifest is loaded from the prepared copy, because runPluginAdd() removes the staging
    // folder as soon as this helper has succeeded.
    context.manifestPath = QDir(ref.packageRoot).filePath(ref.manifestRelativePath);
    context.packageRoot = ref.packageRoot;
    context.environment = QProcessEnvironment::systemEnvironment();
    r.manifest = loadCanonicalManifest(context).record;
}

void addLegacy(PluginAddResult& r, const PluginAddInputs& in, const QString& manifestPath,
               const PackageJournalHooks& journal, const std::function<bool()>& cancelled)
{
    if (!in.hasStore) {
        fail(r, {}, false);
        return;
    }
    // A fresh UUID gives each run its own folder, so a second install of the same plugin does not
    // copy into the first one's files.
    const QString folder =
        QDir(QFileInfo(in.installDir).absoluteFilePath())
            .filePath(QStringLiteral("legacy_%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    PackageCandidate candidate;
    candidate.sessionId = QUuid::createUuid();
    candidate.path = glim_plugin::PackagePath::withFields(in.installDir, folder);
    QString error;
    // The candidate is recorded before its folder exists. If the process dies during the copy, the
    // journal already names the folder left behind. The path is validated first, so a rejected one
    // is not recorded. No folder has been made yet, hence the failure without cleanup.
    if (!glim_plugin::validateManagedPluginDirectory(folder, in.installDir, &error) ||
        !journal.add(candidate, &error)) {
        if (cancelled())
            r.cancelled = true;
        else
            fail(r, {}, false, error);
        return;
    }
    r.journalled << candidate.path;
    // Set before makePath(), so that the failures below, which ask for cleanup, leave the task
    // with the folder's name.
    r.deployedDir = folder;
    if (!glim_plugin::PackageFileModes::makePath(folder)) {
        fail(r);
        return;
    }
    // The copy takes content only: a link or a special file anywhere refuses the package.
    if (!PluginPackageDeployer::copyPackageTree(in.stagingDir, folder, cancelled, &error)) {
        if (cancelled()) {
            r.cancelled = true;
            return;
        }
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "legacy copy failed:" << error;
        fail(r, error);
        return;
    }
    // Keeps the manifest's depth within the package: "sub/plugin.json" below the staging folder
    // becomes "sub/plugin.json" below the new folder.
    const QString deployedManifest = QDir(folder).filePath(QDir(in.stagingDir).relativeFilePath(manifestPath));
    glim_plugin::PackageFileModes::markManifestExecutables(deployedManifest, folder);
    r.parsed = parseLegacyManifest(deployedManifest);
    // The reader's lines are taken over before its error is tested, so they reach the log for a
    // refused manifest too.
    r.lines << r.parsed.lines;
    if (!r.parsed.error.isEmpty()) {
        fail(r);
        return;
    }
    if (!journal.update(candidate, &error)) {
        if (cancelled())
            r.cancelled = true;
        else
            fail(r, {}, true, error);
        return;
    }
    // The prepared package is filled in last, after the copy, the manifest and the journal update
    // have all succeeded.
    r.prepared.packagePath = glim_plugin::PackagePath::withFields(in.installDir, folder);
    r.prepared.reference.executionContract = ExecutionContract::Legacy;
    r.prepared.reference.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, -1, r.parsed.data};
    r.prepared.ownsDirectory = true;
}

} // namespace

PluginAddResult runPluginAdd(const PluginAddInputs& in, const PackageJournalHooks& journal,
                             const std::function<bool()>& cancelled)
{
    PluginAddResult r;
    if (in.stagingDir.isEmpty() || !QFileInfo(in.stagingDir).isDir()) {
        r.stagingFound = false;
        return r;
    }
    // The reader has already refused archives with more than one manifest; a second hit ends the walk.
    QString manifest = QDir(in.stagingDir).filePath(QStringLiteral("plugin.json"));
    int hits = 0;
    QDirIterator it(in.stagingDir, {QStringLiteral("plugin.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && hits < 2) {
        const QString path = it.next();
        if (++hits == 1)
            manifest = path;
    }
    if (hits >= 2)
        return fail(r, trTask("Multiple plugin manifests detected; this package structure is unsupported."));
    const QFileInfo manifestInfo(manifest);
    // isFile() follows links, and the walk lists a link to a file as well, so a linked manifest
    // needs its own test to be refused.
    if (hits == 0 || !manifestInfo.isFile() || manifestInfo.isSymLink())
        return fail(r, trTask("Plugin manifest not found in package."));
    if (cancelled()) {
        r.cancelled = true;
        return r;
    }
    QByteArray content;
    QFile file(manifest);
    // A manifest that is too large or cannot be opened leaves content empty. Empty content parses
    // to a document that is no object, so both cases end in the message for an invalid manifest
    // below.
    if (manifestInfo.size() <= kMaxManifestBytes && file.open(QIODevice::ReadOnly | QIODevice::Text))
        content = file.read(kMaxManifestBytes);
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(content);
    if (!doc.isObject())
        return fail(r, trTask("Invalid plugin manifest."));
    // Before any field is quoted (the minimum version below) or names a folder.
    if (const QString bounds = manifestBoundsError(doc.object()); !bounds.isEmpty())
        return fail(r, trTask("Invalid plugin manifest: %1.").arg(bounds));

    // Only the presence of the key counts, not its value: a manifest with "schema_version": 0
    // still takes the canonical path.
    if (doc.object().contains(QStringLiteral("schema_version")))
        addCanonical(r, in, manifest, doc.object(), journal, cancelled);
    else
        addLegacy(r, in, manifest, journal, cancelled);
    if (r.failed || r.cancelled)
        return r;
    // The package is in the install root now: what it came from can go before it is offered.
    r.stagingRemoved = removeOwnedDir(in.stagingDir, in.autoDelDir) || !QFileInfo::exists(in.stagingDir);
    // Without a downloaded archive the field stays unset, which differs from false, a removal that
    // was tried and did not succeed.
    if (!in.downloadedArchive.isEmpty())
        r.archiveRemoved = removeOwnedFile(in.downloadedArchive, in.autoDelDir);
    return r;
}
