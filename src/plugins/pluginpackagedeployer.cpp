/*
 * Turns a folder holding a plug-in manifest into a PreparedPackage. prepare() validates the
 * manifest path, the install root and the manifest's content, then chooses by where the canonical
 * source lies: a folder inside the install root is checked and referenced where it stands, another
 * one is copied in. The copy runs as journal entry, file copy, second manifest load and journal
 * update, and a failure after the first entry goes through rollback(). Journal writes go to the
 * store or, without one, to the hooks; with neither, the copy runs unjournalled.
 */
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginslog.h"

#include "platform/core/filecopy.h"
#include "plugins/manifestloader.h"
#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using glim_plugin::PackageFileModes;
using glim_plugin::PreparedPackage;

namespace {

const QString kCancelled = QStringLiteral("Package preparation was cancelled.");
// Upper limit in bytes for one copy step (1 MiB). Cancellation is polled between steps, so a
// larger value makes a cancel wait longer.
constexpr qint64 kChunk = 1024 * 1024;

// One check is shared by all deployers of the process. As a function-local static it is built on
// first use, so setSyntaxCheck() works even when called while other static objects are still being
// initialised.
PluginPackageDeployer::SyntaxCheck& syntaxCheck()
{
    static PluginPackageDeployer::SyntaxCheck check;
    return check;
}

// An empty function means the work cannot be cancelled; calling it without the test would throw
// std::bad_function_call.
bool cancelled(const std::function<bool()>& isCancelled)
{
    return isCancelled && isCancelled();
}

// Returns false in all cases, so a caller can report and leave in one statement. A null error is
// allowed.
bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// One part of a package folder's name: ASCII letters, digits, "_", "-" and inner dots, at most maxLength
// characters, never hidden and never "." or "..". A name that is already of that form is kept as it is.
QString folderNamePart(const QString& text, qsizetype maxLength)
{
    // The "+" folds a whole run of other characters into one underscore: "My Plugin (beta)"
    // becomes "My_Plugin_beta_".
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]+"));
    // Bounds the work of the replacement on very long names (256 characters for a limit of 64)
    // while leaving spare text for runs that shrink. Trimming comes before the replacement, or
    // outer spaces would turn into underscores.
    QString s = text.left(4 * maxLength).trimmed();
    s.replace(other, QStringLiteral("_"));
    s.truncate(maxLength);
    // Dots are stripped after the cut because the cut itself can leave a dot at the end. A text of
    // nothing but dots ends up empty and takes the fallback name.
    while (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("plugin") : s;
}

// Counts regular "plugin.json" files (any case, hidden ones not counted) below `folder`, stopping at the second.
int countManifests(const QString& folder)
{
    // Linked folders are not entered, since the iterator follows links only when told to. That
    // also keeps a link cycle from running forever.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int count = 0;
    // The caller asks just whether there is more than one, so the walk of a big tree can end at
    // the second hit.
    while (it.hasNext() && count < 2) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink() && info.isFile() &&
            !info.fileName().compare(QLatin1String("plugin.json"), Qt::CaseInsensitive))
            ++count;
    }
    return count;
}

ManifestLoadResult load(const QString& manifest, const QString& packageRoot)
{
    return loadCanonicalManifest({manifest, packageRoot, QProcessEnvironment::systemEnvironment()});
}

} // namespace

// Builds the registry entry for a package that is already on disk. The root is stored in canonical
// form, the manifest relative to the folder: "/p/demo" and "/p/demo/plugin.json" give
// "plugin.json". The entry starts out enabled and stamped with the current time.
std::optional<ExtensionRegistryReference>
makePackageReference(const ExtensionRecord& record, const QString& packageDirectory, const QString& manifestPath)
{
    ExtensionRegistryReference ref;
    ref.id = record.id;
    ref.displayName = record.name;
    ref.capabilityHints = record.capabilities;
    ref.packageRoot = QFileInfo(packageDirectory).canonicalFilePath();
    ref.manifestRelativePath = QDir(packageDirectory).relativeFilePath(manifestPath);
    ref.executionContract = ExecutionContract::CanonicalV1;
    ref.enabled = true;
    ref.status = ExtensionStatus::Enabled;
    ref.addedAt = QDateTime::currentSecsSinceEpoch();
    // canonicalFilePath() returns an empty string for a folder that does not exist, so a vanished
    // package ends here instead of giving a reference without a root.
    if (ref.packageRoot.isEmpty() || ref.manifestRelativePath.isEmpty())
        return std::nullopt;
    return ref;
}

