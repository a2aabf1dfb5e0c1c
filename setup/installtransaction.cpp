/*
 * Replaces an installation by moving files between three folders that lie beside each other: the
 * stage, the target and the backup. The stage is prepared, filled, flattened and listed; swap()
 * then moves the old files to the backup and the new ones into the target, noting each move in the
 * member lists. rollback() works from those lists, and commit() clears them and deletes both
 * siblings. m_swapped is set from the start of a swap until it is undone or committed, and the
 * destructor rolls back when it finds it set.
 */
#include "installtransaction.h"

#include "guardedremoval.h"
#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Bounds of an installation's tree: far above what the product ships.
constexpr int kMaxFiles = 20000;
constexpr int kMaxDepth = 16;

// Hidden and System make dot files and broken links show up too; left out, they would escape the
// checks in collect() and stay behind when a folder is flattened.
QDir::Filters everything()
{
    return QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
}

// Walks the tree depth first and appends each file relative to base, such as lib/a.so. After a
// failure out holds only part of the files.
bool collect(const QString& base, const QString& rel, int depth, QStringList* out, QString* error)
{
    // The base has depth 0, so folders down to level 16 pass and one at level 17 is refused, even
    // if it is empty.
    if (depth > kMaxDepth) {
        *error = QStringLiteral("The installation archive nests folders too deeply.");
        return false;
    }
    const QString dir = rel.isEmpty() ? base : base + QLatin1Char('/') + rel;
    const QFileInfoList entries = QDir(dir).entryInfoList(everything(), QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString r = rel.isEmpty() ? e.fileName() : rel + QLatin1Char('/') + e.fileName();
        // Tested before isDir(), which follows links: a link to a folder would lead the walk out
        // of the base.
        if (e.isSymLink()) {
            *error = QStringLiteral("The installation archive holds a link: %1").arg(r);
            return false;
        }
        if (e.isDir()) {
            if (!collect(base, r, depth + 1, out, error))
                return false;
        } else {
            out->append(r);
            // Tested after the append, so 20000 files pass and the next one is refused.
            if (out->size() > kMaxFiles) {
                *error = QStringLiteral("The installation archive holds too many files.");
                return false;
            }
        }
    }
    return true;
}

} // namespace

InstallTransaction::InstallTransaction(const QString& targetDir)
{
    // With the ending slash kept, path() below would give the target itself and not its parent.
    m_target = QDir::cleanPath(targetDir);
    m_parent = QFileInfo(m_target).path();
    const QString suffix =
        QStringLiteral("%1-%2").arg(QFileInfo(m_target).fileName()).arg(QCoreApplication::applicationPid());
    // For /opt/App and process 4321 the siblings are /opt/.App-4321.new and /opt/.App-4321.old.
    // The process number keeps two running setups apart, and lying beside the target normally puts
    // them on the same volume, where a move is a plain rename.
    m_stage = m_parent + QStringLiteral("/.") + suffix + QStringLiteral(".new");
    m_backup = m_parent + QStringLiteral("/.") + suffix + QStringLiteral(".old");
}

// Leaves the backup to rollback(), which keeps it when some files could not be put back.
InstallTransaction::~InstallTransaction()
{
    if (m_swapped)
        rollback();
    removeSibling(m_stage);
}

void InstallTransaction::removeSibling(const QString& dir)
{
    const QFileInfo info(dir);
    // A link is removed itself; what it points to is not touched.
    if (info.isSymLink()) {
        QFile::remove(dir);
        return;
    }
    if (!info.isDir())
        return;
    glim_setup::removal::deleteFilesRecursively(dir, dir);
    // rmdir() takes only an empty folder, so the folder stays if a file in it could not be
    // deleted.
    QDir().rmdir(dir);
}

bool InstallTransaction::prepareStage(QString* error)
{
    // An earlier process with the same number may have left a folder of this name.
    removeSibling(m_stage);
    QString reason;
    if (!glim_setup::utils::makePrivateDir(m_stage, &reason)) {
        *error = QStringLiteral("Failed to create the staging folder:\n%1\n%2").arg(m_stage, reason);
        return false;
    }
    return true;
}

