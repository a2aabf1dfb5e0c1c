#include "platform/shell.h"

#include "platform/fileassociations.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMutex>
#include <QPixmap>
#include <QStandardPaths>

#include <sys/xattr.h>


namespace glim::platform {

const char* const kPlaceholderAttribute = "user.glim.placeholder";

namespace {

QMutex& iconLock()
{
    static QMutex m;
    return m;
}

// Guarded by iconLock(). The icon theme and its pixmaps belong to the GUI, which the application's end tears down
// while a worker (the inspector's property reader) may still be asking: post routines run before the GUI goes, so
// the end waits there for a lookup under way, and none starts after it.
bool& iconLookupsClosed()
{
    static bool closed = false;
    return closed;
}

void closeIconLookups()
{
    QMutexLocker lock(&iconLock());
    iconLookupsClosed() = true;
}

void openIconLookups()
{
    {
        QMutexLocker lock(&iconLock());
        iconLookupsClosed() = false;
    }
    qAddPostRoutine(closeIconLookups);
}
Q_COREAPP_STARTUP_FUNCTION(openIconLookups)

QImage themeImage(const QString& name, const QString& fallback, int size)
{
    QMutexLocker lock(&iconLock());
    if (iconLookupsClosed())
        return {};
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    if (icon.isNull())
        return {};
    return icon.pixmap(QSize(size, size)).toImage();
}

// The first word of an Exec= line, quotes removed.
QString execProgram(const QString& exec)
{
    const QString s = exec.trimmed();
    if (s.startsWith(QLatin1Char('"'))) {
        const qsizetype end = s.indexOf(QLatin1Char('"'), 1);
        return end > 0 ? s.mid(1, end - 1) : QString();
    }
    return s.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

} // namespace

bool askFileManagerToShow(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool openContainingFolder(const QString& path)
{
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool revealInFileManager(const QString& path)
{
    return askFileManagerToShow(path) || openContainingFolder(path);
}

bool isLaunchable(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        return false;
    if (fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(fi);
    if (mime.inherits(QStringLiteral("application/x-desktop")))
        return true;
    return fi.isExecutable();
}

bool openUrlWithDefaultHandler(const QUrl& url)
{
    if (url.isLocalFile() && isLaunchable(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

QString associatedExecutable(const QString& path)
{
    if (path.isEmpty())
        return {};
    QMimeDatabase db;
    const QMimeType mime =
        QFileInfo::exists(path) ? db.mimeTypeForFile(path) : db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    DefaultApplication app;
    if (!mime.isValid() || !FileAssociations::defaultApplication(mime.name(), &app))
        return {};
    const QString program = execProgram(app.exec);
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

QImage mimeIconImage(const QString& path, int size)
{
    QMimeDatabase db;
    const QMimeType mime =
        QFileInfo::exists(path) ? db.mimeTypeForFile(path) : db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!mime.isValid())
        return {};
    return themeImage(mime.iconName(), mime.genericIconName(), size);
}

QImage programIconImage(const QString& program, int size)
{
    const QString name = QFileInfo(program).completeBaseName();
    if (name.isEmpty())
        return {};
    return themeImage(name, QString(), size);
}

QImage applicationIconImage(int size)
{
    return themeImage(QStringLiteral("application-x-executable"), QStringLiteral("application-x-executable-script"),
                      size);
}

bool hasPlaceholderAttribute(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::getxattr(native.constData(), kPlaceholderAttribute, nullptr, 0) >= 0;
}

} // namespace glim::platform
