/*
 * Supplies the installer's path rules, its search for an existing installation, and the stopping
 * of programs that run from it. Paths are brought to forward slashes before they are compared, and
 * folder results mostly carry a closing slash so that names can be appended. The installation is
 * looked up in the registry, and a folder once found is remembered for the process. Stopping
 * programs blocks for seconds, so a variant runs it on a second thread while the calling thread
 * serves events.
 */
#include "setuputilities.h"

#include "restartdeletions.h"
#include "setupprofile.h"

#include "platform/core/locations.h"
#include "platform/core/processes.h"
#include "platform/knownfolders.h"
#include "platform/shelllink.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;

namespace glim_setup::utils {

namespace {

Qt::CaseSensitivity pathCase()
{
    return glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// An empty path would become "/", the root of the file system, so normalizeDirPath and
// isPathUnderRoot return before calling this with one.
QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

// Empty stays empty, so callers can still test for "no folder". Otherwise "/opt//Glim/." and
// "\opt\Glim" both give "/opt/Glim/".
QString normalizeDirPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return withSlash(QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
}

// Meant for comparing and logging, not for opening files: where paths ignore case the result is
// lower-cased. Unlike normalizeDirPath it adds no closing slash.
QString normalizePathKey(const QString& path)
{
    const QString clean = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return pathCase() == Qt::CaseSensitive ? clean : clean.toLower();
}

// Compares text only and follows no links. The closing slashes keep "/opt/Glim2" from counting as
// under "/opt/Glim", while the root counts as under itself. ".." is resolved first, so
// "/opt/Glim/../x" is outside.
bool isPathUnderRoot(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString r = withSlash(QDir::cleanPath(QString(root).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    const QString p = withSlash(QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    return p.startsWith(r, pathCase());
}

// Decides whether a folder may be treated as the product's own. A folder that doesn't exist yet
// can pass, unless an installed file is required.
bool isSafeInstallRoot(const QString& folder, bool requireInstalledFile)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // A relative path would depend on the current directory, and the root of a file system can't
    // be an installation folder.
    if (QDir::isRelativePath(clean) || QDir(clean).isRoot())
        return false;
    const QFileInfo info(clean);
    // Tested apart from the comparison below, because a link whose target is missing reports
    // exists() as false and would skip it.
    if (info.isSymLink())
        return false;
    // A link anywhere above it would make the folder another one than the one named.
    if (info.exists() && info.canonicalFilePath() != clean)
        return false;
    // The last part of the path must be the product's name in any case: "/opt/glim" passes, "/opt"
    // and "/opt/Glim/plugins" do not.
    if (info.fileName().compare(glim_setup::profile::appName(), Qt::CaseInsensitive) != 0)
        return false;
    if (!requireInstalledFile)
        return true;
    // Either file is enough, so an installation that has lost one of them is still recognized.
    return QFileInfo::exists(clean + QLatin1Char('/') + QLatin1String(glim_setup::profile::kAppExe)) ||
           QFileInfo::exists(clean + QLatin1Char('/') + QLatin1String(glim_setup::profile::kUninstExe));
}

// Checks presence alone: one missing name fails the whole set, and neither content nor version is
// compared.
bool verifyInstalledFiles(const QString& folder)
{
    const QString dir = withSlash(folder);
    for (const QString& name : glim_setup::profile::installedFileSet()) {
        if (!QFileInfo::exists(dir + name))
            return false;
    }
    return true;
}

// The closing slash is part of the contract: callers append names directly, as in tempDir() +
// "Glim".
QString tempDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return withSlash(dir);
}

// `error` may be null; it is written only on failure. cleanPath drops the closing slash that the
// work folder's path carries.
bool makePrivateDir(const QString& path, QString* error)
{
    std::string reason;
    if (glim::platform::ensurePrivateDir(QDir::cleanPath(path).toStdString(), &reason))
        return true;
    if (error)
        *error = QString::fromStdString(reason);
    return false;
}

QString workDir()
{
    // The elevated installer writes its log and its staged copies here: every level it creates must be its own.
    const QString glim = tempDir() + QStringLiteral("Glim");
    const QString work = tempDir() + QLatin1String(glim_setup::profile::kWorkSubdir);
    QString error;
    // Parent before child: if the "Glim" level is refused, the level below it isn't touched. The
    // empty result makes setupMain go without a log file.
    if (!makePrivateDir(glim, &error) || !makePrivateDir(work, &error)) {
        qDebug() << "[Utilities]"
                 << "work folder refused:" << work << error;
        return {};
    }
    return work;
}

// Writes a path so that firstCommandArgument reads the same text back. Backslashes are counted and
// held until the next character shows whether they need doubling.
QString quoteCommandPath(const QString& path)
{
    QString out(QLatin1Char('"'));
    int backslashes = 0;
    for (const QChar c : path) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1: one backslash and a quote are written as
        // three backslashes and a quote. Before other characters they are written unchanged.
        out += QString(c == QLatin1Char('"') ? 2 * backslashes + 1 : backslashes, QLatin1Char('\\'));
        out += c;
        backslashes = 0;
    }
    out += QString(2 * backslashes, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString firstCommandArgument(const QString& commandLine)
{
    QString out;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype size = commandLine.size();
    while (i < size && commandLine[i].isSpace())
        ++i;
    while (i < size) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('\\')) {
            qsizetype n = 0;
            while (i < size && commandLine[i] == QLatin1Char('\\')) {
                ++n;
                ++i;
            }
            if (i < size && commandLine[i] == QLatin1Char('"')) {
                // Each pair before a quote stands for one backslash. An odd one left over makes
                // the quote literal: three backslashes and a quote give one backslash and a quote.
                // After an even count the quote stays unread, and the next pass takes it as an
                // opening or closing one.
                out += QString(n / 2, QLatin1Char('\\'));
                if (n % 2) {
                    out += QLatin1Char('"');
                    ++i;
                }
            } else {
                // Backslashes that no quote follows are ordinary characters, so C:\Glim keeps its
                // single one.
                out += QString(n, QLatin1Char('\\'));
            }
            continue;
        }
        ++i;
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c.isSpace())
            break;
        else
            out += c;
    }
    return quoted ? QString() : out;
}

QString findInstalledDirInRegistry(RegistryRoot view)
{
    const RegistryKey key = RegistryKey::open(view, QLatin1String(glim_setup::profile::kRegUninstall));
    if (!key.isOpen())
        return {};
    // InstallLocation wins and is returned as stored; existingInstallDir normalizes it. The
    // uninstall command is only the fallback.
    const QString location = key.value(QStringLiteral("InstallLocation")).toString();
    if (!location.isEmpty())
        return location;
    QString uninstall = firstCommandArgument(key.value(QStringLiteral("UninstallString")).toString());
    if (uninstall.isEmpty())
        return {};
    uninstall.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = uninstall.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // The folder is what stands before the last slash: "/opt/Glim/uninst" gives "/opt/Glim". A
    // bare program name has no folder and was turned away above.
    return QFileInfo(uninstall.left(slash)).absoluteFilePath();
}

QString existingInstallDir()
{
    // Only a found folder is kept, so a miss is looked up again on the next call. Once set, it
    // stays for the life of the process, even if the registry entry is removed meanwhile.
    static QString cache;
    if (!cache.isEmpty())
        return cache;
    QString found = findInstalledDirInRegistry(RegistryRoot::HKLM);
    if (found.isEmpty())
        found = findInstalledDirInRegistry(RegistryRoot::HKLM32);
    if (found.isEmpty())
        return {};
    cache = normalizeDirPath(found);
    return cache;
}

QString defaultInstallDir()
{
    const QString existing = existingInstallDir();
    if (!existing.isEmpty())
        return existing;
    return normalizeDirPath(glim::platform::knownFolderPath(glim::platform::KnownFolder::ProgramFiles) +
                            QLatin1Char('/') + glim_setup::profile::appName());
}

// For an installation, empty means that none is registered; startInstall relies on this to refuse
// an update and to choose the default folder otherwise.
QString resolveAppDir(bool uninstall)
{
    const QString existing = existingInstallDir();
    if (!existing.isEmpty())
        return existing;
    if (!uninstall)
        return {};
    const QString running = QCoreApplication::applicationDirPath();
    // A staged uninstaller runs from the work folder, and its own location says nothing about
    // where the product is installed. Other locations are taken as the installation itself.
    if (running.contains(QStringLiteral("Glim/GlimSetup"), Qt::CaseInsensitive) || isPathUnderRoot(tempDir(), running))
        return {};
    return running;
}

// Returns the distinct file names of matching processes: two that share a name give one entry,
// though both are signalled. With `signal` false it only looks, and `kill` has no effect.
QStringList findOrTerminateProcesses(const QString& folder, const QStringList& names, bool signal, bool kill)
{
    QStringList found;
    if (folder.isEmpty())
        return found;
    const QString root = normalizeDirPath(folder);
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        // Skips processes whose program path is unknown, and this process itself, which may run
        // from the same folder.
        if (p.exePath.empty() || p.pid == pid_t(QCoreApplication::applicationPid()))
            continue;
        const QString exe = QString::fromStdString(p.exePath);
        const QFileInfo info(exe);
        // By path: the program must run from this installation (any depth below it), never merely share a name.
        if (!isPathUnderRoot(root, info.absolutePath()) || !names.contains(info.fileName(), pathCase()))
            continue;
        // Listed before it is signalled, so a process that obeys is still in this result; only the
        // next call shows that it has gone.
        if (!found.contains(info.fileName()))
            found << info.fileName();
        if (!signal)
            continue;
        qDebug() << "[Utilities]"
                 << "Terminating process:" << info.fileName() << "PID:" << p.pid << "Path:" << normalizePathKey(exe)
                 << (kill ? "(kill)" : "(term)");
        const bool ok = kill ? glim::platform::killProcess(p) : glim::platform::terminateProcess(p);
        if (ok)
            qDebug() << "[Utilities]"
                     << "Process signalled:" << info.fileName();
        else
            qDebug() << "[Utilities]"
                     << "Failed to terminate process:" << info.fileName();
    }
    return found;
}

void stopRunningProcesses(const QString& folder)
{
    const QString path = normalizeDirPath(folder) + QStringLiteral("glimhookhelper");
    const QFileInfo info(path);
    // This process runs elevated, so a link is not followed to a program that may lie outside the
    // installation.
    if (!info.exists() || !info.isExecutable() || info.isSymLink())
        return;
    QProcess proc;
    proc.setProgram(path);
    proc.setArguments({QStringLiteral("-kill")});
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.start();
    // The helper can't hold up the installer: up to two seconds to start, two to finish, and one
    // more after being killed. If it never starts, the kill is skipped.
    if (proc.waitForStarted(2000) && !proc.waitForFinished(2000)) {
        proc.kill();
        proc.waitForFinished(1000);
    }
    // Gives programs the helper has told to stop a moment to exit before processes are first
    // listed.
    QThread::msleep(500);
}

// Returns the names still running, empty on success. The helper goes first; then up to ten rounds
// signal what is left, with 400 ms after each, about four seconds in all.
QStringList stopTargetProcesses(const QString& folder, const QStringList& names)
{
    qDebug() << "[Utilities]" << QStringLiteral("stop%1Processes: targets=").arg(glim_setup::profile::appName())
             << names << "installDir=" << folder;
    // Nothing runs from a folder that isn't there (a first installation): no need to read every process.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qDebug() << "[Utilities]"
                 << "no installation folder, nothing to stop";
        return {};
    }
    stopRunningProcesses(folder);
    for (int round = 0; round < 10; ++round) {
        // The first round asks, later rounds kill what did not listen.
        const QStringList remaining = findOrTerminateProcesses(folder, names, true, round > 0);
        if (remaining.isEmpty()) {
            qDebug() << "[Utilities]"
                     << "All target processes stopped successfully.";
            return {};
        }
        qDebug() << "[Utilities]"
                 << "Waiting for target processes to stop... Round" << round + 1 << "Remaining:" << remaining;
        QThread::msleep(400);
    }
    // A last look without signalling, so a process that ended during the final pause isn't
    // reported as running.
    return findOrTerminateProcesses(folder, names, false, false);
}

