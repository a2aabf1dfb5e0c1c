/*
 * Turns the folder that was asked for into the folder that will be used, or into a refusal with
 * one text for the log and one for the user. The checks run in a fixed order and the first that
 * fails ends them. Each works on the path as the earlier ones rebuilt it, so moving one changes
 * what it tests. Nothing on disk is changed here.
 */
#include "installtarget.h"

#include "setupprofile.h"
#include "setuputilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

InstallTarget refuse(const QString& dir, const QString& logText, const QString& userText)
{
    return {false, dir, logText, userText};
}

} // namespace

InstallTarget checkInstallTarget(const QString& dirApp, const QString& tempDir, qint64 requiredBytes, bool updateMode)
{
    const QString app = glim_setup::profile::appName();
    QString dir = glim_setup::utils::normalizeDirPath(dirApp);
    if (QDir::isRelativePath(dir))
        return refuse(dir, QStringLiteral("path must be absolute: %1").arg(dir),
                      QStringLiteral("Installation path must be absolute:\n") + dir);
    // One step up only from a folder already named after the product, and only when the folder above exists.
    QString parent = dir;
    // With a product named App, both /opt and /opt/App lead to /opt/App: the second steps up to
    // /opt first. cleanPath() drops the ending slash, as fileName() would be empty with it.
    if (QFileInfo(QDir::cleanPath(dir)).fileName().compare(app, Qt::CaseInsensitive) == 0) {
        QDir up(dir);
        // cdUp() leaves the path as it was when the folder above is missing, and the isDir() test
        // below then refuses it.
        up.cdUp();
        parent = up.absolutePath();
    }
    if (!QFileInfo(parent).isDir())
        return refuse(dir, QStringLiteral("parent dir not found: %1").arg(parent),
                      QStringLiteral("Parent directory does not exist:\n") + parent);
    // A link above the folder would be recorded as the folder's name, and uninstall and update refuse a recorded
    // folder that is not its own real path: the folder is taken where the links lead.
    const QString real = QFileInfo(parent).canonicalFilePath();
    if (real.isEmpty())
        return refuse(dir, QStringLiteral("parent dir unresolvable: %1").arg(parent),
                      QStringLiteral("Parent directory cannot be read:\n") + parent);
    if (real != QDir::cleanPath(parent)) {
        qDebug() << "[MainWindow]"
                 << "install target reached through a link:" << parent << "is" << real;
        parent = real;
    }
    dir = glim_setup::utils::normalizeDirPath(QDir(parent).filePath(app));
    // tempDir must not be empty: every path starts with an empty text, so every target would be
    // refused.
    if (glim_setup::utils::isPathUnderRoot(tempDir, dir) || dir.startsWith(tempDir, Qt::CaseInsensitive))
        return refuse(dir, QStringLiteral("temp dir rejected: %1").arg(dir),
                      QStringLiteral("Installing to temporary directory is not allowed:\n") + dir);
    // A folder that is still to be made is judged by its parent, where it will be created.
    const QString probe = QFileInfo::exists(dir) ? dir : parent;
    if (!QFileInfo(probe).isWritable())
        return refuse(dir, QStringLiteral("not writable: %1").arg(probe),
                      QStringLiteral("Installation directory is not writable:\n") + probe);
    // The parent is asked because the folder itself may not exist yet.
    const QStorageInfo storage(parent);
    // The MB figure is rounded down: 209715200 bytes are shown as 200.
    if (!storage.isValid() || storage.bytesAvailable() < requiredBytes)
        return refuse(
            dir, QStringLiteral("insufficient disk space: %1").arg(storage.bytesAvailable()),
            QStringLiteral("Insufficient disk space. At least %1 MB is required.").arg(requiredBytes / 1048576));
    if (updateMode) {
        // dir ends in a slash here, so the program's name is appended directly.
        if (!QFileInfo::exists(dir + QLatin1String(glim_setup::profile::kAppExe)))
            return refuse(
                dir, QStringLiteral("update: %1 not found in ").arg(QLatin1String(glim_setup::profile::kAppExe)) + dir,
                QStringLiteral("Not a valid %1 installation:\n").arg(app) + dir);
        if (!QFileInfo(dir).isWritable())
            return refuse(dir, QStringLiteral("update: target not writable ") + dir,
                          QStringLiteral("Installation directory is not writable:\n") + dir);
    }
    return {true, dir, {}, {}};
}
