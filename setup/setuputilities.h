#pragma once
// The installer's stateless utilities: stopping the installation's programs, finding an installation, the
// installer's folders, path checks, shortcuts and the removals scheduled for the next restart.

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/registry.h"

namespace glim_setup::utils {

// Forward slashes, cleaned, exactly one trailing "/"; empty stays empty.
QString normalizeDirPath(const QString& path);
// Forward slashes, cleaned; lower case only where paths ignore case.
QString normalizePathKey(const QString& path);

// True when `path` is `root` or lies below it (both cleaned, a "/" appended to each; letter case as the platform
// compares paths).
bool isPathUnderRoot(const QString& root, const QString& path);

// True when the folder may be filled or emptied by the installer: absolute, not the file-system root, no link in it,
// last component "Glim" (any case); with requireInstalledFile it must also hold the main program or the uninstaller.
bool isSafeInstallRoot(const QString& folder, bool requireInstalledFile);

// True when every file of the installed-file set exists in the folder.
bool verifyInstalledFiles(const QString& folder);

// The user's temporary folder with "/" at the end.
QString tempDir();
// tempDir + "Glim/GlimSetup/": both levels made private (0700, owned, no link); empty when that fails.
QString workDir();
// Creates `path` as a private folder (0700, owned by this user, not a link); false with the reason in *error.
bool makePrivateDir(const QString& path, QString* error = nullptr);

// A program path as the first part of a command line such as UninstallString: always in double quotes, a '"' inside
// as \" and the backslashes before it (or before the closing quote) doubled, so that a folder name holding a quote
// reads back whole.
QString quoteCommandPath(const QString& path);
// The first argument of such a command line with its quoting undone; empty when the line is empty or unbalanced.
QString firstCommandArgument(const QString& commandLine);

// The installation recorded in the machine's Uninstall entry (64-bit view, then 32-bit): its normalised folder, or
// empty. Nothing else names an installation (a user's settings file never does).
QString existingInstallDir();
QString findInstalledDirInRegistry(glim::platform::RegistryRoot view);
// The recorded installation, else the emulated "Program Files/Glim/".
QString defaultInstallDir();
// The installation folder for a run without --dir.
QString resolveAppDir(bool uninstall);

// Programs whose executable lies inside `folder` and whose file name is one of `names`: asked to end (SIGTERM), then
// killed (SIGKILL) in later rounds. Returns the names still running at the end. Processes elsewhere, of the same name
// or not, are never touched.
QStringList stopTargetProcesses(const QString& folder, const QStringList& names);
// The names of the matching processes (each once); with `signal` each match is sent SIGTERM (kill false) or SIGKILL.
QStringList findOrTerminateProcesses(const QString& folder, const QStringList& names, bool signal, bool kill);
// Asks the hook host of the installation to end ("glimhookhelper -kill"), waiting up to 2 s.
void stopRunningProcesses(const QString& folder);

QString publicDesktopDir();
QString commonProgramsDir();
QString userDesktopDir();
bool createShellLink(const QString& shortcutPath, const QString& targetPath);
bool removeFileIfPresent(const QString& path);
// Schedules `path` inside the installation folder `installFolder` for deletion at the next restart (see
// glim_setup::restart::scheduleDelete).
bool scheduleDeleteOnReboot(const QString& installFolder, const QString& path);
// The shell's association-change notice: nothing listens on this system, so it is only logged.
void notifyShellAssocChanged();
// Serves events for `ms` milliseconds.
void waitWithEvents(int ms);
// Runs `job` on a thread of its own and serves this thread's events (user input excepted) until it has ended, so
// that the window keeps painting through file and process work.
void runServingEvents(const std::function<void()>& job);
// stopTargetProcesses through runServingEvents.
QStringList stopTargetProcessesServingEvents(const QString& folder, const QStringList& names);

} // namespace glim_setup::utils
