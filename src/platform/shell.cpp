#include "platform/shell.h"

#include "platform/fileassociations.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QMutex>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include <sys/xattr.h>

#include <algorithm>


namespace glim::platform {

const char* const kPlaceholderAttribute = "user.glim.placeholder";

namespace {

// Qt's icon loader and pixmaps are the interface thread's: another thread that read the theme would race the
// interface's own icons (the styles' standard icons read it too). So the interface thread makes every theme picture;
// another thread asks it and waits, and each picture is made once.
struct ThemeImages {
    QMutex mutex;
    QWaitCondition served;
    QHash<QString, QImage> made; // by name, fallback and size; a null image when the theme has none
    QSet<QString> asked;
    QString theme;
    bool closed = false;
};

ThemeImages& themeImageStore()
{
    static ThemeImages images;
    return images;
}

// A picture asked from another thread is given up after this long (the interface thread busy or waiting for the
// asker) and after the asking thread is told to stop; the caller then has none.
constexpr int kThemeImageWaitMs = 1000;
constexpr int kThemeImageWaitSliceMs = 20;
constexpr qsizetype kThemeImagesKept = 1024;

// The icon theme and its pixmaps belong to the GUI, which the application's end tears down: post routines run
// before the GUI goes, so none is made after it, and a thread still waiting is let go.
void closeIconLookups()
{
    ThemeImages& images = themeImageStore();
    QMutexLocker lock(&images.mutex);
    images.closed = true;
    images.asked.clear();
    images.served.wakeAll();
}

void openIconLookups()
{
    {
        ThemeImages& images = themeImageStore();
        QMutexLocker lock(&images.mutex);
        images.closed = false;
        images.made.clear();
        images.asked.clear();
    }
    qAddPostRoutine(closeIconLookups);
}
Q_COREAPP_STARTUP_FUNCTION(openIconLookups)

// On the interface thread only.
QImage readThemeImage(const QString& name, const QString& fallback, int size)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    if (icon.isNull())
        return {};
    return icon.pixmap(QSize(size, size)).toImage();
}

// On the interface thread: makes the picture unless it is made, keeps it and wakes whoever waits for it.
QImage makeThemeImage(const QString& key, const QString& name, const QString& fallback, int size)
{
    ThemeImages& images = themeImageStore();
    const QString theme = QIcon::themeName();
    {
        QMutexLocker lock(&images.mutex);
        if (images.closed)
            return {};
        if (images.theme != theme) {
            images.made.clear();
            images.theme = theme;
        }
        const auto it = images.made.constFind(key);
        if (it != images.made.cend()) {
            images.asked.remove(key);
            return *it;
        }
    }
    const QImage image = readThemeImage(name, fallback, size);
    QMutexLocker lock(&images.mutex);
    if (images.made.size() >= kThemeImagesKept)
        images.made.clear();
    images.made.insert(key, image);
    images.asked.remove(key);
    images.served.wakeAll();
    return image;
}

struct ThemeAsk {
    QString name;
    QString fallback;
    int size = 0;
    QString key() const { return name + QLatin1Char('\n') + fallback + QLatin1Char('\n') + QString::number(size); }
    bool valid() const { return !name.isEmpty() && size > 0; }
};

// The pictures asked, in order (null where the theme has none). Another thread asks the interface thread for all it
// lacks at once and waits for them.
QList<QImage> themeImages(const QList<ThemeAsk>& asks)
{
    QList<QImage> out(asks.size());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return out;
    QStringList keys;
    keys.reserve(asks.size());
    for (const ThemeAsk& ask : asks)
        keys.append(ask.valid() ? ask.key() : QString());
    if (QThread::currentThread() == app->thread()) {
        for (qsizetype i = 0; i < asks.size(); ++i)
            if (asks[i].valid())
                out[i] = makeThemeImage(keys[i], asks[i].name, asks[i].fallback, asks[i].size);
        return out;
    }

    ThemeImages& images = themeImageStore();
    QMutexLocker lock(&images.mutex);
    QList<ThemeAsk> missing;
    for (qsizetype i = 0; i < asks.size(); ++i) {
        if (keys[i].isEmpty() || images.made.contains(keys[i]) || images.asked.contains(keys[i]))
            continue;
        images.asked.insert(keys[i]);
        missing.append(asks[i]);
    }
    if (images.closed)
        return out;
    if (!missing.isEmpty()) {
        QMetaObject::invokeMethod(
            app,
            [missing] {
                for (const ThemeAsk& ask : missing)
                    makeThemeImage(ask.key(), ask.name, ask.fallback, ask.size);
            },
            Qt::QueuedConnection);
    }
    const auto allMade = [&] {
        return std::all_of(keys.cbegin(), keys.cend(),
                           [&](const QString& key) { return key.isEmpty() || images.made.contains(key); });
    };
    QThread* self = QThread::currentThread();
    const QDeadlineTimer deadline(kThemeImageWaitMs);
    while (!allMade() && !images.closed && !deadline.hasExpired() && !self->isInterruptionRequested()) {
        const qint64 slice = qMin<qint64>(kThemeImageWaitSliceMs, deadline.remainingTime());
        images.served.wait(&images.mutex, QDeadlineTimer(slice));
    }
    for (qsizetype i = 0; i < asks.size(); ++i)
        if (!keys[i].isEmpty())
            out[i] = images.made.value(keys[i]);
    return out;
}

QImage themeImage(const QString& name, const QString& fallback, int size)
{
    return themeImages({ThemeAsk{name, fallback, size}}).value(0);
}

// The theme's names for a file's type (by content when it exists, else by name); empty when it has none.
ThemeAsk mimeAsk(const QMimeDatabase& db, const QString& path, int size)
{
    const QMimeType mime =
        QFileInfo::exists(path) ? db.mimeTypeForFile(path) : db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!mime.isValid())
        return {};
    return ThemeAsk{mime.iconName(), mime.genericIconName(), size};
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
    return mimeIconImages({path}, size).value(0);
}

QList<QImage> mimeIconImages(const QStringList& paths, int size)
{
    const QMimeDatabase db;
    QList<ThemeAsk> asks;
    asks.reserve(paths.size());
    for (const QString& path : paths)
        asks.append(mimeAsk(db, path, size));
    return themeImages(asks);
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
