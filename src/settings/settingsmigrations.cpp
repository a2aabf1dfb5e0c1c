#include "settings/settingsmigrations.h"

#include "settings/runcommand.h"
#include "settings/registrystore.h"

#include <QSettings>

void migratePluginInstallDir(QSettings* store, const QString& defaultDir)
{
    if (!store)
        return;
    if (!store->value(QStringLiteral("Plugins/install_dir")).toString().trimmed().isEmpty())
        return;
    const QString older = store->value(QStringLiteral("Others/plugins_install_dir")).toString().trimmed();
    store->setValue(QStringLiteral("Plugins/install_dir"), older.isEmpty() ? defaultDir : older);
    store->sync();
}

void migrateAutorunEntry(bool storeEdition, const QString& valueName, const QString& programPath)
{
    if (storeEdition)
        return;
    const QString value = readUserRegistryString(runKeyPath(), valueName);
    if (value.isEmpty())
        return;
    const QString current = quotedCommandLine(programPath, QStringLiteral("--startup-run"));
    if (value.trimmed() == current)
        return;
    const QString exe = exePathFromCommandLine(value);
    if (!exe.isEmpty() && samePath(exe, programPath))
        writeUserRegistryString(runKeyPath(), valueName, current);
}