PluginPackageDeployer::PluginPackageDeployer(PluginPackageStore* store) : m_store(store) {}

// m_store stays null here, which makes the hooks the journal. Each may be empty: a missing add or
// update hook counts as a successful write, a missing cancel hook makes rollback() delete the
// folder directly.
PluginPackageDeployer::PluginPackageDeployer(CandidateHook addCandidate, CandidateHook updateCandidate,
                                             CandidateHook cancelCandidate)
    : m_addCandidateHook(std::move(addCandidate)), m_updateCandidateHook(std::move(updateCandidate)),
      m_cancelCandidateHook(std::move(cancelCandidate))
{
}

void PluginPackageDeployer::setSyntaxCheck(SyntaxCheck check)
{
    syntaxCheck() = std::move(check);
}

QString PluginPackageDeployer::destinationName(const ExtensionRecord& record)
{
    return destinationName(record, QUuid::createUuid());
}

// A record named "Demo Tool" with version "1.2" gives "Demo_Tool-1.2-" followed by the UUID. The
// UUID part keeps two installs of the same version apart.
QString PluginPackageDeployer::destinationName(const ExtensionRecord& record, const QUuid& unique)
{
    // Well within a file name's 255 bytes: 64 + 1 + 32 + 1 + 36 ASCII characters at most.
    return QStringLiteral("%1-%2-%3")
        .arg(folderNamePart(record.name, 64), folderNamePart(record.version, 32),
             unique.toString(QUuid::WithoutBraces));
}

// Validates first and writes nothing until prepareCopy() is reached. The checks run from cheap
// path tests to the manifest load and the syntax check. On failure *result stays default
// constructed, because it is reset at the start and filled after the last step that can fail.
bool PluginPackageDeployer::prepare(const QString& manifestPath, const QString& installRoot,
                                    const std::function<bool()>& isCancelled, PreparedPackage* result, QString* error)
{
    if (!result)
        return failWith(error, QStringLiteral("A result object is required."));
    *result = PreparedPackage();
    if (error)
        error->clear();
    const QFileInfo manifest(manifestPath);
    const QString folder = manifest.absolutePath();
    const QFileInfo root(installRoot);
    if (!manifest.exists() || !manifest.isFile())
        return failWith(error, QStringLiteral("Manifest does not exist: %1").arg(manifestPath));
    // A relative root would depend on the working directory of the process, so it is refused even
    // if it exists.
    if (!QDir::isAbsolutePath(installRoot) || !root.exists() || !root.isDir())
        return failWith(error, QStringLiteral("Install root is unavailable: %1").arg(installRoot));
    // Has to look at the paths as they were given. The canonical paths taken further down have
    // their links resolved, so a link would no longer show in them.
    if (glim_plugin::pathHasReparsePoint(manifest.absoluteFilePath()) || glim_plugin::pathHasReparsePoint(folder) ||
        glim_plugin::pathHasReparsePoint(root.absoluteFilePath()))
        return failWith(error, QStringLiteral("Package source and install root must not contain links or reparse "
                                              "points."));
    // Comes before countManifests(), which would otherwise walk the whole tree below such a
    // directory.
    if (glim_plugin::isProtectedPackageLocation(folder))
        return failWith(error, QStringLiteral("Special directories cannot be imported as packages."));
    // A count of zero passes: the manifest handed in may have another file name, and loading it
    // decides whether it is usable.
    if (countManifests(folder) > 1)
        return failWith(error,
                        QStringLiteral("Multiple plugin manifests detected; this package structure is unsupported."));
    // The scan above does not poll for cancellation, so a request made during it takes effect
    // here.
    if (cancelled(isCancelled))
        return failWith(error, kCancelled);
    const ManifestLoadResult loaded = load(manifestPath, folder);
    if (!loaded.record)
        return failWith(error, loaded.errors.join(QLatin1Char('\n')));
    const ExtensionRecord& record = *loaded.record;
    if (glim_plugin::isReservedPackageDirName(record.name) || glim_plugin::isReservedPackageDirName(record.id))
        return failWith(error, QStringLiteral("Plugin name or ID conflicts with a reserved folder name."));
    QStringList syntaxErrors;
    if (syntaxCheck() && !syntaxCheck()(folder, &syntaxErrors))
        return failWith(error, syntaxErrors.join(QLatin1Char('\n')));
    // Both sides are made canonical and then normalized, so that the comparisons below work on
    // paths of the same form.
    const QString source = QFileInfo(folder).canonicalFilePath();
    const QString rootPath = root.canonicalFilePath();
    const QString s = glim_plugin::normalizePackagePath(source);
    const QString r = glim_plugin::normalizePackagePath(rootPath);
    if (s == r)
        return failWith(error, QStringLiteral("Package root cannot be the install root itself."));
    // The added slash keeps siblings apart: with the root "/opt/plugins", the source
    // "/opt/plugins-old/x" shares the prefix but is not inside, so it is copied.
    if (s.startsWith(r + QLatin1Char('/')))
        return prepareInPlace(source, rootPath, record, manifestPath, isCancelled, result, error);
    return prepareCopy(source, rootPath, record, manifestPath, isCancelled, result, error);
}