void InstallTransaction::clearStage()
{
    glim_setup::removal::deleteFilesRecursively(m_stage, m_stage);
}

// An archive that holds App-1/ with the program inside ends up as if it had been packed without
// that folder. Only the first subfolder with the program is lifted, and nothing happens if the
// program already lies at the top.
void InstallTransaction::flattenStage()
{
    const QString exe = QLatin1String(glim_setup::profile::kAppExe);
    if (QFileInfo::exists(m_stage + QLatin1Char('/') + exe))
        return;
    const QStringList subs = QDir(m_stage).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& sub : subs) {
        const QString from = m_stage + QLatin1Char('/') + sub;
        if (!QFileInfo::exists(from + QLatin1Char('/') + exe))
            continue;
        qDebug() << "[SetupWorker]"
                 << "copyFiles: found" << exe << "in" << sub << ", moving up";
        const QStringList entries = QDir(from).entryList(everything());
        for (const QString& name : entries) {
            const QString to = m_stage + QLatin1Char('/') + name;
            // QFile::rename() does not overwrite, so a file of the same name at the top has to go
            // first.
            if (QFileInfo(to).isFile())
                QFile::remove(to);
            if (!QFile::rename(from + QLatin1Char('/') + name, to)) {
                SETUP_ERROR() << "copyFiles: rename failed during flattening:" << from + QLatin1Char('/') + name << "->"
                              << to;
                return;
            }
        }
        QDir().rmdir(from);
        return;
    }
}

bool InstallTransaction::stagedFiles(QStringList* files, QString* error) const
{
    files->clear();
    return collect(m_stage, QString(), 0, files, error);
}

bool InstallTransaction::moveFile(const QString& from, const QString& to)
{
    const QString dir = QFileInfo(to).path();
    if (!QFileInfo(dir).isDir()) {
        // Record each level made, so that a rollback removes exactly those.
        QStringList missing;
        // Climbs from the deepest missing folder to the first that exists. For /opt/App/a/b/x with
        // only /opt/App present, the list becomes /opt/App/a, /opt/App/a/b: parents first, as
        // mkdir() makes one level at a time.
        for (QString d = dir; !QFileInfo(d).exists(); d = QFileInfo(d).path())
            missing.prepend(d);
        for (const QString& d : missing) {
            if (!QDir().mkdir(d))
                return false;
            // Noted one by one, so the levels made before a failure are known to rollback() as
            // well.
            m_createdDirs << d;
        }
    }
    return QFile::rename(from, to);
}

