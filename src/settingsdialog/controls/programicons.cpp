/*
 * Answers icon requests from a cache and fills it with one worker read per path. icon() looks in
 * m_icons, then in m_reads, and only then starts a read; the finished handler takes the path out
 * of m_reads, keeps the icon and emits iconReady. Both containers are used without a lock, so
 * icon() has to be called on the thread this object lives on.
 */
#include "settingsdialog/controls/programicons.h"

#include "platform/shell.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPixmap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Enough for every program a settings session shows; beyond it the cache starts again.
constexpr qsizetype kMaxKept = 256;

std::function<QImage(const QString&)>& imageSource()
{
    static std::function<QImage(const QString&)> source;
    return source;
}

QImage platformImage(const QString& path)
{
    return glim::platform::mimeIconImage(path, 32);
}

} // namespace

ProgramIcons::ProgramIcons(QObject* parent) : QObject(parent) {}

ProgramIcons* ProgramIcons::shared()
{
    // The application owns the instance, and QPointer turns null when it is deleted, so a later
    // call makes a new one instead of returning a dangling pointer.
    static QPointer<ProgramIcons> instance;
    if (!instance)
        instance = new ProgramIcons(QCoreApplication::instance());
    return instance;
}

void ProgramIcons::setImageSource(std::function<QImage(const QString&)> source)
{
    imageSource() = std::move(source);
}

std::optional<QIcon> ProgramIcons::icon(const QString& path)
{
    if (path.isEmpty())
        return QIcon();
    if (const auto kept = m_icons.constFind(path); kept != m_icons.cend())
        return *kept;
    if (m_reads.contains(path))
        return std::nullopt;
    m_reads.insert(path);
    // The worker gets its own copy, so setImageSource() during a read does not affect that read.
    const std::function<QImage(const QString&)> source = imageSource() ? imageSource() : platformImage;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_reads.remove(path);
        const QImage image = watcher->result();
        // The pixmap is made here, not on the worker, because QPixmap belongs to the
        // user-interface thread. A null image is kept as a null icon, so that program is not read
        // again.
        const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        // The whole cache is dropped before inserting: with 256 icons kept, the next new path
        // leaves just one.
        if (m_icons.size() >= kMaxKept)
            m_icons.clear();
        m_icons.insert(path, icon);
        emit iconReady(path, icon);
    });
    watcher->setFuture(QtConcurrent::run(source, path));
    return std::nullopt;
}