// Accepts a folder that is already a direct child of the install root. It changes nothing on disk
// and writes no journal record, so a failure needs no rollback.
bool PluginPackageDeployer::prepareInPlace(const QString& source, const QString& root, const ExtensionRecord& record,
                                           const QString& manifestPath, const std::function<bool()>& isCancelled,
                                           PreparedPackage* result, QString* error)
{
    const QString rel = QDir::cleanPath(QDir(root).relativeFilePath(source));
    // Tested before the nesting rule, so that a folder such as ".deleted/x" is refused with its
    // own reason and not as a nested package.
    if (rel.startsWith(QLatin1String(".deleted/")) || glim_plugin::isReservedPackageDirName(rel))
        return failWith(error, QStringLiteral("Packages in the .deleted directory cannot be added."));
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Relative to the root, "demo" has one part and is accepted, while "group/demo" has two and is
    // refused.
    if (parts.size() != 1)
        return failWith(error, QStringLiteral("Nested packages inside the install directory cannot be added."));
    if (glim_plugin::isReservedPackageDirName(parts.first()))
        return failWith(error, QStringLiteral("Reserved directory cannot be added as a package."));
    QString message;
    if (!glim_plugin::validateManagedPluginDirectory(source, root, &message))
        return failWith(error, message);
    // Hidden and System widen the listing to entries Qt leaves out by default, such as dot files
    // and broken links; without them a link could go unnoticed.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (glim_plugin::pathHasReparsePoint(path))
            return failWith(error, QStringLiteral("Package contains a link or reparse point: %1").arg(path));
        if (cancelled(isCancelled))
            return failWith(error, kCancelled);
    }
    const auto reference = makePackageReference(record, source, manifestPath);
    if (!reference)
        return failWith(error, QStringLiteral("Unable to create package reference."));
    result->packagePath = glim_plugin::PackagePath::withFields(root, source);
    result->reference = *reference;
    // Tells the caller that the folder existed before this call, so dropping the preparation must
    // not delete it.
    result->ownsDirectory = false;
    qCDebug(lcPlugin) << "[PluginPackageDeployer] in-place preparation completed: id=" << reference->id
                      << "path=" << source;
    return true;
}

