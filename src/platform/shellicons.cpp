#include "platform/shell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QPixmap>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>

// The icon theme's pictures, apart from the other shell services: a program that only asks those (a helper, a
// package inspection) then links none of this, and does not load Qt Gui for it.
namespace glim::platform {

namespace {

// Qt's icon loader and pixmaps are the interface thread's: another thread that read the theme would race the
// interface's own icons (the styles' standard icons read it too). So the interface thread makes every theme picture;
// another thread asks it and waits, and each picture is made once.

// What the application's start and end set and every lookup waits on, kept apart from the pictures: the start-up
// routine below runs in every program that links this file, and as it reaches no picture code, a program that never
// asks for one leaves the rest out, and with it Qt Gui and the libraries under it.
struct ThemeLookups {
    QMutex mutex;
    QWaitCondition served;
    QSet<QString> asked;
    quint64 application = 0; // counts the applications started, so that one's pictures are not another's
    bool closed = false;
};

ThemeLookups& themeLookups()
{
    static ThemeLookups lookups;
    return lookups;
}

// The pictures made, under the lookups' mutex.
struct ThemeImages {
    QHash<QString, QImage> made; // by name, fallback and size; a null image when the theme has none
    QString theme;
    quint64 application = 0;
};

// The running application's pictures: those of an earlier one are dropped. With the lookups' mutex held.
ThemeImages& themeImageStore(const ThemeLookups& lookups)
{
    static ThemeImages images;
    if (images.application != lookups.application) {
        images.made.clear();
        images.application = lookups.application;
    }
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
    ThemeLookups& lookups = themeLookups();
    QMutexLocker lock(&lookups.mutex);
    lookups.closed = true;
    lookups.asked.clear();
    lookups.served.wakeAll();
}

void openIconLookups()
{
    {
        ThemeLookups& lookups = themeLookups();
        QMutexLocker lock(&lookups.mutex);
        lookups.closed = false;
        ++lookups.application;
        lookups.asked.clear();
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
    ThemeLookups& lookups = themeLookups();
    const QString theme = QIcon::themeName();
    {
        QMutexLocker lock(&lookups.mutex);
        if (lookups.closed)
            return {};
        ThemeImages& images = themeImageStore(lookups);
        if (images.theme != theme) {
            images.made.clear();
            images.theme = theme;
        }
        const auto it = images.made.constFind(key);
        if (it != images.made.cend()) {
            lookups.asked.remove(key);
            return *it;
        }
    }
    const QImage image = readThemeImage(name, fallback, size);
    QMutexLocker lock(&lookups.mutex);
    ThemeImages& images = themeImageStore(lookups);
    if (images.made.size() >= kThemeImagesKept)
        images.made.clear();
    images.made.insert(key, image);
    lookups.asked.remove(key);
    lookups.served.wakeAll();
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

    ThemeLookups& lookups = themeLookups();
    QMutexLocker lock(&lookups.mutex);
    if (lookups.closed)
        return out;
    QList<ThemeAsk> missing;
    for (qsizetype i = 0; i < asks.size(); ++i) {
        if (keys[i].isEmpty() || themeImageStore(lookups).made.contains(keys[i]) || lookups.asked.contains(keys[i]))
            continue;
        lookups.asked.insert(keys[i]);
        missing.append(asks[i]);
    }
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
        const ThemeImages& images = themeImageStore(lookups);
        return std::all_of(keys.cbegin(), keys.cend(),
                           [&](const QString& key) { return key.isEmpty() || images.made.contains(key); });
    };
    QThread* self = QThread::currentThread();
    const QDeadlineTimer deadline(kThemeImageWaitMs);
    while (!allMade() && !lookups.closed && !deadline.hasExpired() && !self->isInterruptionRequested()) {
        const qint64 slice = qMin<qint64>(kThemeImageWaitSliceMs, deadline.remainingTime());
        lookups.served.wait(&lookups.mutex, QDeadlineTimer(slice));
    }
    const ThemeImages& images = themeImageStore(lookups);
    for (qsizetype i = 0; i < asks.size(); ++i)
        if (!keys[i].isEmpty())
            out[i] = images.made.value(keys[i]);
    return out;
}

QImage themeImage(const QString& name, const QString& fallback, int size)
{
    return themeImages({ThemeAsk{name, fallback, size}}).value(0);
}

// The theme's names for a file's type (mimeTypeOfFile); empty when it has none.
ThemeAsk mimeAsk(const QString& path, int size)
{
    const QMimeType mime = mimeTypeOfFile(path);
    if (!mime.isValid())
        return {};
    return ThemeAsk{mime.iconName(), mime.genericIconName(), size};
}

} // namespace

QImage mimeIconImage(const QString& path, int size)
{
    return mimeIconImages({path}, size).value(0);
}

QList<QImage> mimeIconImages(const QStringList& paths, int size)
{
    QList<ThemeAsk> asks;
    asks.reserve(paths.size());
    for (const QString& path : paths)
        asks.append(mimeAsk(path, size));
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

} // namespace glim::platform