QString publicDesktopDir()
{
    return glim::platform::knownFolderPath(glim::platform::KnownFolder::PublicDesktop);
}

QString commonProgramsDir()
{
    return glim::platform::knownFolderPath(glim::platform::KnownFolder::CommonPrograms);
}

QString userDesktopDir()
{
    return glim::platform::knownFolderPath(glim::platform::KnownFolder::UserDesktop);
}

bool createShellLink(const QString& shortcutPath, const QString& targetPath)
{
    return glim::platform::createShellLink(shortcutPath, targetPath);
}

bool removeFileIfPresent(const QString& path)
{
    const QFileInfo info(path);
    // exists() is false for a link whose target is missing, so the link is tested for as well. A
    // file that is already absent counts as removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

bool scheduleDeleteOnReboot(const QString& installFolder, const QString& path)
{
    return glim_setup::restart::scheduleDelete(installFolder, path);
}

void notifyShellAssocChanged()
{
    qDebug() << "[Utilities]"
             << "association change notice (no shell listens here)";
}

// Runs the job on another thread and returns when it has ended, so the job may use the caller's
// locals by reference but must not touch widgets.
void runServingEvents(const std::function<void()>& job)
{
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(job));
    // If the job ends before exec is entered, the queued quit waits for the loop. A direct call
    // would be lost by then and the loop would never end.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // Repaints and timers go on, but clicks and keys are held back, so the user can't start
    // something else while the job runs.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread really ends, and destroying a QThread that
    // still runs aborts the program.
    thread->wait();
}

QStringList stopTargetProcessesServingEvents(const QString& folder, const QStringList& names)
{
    QStringList remaining;
    runServingEvents([&] { remaining = stopTargetProcesses(folder, names); });
    return remaining;
}

// Unlike runServingEvents, this delivers user input too, so handlers can run before it returns.
// Zero or less returns at once without serving events.
void waitWithEvents(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace glim_setup::utils
