/*
 * Reads, writes and removes the registry keys that describe an installation, and can put the
 * machine keys back as they were. uninstallValues() builds what writeSysRegistry() stores, and
 * read() later gets the folder and file list from the same Uninstall key. The desktop list lives
 * in that key too, so writeDesktopFiles() works only once the key exists, and both lists must be
 * read before removeSysRegistry() deletes it. For a rollback, snapshot() has to run before the
 * first change and restore() on the same object afterwards. Success is judged by the 64-bit keys
 * when writing or removing, while restore() counts both views.
 */
#include "installrecord.h"

#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"

#include "platform/core/win32error.h"

#include <QDir>

using glim::platform::RegistryBatch;
using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;
namespace win32 = glim::platform::win32;

namespace {

// These two strings are built during static initialisation, so the functions here must not be
// called from another file's static initialisers.
const QString kAppPaths = QLatin1String(glim_setup::profile::kRegAppPaths);
const QString kUninstall = QLatin1String(glim_setup::profile::kRegUninstall);

QString viewName(RegistryRoot root)
{
    return root == RegistryRoot::HKLM32 ? QStringLiteral("32-bit") : QStringLiteral("64-bit");
}

// A key that is already missing counts as removed, so a removal can be repeated and a first
// installation reports no failure for keys it never had.
quint32 removeKey(RegistryRoot root, const QString& path)
{
    const quint32 rc = RegistryKey::deleteTree(root, path);
    return rc == win32::kFileNotFound ? win32::kSuccess : rc;
}

} // namespace

// Either pointer may be null when the caller does not need that part. Both targets are written
// only when the result is Found; otherwise they keep their old contents.
InstallRecord::Lookup InstallRecord::read(QString* location, QStringList* files)
{
    quint32 error = 0;
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKLM, kUninstall, &error);
    // Only a missing key means that nothing is installed. Any other error, such as denied access,
    // gives Unreadable, so that a caller can tell an existing but inaccessible record from none.
    if (!key.isOpen())
        return error == win32::kFileNotFound || error == win32::kPathNotFound ? Lookup::NotFound : Lookup::Unreadable;
    const RegistryValue where = key.value(QStringLiteral("InstallLocation"));
    const RegistryValue list = key.value(QLatin1String(glim_setup::profile::kRegInstalledFiles));
    // A key without a folder or without a file list is treated like no installation, since neither
    // value is of use without the other.
    if (!where.isValid() || !list.isValid())
        return Lookup::NotFound;
    // A record is small; one that lists more than any installation holds is not trusted.
    constexpr qsizetype kMaxRecordedFiles = 20000;
    // Exactly 20000 entries are still accepted; 20001 make the record Unreadable, and neither
    // output is filled.
    if (list.toStringList().size() > kMaxRecordedFiles)
        return Lookup::Unreadable;
    if (location)
        *location = glim_setup::utils::normalizeDirPath(where.toString());
    if (files)
        *files = list.toStringList();
    return Lookup::Found;
}

// The file list comes last on purpose of order: writing stops at the first failure, so a new key
// that received only some of the values has no list, and read() answers NotFound for it.
QList<QPair<QString, RegistryValue>> InstallRecord::uninstallValues(const QString& targetDir, const QStringList& files)
{
    // The normalised folder ends in "/", so the program names are appended without a separator:
    // "C:/Program Files/Glim" gives "C:/Program Files/Glim/" and then the file name.
    const QString dir = glim_setup::utils::normalizeDirPath(targetDir);
    const QString exe = dir + QLatin1String(glim_setup::profile::kAppExe);
    const QString uninst = dir + QLatin1String(glim_setup::profile::kUninstExe);
    return {
        {QStringLiteral("DisplayName"),
         RegistryValue::string(glim_setup::profile::appName() + QLatin1Char(' ') + glim_setup::profile::version())},
        {QStringLiteral("UninstallString"),
         RegistryValue::string(glim_setup::utils::quoteCommandPath(uninst) + QStringLiteral(" --uninstall"))},
        {QStringLiteral("InstallLocation"), RegistryValue::string(dir)},
        {QStringLiteral("DisplayIcon"), RegistryValue::string(exe)},
        {QStringLiteral("DisplayVersion"), RegistryValue::string(glim_setup::profile::version())},
        {QStringLiteral("Publisher"), RegistryValue::string(QLatin1String(glim_setup::profile::kCompanyName))},
        {QStringLiteral("URLInfoAbout"), RegistryValue::string(QLatin1String(glim_setup::profile::kHomepageUrl))},
        {QLatin1String(glim_setup::profile::kRegInstalledFiles), RegistryValue::multiString(files)},
    };
}