bool InstallTransaction::swap(const QStringList& oldFiles, const QStringList& newFiles, QString* error)
{
    m_oldFiles = oldFiles;
    // Set before the first change, because rollback() does nothing without it.
    m_swapped = true;
    if (!QFileInfo(m_target).isDir()) {
        if (!QDir().mkdir(m_target)) {
            *error = QStringLiteral("Failed to create target directory:\n%1/").arg(m_target);
            // Nothing has changed yet, so there is nothing for rollback() or the destructor to
            // undo.
            m_swapped = false;
            return false;
        }
        m_createdTarget = true;
    }
    QString reason;
    // A first installation has no old files and needs no backup folder.
    if (!oldFiles.isEmpty() && !glim_setup::utils::makePrivateDir(m_backup, &reason)) {
        *error = QStringLiteral("Failed to create the backup folder:\n%1\n%2").arg(m_backup, reason);
        rollback();
        return false;
    }
    for (const QString& rel : oldFiles) {
        const QString from = m_target + QLatin1Char('/') + rel;
        // The names come from a record and are only text: one such as ../other/file must not move
        // a file outside the target.
        if (!glim_setup::removal::isCleanRelativePath(rel) ||
            !glim_setup::removal::isInsideWithoutLinks(m_target, from)) {
            *error = QStringLiteral("The installation record names a file outside the installation: %1").arg(rel);
            rollback();
            return false;
        }
        const QFileInfo info(from);
        // An old file that is already gone is skipped and not noted, so a rollback does not look
        // for it. exists() follows links, hence the extra test for a broken one.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!moveFile(from, m_backup + QLatin1Char('/') + rel)) {
            *error = QStringLiteral("Failed to move aside:\n%1").arg(from);
            rollback();
            return false;
        }
        m_movedOld << rel;
    }
    // Runs only after all old files have left: whatever still lies at a new file's place is then
    // not in the old list.
    for (const QString& rel : newFiles) {
        const QString to = m_target + QLatin1Char('/') + rel;
        const QFileInfo info(to);
        if (info.exists() || info.isSymLink() || !glim_setup::removal::isInsideWithoutLinks(m_target, to)) {
            *error = QStringLiteral("A file that this installer did not install is in the way:\n%1").arg(to);
            rollback();
            return false;
        }
        if (!moveFile(m_stage + QLatin1Char('/') + rel, to)) {
            *error = QStringLiteral("Failed to move into place:\n%1").arg(to);
            rollback();
            return false;
        }
        m_movedNew << rel;
    }
    return true;
}

bool InstallTransaction::rollback()
{
    if (!m_swapped)
        return true;
    bool ok = true;
    // The new files leave first, because the old ones may need the same names and a rename does
    // not overwrite.
    for (const QString& rel : std::as_const(m_movedNew)) {
        const QString at = m_target + QLatin1Char('/') + rel;
        // A new file that can't return to the stage is deleted instead, which still frees its
        // place.
        if (!QFile::rename(at, m_stage + QLatin1Char('/') + rel) && !QFile::remove(at))
            ok = false;
    }
    m_movedNew.clear();
    for (const QString& rel : std::as_const(m_movedOld)) {
        if (!QFile::rename(m_backup + QLatin1Char('/') + rel, m_target + QLatin1Char('/') + rel)) {
            SETUP_ERROR() << "rollback: could not put back" << m_target + QLatin1Char('/') + rel;
            ok = false;
        }
    }
    m_movedOld.clear();
    // Last made, first removed, so subfolders go before their parents. The list also holds folders
    // made in the backup; those that still contain files stay, as rmdir() refuses them.
    for (auto it = m_createdDirs.crbegin(); it != m_createdDirs.crend(); ++it)
        QDir().rmdir(*it);
    m_createdDirs.clear();
    if (m_createdTarget)
        QDir().rmdir(m_target);
    // Cleared even after a failure, so the destructor does not run a second rollback over the kept
    // backup.
    m_swapped = false;
    if (!ok) {
        // What could not go back still lies in the backup: it is the only copy of the previous version.
        SETUP_ERROR() << "rollback: some files could not be put back; the previous version's files are kept in"
                      << m_backup;
        return false;
    }
    removeSibling(m_backup);
    return true;
}

void InstallTransaction::commit()
{
    // Folders of the previous version that its files leave empty go; anything else stays.
    QStringList dirs;
    for (const QString& rel : std::as_const(m_oldFiles)) {
        // Lists every folder above a file: bin/x/y.dll gives bin/x and bin. A file at the top has
        // the path "." and adds none.
        for (QString d = QFileInfo(rel).path(); d != QLatin1String("."); d = QFileInfo(d).path()) {
            if (!dirs.contains(d))
                dirs << d;
        }
    }
    // More slashes means deeper, so a parent is tried only after its subfolders have gone.
    std::sort(dirs.begin(), dirs.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& d : dirs)
        QDir().rmdir(m_target + QLatin1Char('/') + d);
    // Cleared before the backup is deleted: from here on there is nothing to roll back to.
    m_swapped = false;
    m_movedNew.clear();
    m_movedOld.clear();
    removeSibling(m_backup);
    removeSibling(m_stage);
}
