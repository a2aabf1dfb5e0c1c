/*
 * Carries two older settings over at load time: the plug-in folder inside the store, and the
 * start-with-session entry in the Run key and the desktop autostart. Each function first looks for
 * the current form and leaves it alone, so running them at every start is harmless to values
 * already migrated.
 */
#include "settings/settingsmigrations.h"

#include "settings/registrystore.h"
#include "settings/runcommand.h"

#include "platform/xdgautostart.h"
#include "settings/plugininstalldir.h"

#include <QDir>

#include <QSettings>

void migratePluginInstallDir(QSettings* store, const QString& defaultDir)
{
    if (!store)
        return;
    if (!pluginInstallDir(store).isEmpty())
        return;
    const QString older = store->value(QStringLiteral("Others/plugins_install_dir")).toString().trimmed();
    store->setValue(kPluginInstallDirKey, older.isEmpty() ? defaultDir : older);
    store->sync();
}

void migrateAutorunEntry(bool storeEdition, const QString& valueName, const QString& programPath)
{
    if (storeEdition)
        return;
    const QString value = readUserRegistryString(runKeyPath(), valueName);
    if (value.isEmpty())
        return;
    const QString exe = exePathFromCommandLine(value);
    // An entry of the same name that starts another program, or whose program cannot be read from
    // the command line, stays untouched.
    if (exe.isEmpty() || !samePath(exe, programPath))
        return;
    const QString current = quotedCommandLine(programPath, QStringLiteral("--startup-run"));
    if (value.trimmed() != current)
        writeUserRegistryString(runKeyPath(), valueName, current);
    // A Run value of a build before the session's autostart carried it out: its desktop entry comes now.
    const QString id = runAutostartEntryId(valueName);
    if (glim::platform::autostartEntryProgram(id).isEmpty())
        glim::platform::writeAutostartEntry(id, valueName, QDir::fromNativeSeparators(programPath),
                                            {QStringLiteral("--startup-run")});
}