// Copies the source into a new folder and describes the copy, not the source. Up to the journal
// entry a failure simply returns, since nothing has been created; from then on each failure must
// leave through rollbackWith().
bool PluginPackageDeployer::prepareCopy(const QString& source, const QString& root, const ExtensionRecord& record,
                                        const QString& manifestPath, const std::function<bool()>& isCancelled,
                                        PreparedPackage* result, QString* error)
{
    if (source.isEmpty())
        return false;
    QString message;
    if (!glim_plugin::resolvePackagePath(source, source, &message))
        return failWith(error, message);
    QString destination;
    // Eight tries are plenty for random UUIDs, and the limit ends the loop when the UUID source
    // keeps returning the same value.
    for (int attempt = 0; attempt < 8 && destination.isEmpty(); ++attempt) {
        const QString candidate =
            QDir(root).absoluteFilePath(destinationName(record, m_uuidSource ? m_uuidSource() : QUuid::createUuid()));
        // exists() follows links and reports false for a dangling one, so the link test is needed
        // to see that the name is taken.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            destination = candidate;
    }
    if (destination.isEmpty())
        return failWith(error, QStringLiteral("Unable to allocate a unique package destination."));
    if (!glim_plugin::validateManagedPluginDirectory(destination, root, &message))
        return failWith(error, message);
    const QString d = glim_plugin::normalizePackagePath(destination);
    const QString s = glim_plugin::normalizePackagePath(source);
    // Catches a source that contains the install root. Source "/home/u/src" with root
    // "/home/u/src/plugins" gives a destination below the source, and the copy would walk into its
    // own output.
    if (d == s || d.startsWith(s + QLatin1Char('/')) || s.startsWith(d + QLatin1Char('/')))
        return failWith(error, QStringLiteral("Package source and destination contain each other recursively."));

    PackageCandidate candidate;
    // Identifies this preparation in the journal. The later update finds the record by this id, so
    // it must stay the same until the end.
    candidate.sessionId = QUuid::createUuid();
    candidate.path = glim_plugin::PackagePath::withFields(root, destination);
    candidate.stage = CandidateStage::Preparing;
    const QString session = candidate.sessionId.toString(QUuid::WithoutBraces);
    qCDebug(lcPlugin) << "[PluginPackageDeployer] preparation started: session=" << session << "id=" << record.id
                      << "version=" << record.version << "destination=" << destination;
    // Stays true when there is neither a store nor a hook, which lets an unjournalled copy go on.
    bool journalled = true;
    if (m_store)
        journalled = m_store->addCandidate(candidate, &message);
    else if (m_addCandidateHook)
        journalled = m_addCandidateHook(candidate, &message);
    if (!journalled)
        return failWith(error, message);

    // Stores the cause before rolling back, because rollback() fills in a journal message only
    // where the error is still empty.
    auto rollbackWith = [&](const QString& text) {
        if (error)
            *error = text;
        rollback(candidate, destination, error);
        return false;
    };
    if (!copyPackageTree(source, destination, isCancelled, &message))
        return rollbackWith(message);
    // The same check passed before the folder existed; it is repeated on what is on disk now.
    if (!glim_plugin::validateManagedPluginDirectory(destination, root, &message))
        return rollbackWith(message);
    if (cancelled(isCancelled))
        return rollbackWith(kCancelled);
    // The source folder is the manifest's own folder, so the copied manifest lies at the top of
    // the destination and its file name is enough to find it.
    const QString copiedManifest = QDir(destination).filePath(QFileInfo(manifestPath).fileName());
    PackageFileModes::markManifestExecutables(copiedManifest, destination);
    // Read again from the copy, so the reference describes the files that were really installed
    // even if the source changed after the first load.
    const ManifestLoadResult copied = load(copiedManifest, destination);
    if (!copied.record)
        return rollbackWith(copied.errors.join(QLatin1Char('\n')));
    const auto reference = makePackageReference(*copied.record, destination, copiedManifest);
    if (!reference)
        return rollbackWith(QStringLiteral("Unable to create package reference."));
    // Complete means that the files are whole, not that the package is registered. The candidate
    // record stays in the journal after this call.
    candidate.stage = CandidateStage::Complete;
    journalled = true;
    if (m_store)
        journalled = m_store->updateCandidate(candidate, &message);
    else if (m_updateCandidateHook)
        journalled = m_updateCandidateHook(candidate, &message);
    // A copy whose completion could not be recorded is given up, although its files are in order.
    if (!journalled)
        return rollbackWith(message);
    qCDebug(lcPlugin) << "[PluginPackageDeployer] preparation completed: session=" << session << "id=" << record.id
                      << "candidate=" << destination;
    result->packagePath = glim_plugin::PackagePath::withFields(root, destination);
    result->reference = *reference;
    result->ownsDirectory = true;
    return true;
}

// Gives up a candidate. With a journal the cancellation is recorded and the folder is left for
// later cleanup; without one, or when recording fails while the store can still write, the folder
// is deleted here. A failed deletion is only logged, so the caller still sees the cause of the
// rollback.
void PluginPackageDeployer::rollback(PackageCandidate& candidate, const QString& destination, QString* error)
{
    candidate.stage = CandidateStage::CancelledPendingCleanup;
    qCWarning(lcPlugin) << "[PluginPackageDeployer] preparation cancelled/rollback: session="
                        << candidate.sessionId.toString(QUuid::WithoutBraces) << "candidate=" << destination;
    // No record names this folder, so no later run could find it: it has to go now.
    if (!m_store && !m_cancelCandidateHook) {
        if (QFileInfo::exists(destination) && !QDir(destination).removeRecursively())
            qCWarning(lcPlugin) << "[PluginPackageDeployer] failed to clean up unjournaled candidate directory:"
                                << destination;
        return;
    }
    QString journalError;
    // The store looks the candidate up by path and sets the stage itself; the hook gets the whole
    // candidate with the stage already changed.
    const bool done = m_store ? m_store->cancelCandidate(candidate.path, &journalError)
                              : m_cancelCandidateHook(candidate, &journalError);
    if (done)
        return;
    if (error && error->isEmpty())
        *error = journalError.isEmpty() ? QStringLiteral("Unable to persist package cancellation.") : journalError;
    if (m_store && !m_store->canWrite())
        return; // left for the start-up recovery and the cleaner
    if (QFileInfo::exists(destination) && !QDir(destination).removeRecursively())
        qCWarning(lcPlugin) << "[PluginPackageDeployer] failed to clean up candidate directory after journal failure:"
                            << destination;
}

