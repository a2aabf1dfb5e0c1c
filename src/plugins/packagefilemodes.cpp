/*
 * Creates package folders with a fixed mode and gives the execute permission to files that a
 * manifest names. The manifest is read before its full validation, so size, bounds, links and
 * location are checked here, and a name that fails is skipped without an error.
 */
#include "plugins/packagefilemodes.h"

#include "plugins/manifestbounds.h"
#include "plugins/manifestloader.h"
#include "plugins/packagepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace glim_plugin {

bool PackageFileModes::makePath(const QString& path)
{
    // An absolute, cleaned path makes the recursion end: for /a/b/c with only /a present, it
    // climbs to /a, then creates b and c on the way back.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    // The file system root is its own parent, which stops the climb.
    if (parent == clean || !makePath(parent))
        return false;
    // mkdir fails if the folder has appeared since the first check, and the second isDir still
    // counts that as success.
    return QDir().mkdir(clean, kFolder) || QFileInfo(clean).isDir();
}

int PackageFileModes::markManifestExecutables(const QString& manifestPath, const QString& packageRoot)
{
    QByteArray bytes;
    if (QFileInfo(manifestPath).isSymLink() || !readRegularFileHead(manifestPath, kMaxManifestBytes, &bytes) ||
        bytes.size() > kMaxManifestBytes)
        return 0;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (!manifestBoundsError(root).isEmpty())
        return 0; // refused by the manifest's checks in any case
    QSet<QString> names;
    auto collect = [&names](const QJsonObject& o) {
        for (const char* key : {"command", "entry"}) {
            const QString v = o.value(QLatin1String(key)).toString().trimmed();
            if (!v.isEmpty())
                names.insert(v);
        }
    };
    collect(root);
    const QJsonObject invocations = root.value(QLatin1String("invocations")).toObject();
    for (auto it = invocations.begin(); it != invocations.end(); ++it)
        collect(it.value().toObject());
    const QDir base(QFileInfo(manifestPath).absolutePath());
    int marked = 0;
    for (QString name : std::as_const(names)) {
        // Turns bin\run into bin/run, so both spellings reach the same file.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QDir::isAbsolutePath(name))
            continue;
        const QString target = QDir::cleanPath(base.absoluteFilePath(name));
        const QFileInfo info(target);
        // A bare command such as python3 is looked up beside the manifest, and is dropped here
        // when no such file exists.
        if (!resolvePackagePath(target, packageRoot, nullptr) || info.isSymLink() || !info.isFile())
            continue;
        if (QFile::setPermissions(target, kExecutable))
            ++marked;
    }
    return marked;
}

} // namespace glim_plugin
