/*
 * Hands files and URLs to the desktop and answers questions about them: their type, whether
 * opening them would run something, and which program opens them. Showing a file tries the file
 * manager over the session bus first and then opens the folder. mimeTypeOfFile() is the base of
 * the launch check and of the program lookup, so a change in how it types a file alters both.
 */
#include "platform/shell.h"

#include "platform/core/files.h"
#include "platform/fileassociations.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <sys/xattr.h>

namespace glim::platform {

const char* const kPlaceholderAttribute = "user.glim.placeholder";

namespace {

// What the type database reads of a file's start to match its contents.
constexpr int kTypeSniffBytes = 16384;

// The first word of an Exec= line, quotes removed.
QString execProgram(const QString& exec)
{
    const QString s = exec.trimmed();
    // `"/opt/my app/run" %f` gives /opt/my app/run, and `viewer %f` gives viewer. A quote that is
    // never closed gives an empty string, which the caller takes as no program.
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
    // Blocks the calling thread for up to 3 seconds. A timeout or a missing service comes back as
    // an error message, not a reply, and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool openContainingFolder(const QString& path)
{
    // Only the parent folder has to exist: /a/b/gone.png still opens /a/b.
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool revealInFileManager(const QString& path)
{
    return askFileManagerToShow(path) || openContainingFolder(path);
}

QMimeType mimeTypeOfFile(const QString& path)
{
    static const QMimeDatabase db;
    const QFileInfo fi(path);
    if (!fi.exists())
        return db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!fi.isFile())
        return db.mimeTypeForFile(fi);
    // One open for the checks and the bytes (folders type every entry this way). A file whose reading may wait or
    // take what it gives is not read; one that doesn't open or fails to give its bytes goes by its name, not as an
    // empty file.
    const OpenedFile opened = openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (opened.handle < 0)
        return db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QByteArray head;
    bool read = false;
    // Of a 40000-byte file the first 16384 bytes are read. An empty file gives n = 0, which counts
    // as read, while a failed read goes by the name.
    if (madeOnRead(opened.handle) != MadeOnRead::NotRead) {
        head.resize(kTypeSniffBytes);
        const std::int64_t n = readFileAt(opened.handle, head.data(), std::size_t(head.size()), 0);
        read = n >= 0;
        head.truncate(read ? qsizetype(n) : 0);
    }
    closeFile(opened.handle);
    if (!read)
        return db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return db.mimeTypeForFileNameAndData(path, head);
}

bool isLaunchable(const QString& path)
{
    const QFileInfo fi(path);
    // Folders are ruled out here because their execute bit means they may be entered, and the last
    // test would take them for programs.
    if (!fi.exists() || fi.isDir())
        return false;
    if (fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    const QMimeType mime = mimeTypeOfFile(path);
    if (mime.inherits(QStringLiteral("application/x-desktop")))
        return true;
    return fi.isExecutable();
}

bool openUrlWithDefaultHandler(const QUrl& url)
{
    // Only local files are tested. A refusal returns false just as a failed open does.
    if (url.isLocalFile() && isLaunchable(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

QString associatedExecutable(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QMimeType mime = mimeTypeOfFile(path);
    DefaultApplication app;
    if (!mime.isValid() || !FileAssociations::defaultApplication(mime.name(), &app))
        return {};
    const QString program = execProgram(app.exec);
    if (program.isEmpty())
        return {};
    // An absolute program must be executable as it stands; a bare name such as viewer is looked up
    // in PATH, and an empty result means not found.
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

bool hasPlaceholderAttribute(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // A size of 0 asks only for the value's length, so an attribute with an empty value still
    // counts. A missing attribute, a missing file and a file system without attributes all give
    // -1.
    return ::getxattr(native.constData(), kPlaceholderAttribute, nullptr, 0) >= 0;
}

} // namespace glim::platform
