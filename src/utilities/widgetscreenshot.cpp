/*
 * Saves what a widget shows as a PNG and answers the path, or an empty string with the reason in
 * `error`. The capture target is picked first, then read in the way that suits it: a graphics view
 * is rendered, an OpenGL widget goes through the installed reader, and the rest is grabbed. The
 * first successful save in a process also clears out old screenshots.
 */
#include "utilities/widgetscreenshot.h"

#include "utilities/utilitiesprj.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPainter>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace {

// Null until a module installs a reader; grabWidgetImage then skips its OpenGL step.
std::atomic<FramebufferReader> g_framebufferReader{nullptr};

} // namespace

QString getScreenshotDirPath()
{
    return getTempDirPath() + QStringLiteral("screenshot/");
}

// Equal minimum and maximum widths mean a fixed width. `stop` itself is not tested, so a start
// equal to it gives false.
bool hasFixedWidthBetween(QWidget* start, QWidget* stop)
{
    for (QWidget* w = start; w && w != stop; w = w->parentWidget())
        if (w->minimumWidth() == w->maximumWidth())
            return true;
    return false;
}

QWidget* pickCaptureTarget(QWidget* widget)
{
    QList<QAbstractScrollArea*> candidates;
    // findChildren lists descendants only, so the widget itself is tested apart.
    if (auto* self = qobject_cast<QAbstractScrollArea*>(widget); self && self->isVisible())
        candidates << self;
    for (QAbstractScrollArea* a : widget->findChildren<QAbstractScrollArea*>())
        if (a->isVisible())
            candidates << a;
    if (candidates.isEmpty())
        return widget;
    QList<QAbstractScrollArea*> preferred;
    for (QAbstractScrollArea* a : candidates)
        if (!hasFixedWidthBetween(a, widget))
            preferred << a;
    // If every candidate sits in a fixed-width column, they all compete after all.
    const QList<QAbstractScrollArea*>& competing = preferred.isEmpty() ? candidates : preferred;
    QAbstractScrollArea* best = nullptr;
    qint64 bestArea = 0;
    for (QAbstractScrollArea* a : competing) {
        QWidget* vp = a->viewport();
        const qint64 area = vp ? qint64(vp->width()) * qint64(vp->height()) : 0;
        // Starting from 0, an empty viewport can't win, and a tie keeps the earlier one. 1200x800
        // (960000) beats a 300x900 list (270000).
        if (area > bestArea) {
            bestArea = area;
            best = a;
        }
    }
    return best ? best->viewport() : widget;
}

void setFramebufferReader(FramebufferReader reader)
{
    g_framebufferReader.store(reader);
}

QPixmap grabWidgetImage(QWidget* target)
{
    if (!target)
        return {};
    // Climbs the parents because the target is often a viewport, and the view that can render it
    // is its parent.
    for (QWidget* w = target; w; w = w->parentWidget()) {
        auto* view = qobject_cast<QGraphicsView*>(w);
        if (view && view->viewport() && !view->viewport()->size().isEmpty()) {
            QPixmap pm(view->viewport()->size());
            pm.setDevicePixelRatio(1);
            // A new pixmap's content is undefined, and keeping the aspect ratio may leave margins
            // unpainted.
            pm.fill(Qt::black);
            QPainter painter(&pm);
            view->render(&painter, QRectF(), QRect(), Qt::KeepAspectRatio);
            return pm;
        }
    }
    if (const FramebufferReader read = g_framebufferReader.load()) {
        // Tested by class name, since a cast would need Qt's OpenGL widget library.
        if (target->inherits("QOpenGLWidget")) {
            const QImage img = read(target);
            if (!img.isNull())
                return QPixmap::fromImage(img);
        }
        for (QWidget* gl : target->findChildren<QWidget*>()) {
            if (!gl->inherits("QOpenGLWidget") || !gl->isVisible() || gl->size().isEmpty())
                continue;
            // The first visible descendant that yields an image stands for the whole target; a
            // null image moves on to the next.
            const QImage img = read(gl);
            if (!img.isNull())
                return QPixmap::fromImage(img);
        }
    }
    // A size of -1 by -1 takes in everything to the right and bottom edges.
    return target->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
}

QString saveWidgetScreenshot(QWidget* widget, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    if (!widget)
        return fail(QStringLiteral("Screenshot target widget is null"));
    if (widget->width() < 1 || widget->height() < 1)
        return fail(QStringLiteral("Screenshot target widget has zero size"));
    const QPixmap pm = grabWidgetImage(pickCaptureTarget(widget));
    if (pm.isNull())
        return fail(QStringLiteral("Failed to grab widget content"));
    const QString dir = getScreenshotDirPath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Failed to create screenshot directory: '%1'").arg(dir));
    const QString path = dir + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    if (!pm.save(path, "PNG"))
        return fail(QStringLiteral("Failed to save screenshot PNG: '%1'").arg(path));
    static std::once_flag once;
    // Runs after the save, so clearing up never delays a capture that fails; the new file is too
    // young to be removed.
    std::call_once(once, [] { cleanOldScreenshots(); });
    return path;
}

void cleanOldScreenshots()
{
    const QDir dir(getScreenshotDirPath());
    if (!dir.exists())
        return;
    // Age counts from the last modification, 24 hours back in ordinary days.
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-1);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& f : files)
        if (f.lastModified() < cutoff)
            QFile::remove(f.absoluteFilePath());
}