// Copies entry by entry and stops at the first problem. What has been copied so far stays in the
// destination; removing it is up to the caller, as prepareCopy() does through rollback().
bool PluginPackageDeployer::copyPackageTree(const QString& source, const QString& destination,
                                            const std::function<bool()>& isCancelled, QString* error)
{
    if (!QFileInfo(source).isDir())
        return failWith(error, QStringLiteral("Package source does not exist: %1").arg(source));
    if (glim_plugin::pathHasReparsePoint(source))
        return failWith(error, QStringLiteral("Package source is a reparse point: %1").arg(source));
    if (!PackageFileModes::makePath(destination))
        return failWith(error, QStringLiteral("Unable to create package destination: %1").arg(destination));
    const QDir from(source);
    // Hidden and System are needed here too: an entry the iterator leaves out would be neither
    // copied nor refused.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (cancelled(isCancelled))
            return failWith(error, kCancelled);
        const QFileInfo entry = it.nextFileInfo();
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || glim_plugin::pathHasReparsePoint(path))
            return failWith(error, QStringLiteral("Package contains a link or reparse point: %1").arg(path));
        // FIFOs, sockets and devices are refused without being opened.
        if (!entry.isDir() && !entry.isFile())
            return failWith(error, QStringLiteral("Unsupported package entry: %1").arg(path));
        // Keeps the layout: "bin/run" below the source becomes "bin/run" below the destination.
        const QString target = QDir(destination).filePath(from.relativeFilePath(path));
        // Folders are created for their own sake, so that empty ones are kept as well.
        if (entry.isDir()) {
            if (!PackageFileModes::makePath(target))
                return failWith(error, QStringLiteral("Unable to create package directory: %1").arg(target));
            continue;
        }
        QFile in(path);
        // Unbuffered on both sides, because the bytes move through the raw file handles and
        // QFile's buffer must not hold any of them.
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return failWith(error, QStringLiteral("Unable to read package file: %1").arg(path));
        const QString parent = QFileInfo(target).absolutePath();
        if (!PackageFileModes::makePath(parent))
            return failWith(error, QStringLiteral("Unable to create package directory: %1").arg(parent));
        // Written beside the target and renamed into place whole: a stopped copy never leaves a partial file under
        // the target's name.
        QFile out(QStringLiteral("%1.part-%2").arg(target, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // NewOnly refuses a name that already exists. Passing the permissions to open() gives the
        // file its mode on creation, leaving no moment with wider default rights.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, PackageFileModes::kFile))
            return failWith(error, QStringLiteral("Unable to create package file: %1").arg(target));
        auto discard = [&out](QString* e, const QString& text) {
            out.close();
            out.remove();
            return failWith(e, text);
        };
        for (;;) {
            if (cancelled(isCancelled))
                return discard(error, kCancelled);
            // Above zero means bytes were moved, zero the end of the file, below zero an error.
            // With full steps, a file of 2.5 MiB takes three copying calls and a fourth that
            // returns zero.
            const long long n = glim::platform::copyFileChunk(in.handle(), out.handle(), kChunk);
            if (n == 0)
                break;
            if (n < 0)
                return discard(error, QStringLiteral("Unable to write package file: %1").arg(target));
        }
        // The zero alone does not prove a complete copy: a source that grew after its last read
        // would differ in size here.
        if (out.size() != in.size())
            return discard(error, QStringLiteral("Unable to read package file: %1").arg(path));
        out.close();
        // QFile::rename() does not overwrite. Two source names that differ only in case therefore
        // fail on a case-insensitive volume, and neither file replaces the other unnoticed.
        if (!out.rename(target)) {
            out.remove();
            return failWith(error, QStringLiteral("Unable to commit package file: %1").arg(target));
        }
    }
    return true;
}