bool InstallRecord::writeSysRegistry(const QString& targetDir, const QStringList& files)
{
    qDebug() << "[SetupWorker]"
             << "writeSysRegistry: targetDir=" << targetDir;
    {
        // The 32-bit leftovers get a batch and a scope of their own, so this work ends before the
        // 64-bit batch begins. Failures here are logged and do not stop the installation.
        RegistryBatch legacy(RegistryRoot::HKLM32);
        if (removeKey(RegistryRoot::HKLM32, kAppPaths) != win32::kSuccess)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to clean up legacy 32-bit App Paths registry entry:" << kAppPaths;
        if (removeKey(RegistryRoot::HKLM32, kUninstall) != win32::kSuccess)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to clean up legacy 32-bit Uninstall registry entry:" << kUninstall;
        legacy.commit();
    }
    RegistryBatch batch(RegistryRoot::HKLM);
    quint32 error = 0;
    RegistryKey appPaths = RegistryKey::create(RegistryRoot::HKLM, kAppPaths, &error);
    const QString exe = glim_setup::utils::normalizeDirPath(targetDir) + QLatin1String(glim_setup::profile::kAppExe);
    // The empty name addresses the key's default value, which is where Windows looks up the
    // program's full path under App Paths.
    if (!appPaths.isOpen() || appPaths.setValue(QString(), RegistryValue::string(exe)) != win32::kSuccess ||
        appPaths.flush() != win32::kSuccess) {
        SETUP_ERROR() << "Failed to write App Path registry key:" << kAppPaths;
        return false;
    }
    RegistryKey uninstall = RegistryKey::create(RegistryRoot::HKLM, kUninstall, &error);
    bool ok = uninstall.isOpen();
    if (ok) {
        // After the first failure, ok stays false and the remaining values are not written.
        for (const auto& [name, value] : uninstallValues(targetDir, files))
            ok = ok && uninstall.setValue(name, value) == win32::kSuccess;
        // flush() stands first in the expression so that it runs even when a value failed.
        ok = uninstall.flush() == win32::kSuccess && ok;
    }
    // The commit is skipped when a write failed, because the left side already decides the
    // condition. App Paths and the Uninstall key are both written before this single commit.
    if (!ok || batch.commit() != win32::kSuccess) {
        SETUP_ERROR() << "Failed to write Uninstall registry key:" << kUninstall;
        return false;
    }
    qDebug() << "[SetupWorker]"
             << "writeSysRegistry: done";
    return true;
}

// An unopenable key gives an empty list as well, so the result does not tell "nothing recorded"
// from "could not be read".
QStringList InstallRecord::desktopFiles()
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKLM, kUninstall);
    return key.isOpen() ? key.value(QLatin1String(glim_setup::profile::kRegDesktopFiles)).toStringList()
                        : QStringList();
}

bool InstallRecord::writeDesktopFiles(const QStringList& held)
{
    // The key is opened, not created, so the call fails until writeSysRegistry() has made it.
    RegistryKey key = RegistryKey::open(RegistryRoot::HKLM, kUninstall);
    if (!key.isOpen())
        return false;
    // An empty list removes the value instead of storing an empty one. If the value was not there
    // to begin with, the resulting kFileNotFound still counts as success below.
    const quint32 rc = held.isEmpty() ? key.deleteValue(QLatin1String(glim_setup::profile::kRegDesktopFiles))
                                      : key.setValue(QLatin1String(glim_setup::profile::kRegDesktopFiles),
                                                     RegistryValue::multiString(held));
    return (rc == win32::kSuccess || rc == win32::kFileNotFound) && key.flush() == win32::kSuccess;
}

