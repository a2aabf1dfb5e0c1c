#include "utilities/filecollector.h"

#include "platform/core/locations.h"
#include "utilities/utilitieslog.h"

#include <QDir>
#include <QFileSystemWatcher>

namespace {

QString displayName(const QFileInfo& fi)
{
    QString name = fi.isDir() ? fi.fileName() : fi.completeBaseName();
    if (name.isEmpty())
        name = fi.fileName();
    if (name.size() > 25)
        name = name.left(23) + QStringLiteral("...");
    return name;
}

} // namespace

FileCollector::FileCollector(QObject* parent) : QObject(parent) {}

FileCollector::~FileCollector() = default;

QList<QFileInfo> FileCollector::GetSameTypeFileList(const QString& path)
{
    if (path.isEmpty()) {
        GLIM_ERROR(lcUtilities);
        return {};
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString self = info.absoluteFilePath();
        const QString parent = QFileInfo(self).absolutePath();
        if (parent == self)
            return {};
        return QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    const QString suffix = info.suffix();
    const QFileInfoList files = QDir(info.absolutePath()).entryInfoList(QDir::Files | QDir::Readable);
    QList<QFileInfo> out;
    for (const QFileInfo& f : files)
        if (f.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            out << f;
    return out;
}

QFileInfo FileCollector::neighbourOf(bool forward, const QList<QFileInfo>& list, const QString& currentPath) const
{
    if (list.isEmpty())
        return {};
    const Qt::CaseSensitivity cs = glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (QDir::fromNativeSeparators(list.at(i).absoluteFilePath()).compare(currentPath, cs) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return list.first();
    const qsizetype n = list.size();
    return list.at(forward ? (at + 1) % n : (at - 1 + n) % n);
}

void FileCollector::setFolder(const QString& path)
{
    reset();
    m_path = path;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileCollector::refresh);
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        const QString folder = info.isDir() ? QFileInfo(info.absoluteFilePath()).absolutePath() : info.absolutePath();
        m_watcher->addPath(folder);
    }
    refresh();
}

void FileCollector::reset()
{
    delete m_watcher;
    m_watcher = nullptr;
    m_path.clear();
}

void FileCollector::refresh()
{
    if (m_path.isEmpty())
        return;
    const QList<QFileInfo> list = GetSameTypeFileList(m_path);
    if (list.size() >= 2) {
        const QFileInfo next = neighbourOf(true, list, m_path);
        const QFileInfo pre = neighbourOf(false, list, m_path);
        emit sigSiblingFilesChanged(displayName(pre), displayName(next));
    } else {
        emit sigSiblingFilesChanged(QString(), QString());
    }
}
