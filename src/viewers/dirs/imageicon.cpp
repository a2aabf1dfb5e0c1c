/*
 * Wraps a QImage in an icon engine that scales it when a size is requested, and supplies the
 * generic file icon from Qt or the platform layer, depending on the calling thread.
 */
#include "viewers/dirs/imageicon.h"

#include "platform/shell.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QThread>

namespace {
// Holds a QImage, which may be used outside the GUI thread; a QPixmap is made only when one is
// requested.
class ImageIconEngine : public QIconEngine {
public:
    explicit ImageIconEngine(const QImage& image) : m_image(image) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->drawImage(rect, m_image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(m_image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // An image of 64 by 32 asked for 16 by 16 reports 16 by 8, matching what pixmap delivers.
        return m_image.size().scaled(size, Qt::KeepAspectRatio).boundedTo(size);
    }
    QIconEngine* clone() const override { return new ImageIconEngine(m_image); }
    QString key() const override { return QStringLiteral("glim_image"); }
    bool isNull() override { return m_image.isNull(); }

private:
    QImage m_image;
};
} // namespace

QIcon iconFromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new ImageIconEngine(image));
}

QIcon genericFileIcon()
{
    // QFileIconProvider needs a QApplication and the GUI thread. Otherwise the platform's image is
    // used, and if that is null the returned icon is null too.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread() &&
        QCoreApplication::instance()->inherits("QApplication"))
        return QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return iconFromImage(glim::platform::mimeIconImage(QStringLiteral("file")));
}