bool InstallRecord::removeSysRegistry()
{
    qDebug() << "[SetupWorker]"
             << "removeSysRegistry: removing system registry entries";
    bool ok64 = true;
    for (const RegistryRoot view : {RegistryRoot::HKLM32, RegistryRoot::HKLM}) {
        bool ok = true;
        // A failed key does not stop the loop, so the other key and the other view are still
        // tried.
        for (const QString& key : {kUninstall, kAppPaths}) {
            if (removeKey(view, key) != win32::kSuccess) {
                SETUP_ERROR() << "Failed to remove registry key:" << key << "format:" << viewName(view);
                ok = false;
            }
        }
        if (view == RegistryRoot::HKLM32 && !ok)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to clean up 32-bit registry entries.";
        // Only this view decides the result; failures in the 32-bit view are just logged.
        if (view == RegistryRoot::HKLM)
            ok64 = ok;
    }
    RegistryKey run = RegistryKey::open(RegistryRoot::HKCU, QLatin1String(glim_setup::profile::kRegRun));
    if (run.isOpen()) {
        // Only the value named after the product is deleted, since the key also holds other
        // programs' autostart entries. It belongs to the current user, and a failure here does not
        // affect the result.
        const quint32 rc = run.deleteValue(glim_setup::profile::appName());
        if ((rc != win32::kSuccess && rc != win32::kFileNotFound) || run.flush() != win32::kSuccess)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to clean up Autostart registry key.";
    }
    qDebug() << "[SetupWorker]"
             << "removeSysRegistry: done";
    return ok64;
}

void InstallRecord::removeUserRegistry()
{
    const QString app = QLatin1String(glim_setup::profile::kRegUserApp);
    const QString company = QLatin1String(glim_setup::profile::kRegUserCompany);
    qDebug() << "[SetupWorker]"
             << "removeUserSettings: clearing" << app;
    // The cleared key goes too, so that an otherwise empty maker's key can follow it.
    if (removeKey(RegistryRoot::HKCU, app) != win32::kSuccess)
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to clear user registry key:" << app;
    const RegistryKey parent = RegistryKey::open(RegistryRoot::HKCU, company);
    // The parent key goes only when it has neither subkeys nor values, because removeKey() deletes
    // the whole tree and would take other settings kept there.
    if (parent.isOpen() && parent.subKeys().isEmpty() && parent.valueNames().isEmpty()) {
        qDebug() << "[SetupWorker]"
                 << "removeUserSettings: removing empty" << company;
        if (removeKey(RegistryRoot::HKCU, company) != win32::kSuccess)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to remove empty registry root:" << company;
    }
}

// Each call replaces the earlier snapshot. Both views are recorded because writeSysRegistry() also
// deletes the 32-bit keys.
void InstallRecord::snapshot()
{
    m_keys.clear();
    for (const RegistryRoot view : {RegistryRoot::HKLM, RegistryRoot::HKLM32}) {
        for (const QString& path : {kAppPaths, kUninstall}) {
            KeyState state{view, path, false, {}};
            const RegistryKey key = RegistryKey::open(view, path);
            // Absent keys are recorded too, so that restore() knows to delete them if they were
            // created in the meantime.
            state.existed = key.isOpen();
            if (key.isOpen()) {
                for (const QString& name : key.valueNames())
                    state.values.insert(name, key.value(name));
            }
            m_keys << state;
        }
    }
}

// A key that fails does not stop the others from being restored. Without a snapshot there is
// nothing to do and the result is true.
bool InstallRecord::restore() const
{
    bool ok = true;
    for (const KeyState& state : m_keys) {
        RegistryBatch batch(state.root);
        // The key is deleted before it is rebuilt, as values added since the snapshot would
        // otherwise survive next to the old ones.
        if (removeKey(state.root, state.path) != win32::kSuccess)
            ok = false;
        if (state.existed) {
            RegistryKey key = RegistryKey::create(state.root, state.path);
            ok = ok && key.isOpen();
            // setValue() comes before "&& ok", so the remaining values are still written after one
            // has failed. The commit below is ordered the same way.
            for (auto it = state.values.begin(); key.isOpen() && it != state.values.end(); ++it)
                ok = key.setValue(it.key(), it.value()) == win32::kSuccess && ok;
        }
        ok = batch.commit() == win32::kSuccess && ok;
    }
    return ok;
}
