/*
 * Removes the traces a user's settings leave outside the installation: registry keys, logon tasks
 * and the folders that held them. removeShellRegistrations() and removeTasks() delete what is
 * known to belong to the product, while removeEmpty() deletes only what is empty, whoever made it.
 * It belongs last, since the other two create the empty keys and folders it looks for. Failures
 * never stop the work; they are logged or leave the item in place.
 */
#include "leftovers.h"

#include "setuplog.h"
#include "setuputilities.h"

#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/registry.h"
#include "platform/taskstore.h"

#include <QDir>
#include <QFileInfo>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;

namespace glim_setup::leftovers {

namespace {

// Deepest key path and most keys a prune walks; Glim's keys are a few levels deep.
constexpr int kMaxDepth = 32;
// Counted anew for each hive in removeEmpty().
constexpr int kMaxKeys = 20000;

const char* const kShellKeys[] = {
    "Software\\Classes\\*\\shell\\GlimSeparated",
    "Software\\Classes\\Directory\\shell\\GlimSeparated",
    "Software\\Classes\\Applications\\GlimViewer",
};

// Removes the empty keys under `path` (deepest first); true when `path` itself is empty afterwards.
bool pruneKey(RegistryRoot root, const QString& path, int depth, int& budget, QStringList& removed)
{
    // A key that can't be opened, lies too deep or comes after the budget is used up counts as not
    // empty, so it and the keys above it stay.
    const RegistryKey key = RegistryKey::open(root, path);
    if (!key.isOpen() || depth > kMaxDepth || --budget < 0)
        return false;
    // Values keep this key, but the walk still goes on to remove empty keys below it.
    bool empty = key.valueNames().isEmpty();
    for (const QString& sub : key.subKeys()) {
        const QString child = path.isEmpty() ? sub : path + QLatin1Char('\\') + sub;
        if (pruneKey(root, child, depth + 1, budget, removed)) {
            // A subkey that could not be deleted still fills its parent, so the parent stays too.
            if (RegistryKey::deleteTree(root, child) == glim::platform::win32::kSuccess)
                removed << glim::platform::registryRootName(root) + QLatin1Char('\\') + child;
            else
                empty = false;
        } else {
            empty = false;
        }
    }
    return empty;
}

bool removeIfEmpty(const QString& dir, QStringList& removed)
{
    const QFileInfo info(dir);
    // isDir() follows links, so a link is excluded separately. Hidden and system entries count as
    // content: a single dot file keeps the folder.
    if (!info.isDir() || info.isSymLink() ||
        !QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return false;
    if (!QDir().rmdir(dir))
        return false;
    removed << dir;
    return true;
}

} // namespace

void removeShellRegistrations()
{
    for (const char* key : kShellKeys) {
        if (RegistryKey::deleteTree(RegistryRoot::HKCU, QLatin1String(key)) != glim::platform::win32::kSuccess)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to remove user registry key:" << key;
    }
}

void removeTasks(const QString& installDir)
{
    using glim::platform::TaskStore;
    const QString dir = glim_setup::utils::normalizeDirPath(installDir);
    for (const QString& name : TaskStore::taskNames()) {
        glim::platform::RegisteredTask task;
        if (TaskStore::getTask(name, &task) != 0)
            continue;
        bool ours = false;
        for (const glim::platform::TaskAction& action : task.definition.actions) {
            QString program = action.path.trimmed();
            // Strips one pair of quotes, so "/opt/App/run" in quotes compares as a path. The size
            // test spares a lone quote, which both starts and ends with itself.
            if (program.size() > 1 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
                program = program.mid(1, program.size() - 2);
            // One action that starts a program under the folder is enough to make the whole task
            // ours.
            ours = ours || glim_setup::utils::isPathUnderRoot(dir, QDir::fromNativeSeparators(program));
        }
        if (!ours)
            continue;
        qDebug() << "[SetupWorker]"
                 << "removeUserSettings: removing logon task" << name;
        if (TaskStore::deleteTask(name) != 0)
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to remove logon task:" << name;
    }
}

QStringList removeEmpty()
{
    QStringList removed;
    for (const RegistryRoot root : {RegistryRoot::HKCU, RegistryRoot::HKLM, RegistryRoot::HKLM32, RegistryRoot::HKCR}) {
        const QString hive = glim::platform::registryHivePath(root);
        if (!QFileInfo(hive).isFile())
            continue;
        int budget = kMaxKeys;
        // True means the hive's root has neither values nor subkeys left, so its file can go.
        if (!pruneKey(root, QString(), 0, budget, removed))
            continue;
        if (QFile::remove(hive))
            removed << hive;
    }
    // The folders the emulation root holds, deepest first, then the root.
    const QString root = QString::fromStdString(glim::platform::emulationRoot());
    // Subfolders stand before knownfolders, which can be empty only after they are gone.
    for (const char* sub : {"knownfolders/PublicDesktop", "knownfolders/CommonPrograms", "knownfolders/ProgramFiles",
                            "knownfolders/ProgramFilesX86", "knownfolders", "registry", "tasks", "desktop"})
        removeIfEmpty(root + QLatin1Char('/') + QLatin1String(sub), removed);
    removeIfEmpty(root, removed);
    return removed;
}

} // namespace glim_setup::leftovers
