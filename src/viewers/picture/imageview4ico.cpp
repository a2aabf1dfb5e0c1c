/*
 * Shows the images of an icon file as tiles of one container item placed in the view's scene.
 * loadSource builds the container from a PictureImageList, and most other methods ask it for the
 * current tile or its bounds, so they check for a null container first. A new size or pixel ratio
 * leads to relayout, which arranges the tiles and then adapts the scene. Copy and export take the
 * current tile's own image, not what is drawn on screen.
 */
#include "viewers/picture/imageview4ico.h"

#include "viewers/picture/multiimagecontainer.h"
#include "viewers/picture/multiimagetileitem.h"
#include "viewers/picture/pictureimagelist.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>

ImageView4Ico::ImageView4Ico(const ContextData& data, QWidget* parent) : ImageView(data, parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

ImageView4Ico::~ImageView4Ico() = default;

// Goes straight to QGraphicsView and skips ImageView's handler, so a double click reaches the
// scene's items without the base view's own reaction to it.
void ImageView4Ico::mouseDoubleClickEvent(QMouseEvent* event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
}

void ImageView4Ico::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    relayout();
}

// Without a container there is nothing to scale yet; loadSource gives a new container m_dpr.
void ImageView4Ico::updateDPR(double dpr)
{
    ImageView::updateDPR(dpr);
    if (m_container && viewport()) {
        m_container->setScale(dpr);
        relayout();
    }
}

void ImageView4Ico::relayout()
{
    if (!m_container)
        return;
    // The layout must come first, because boundingRect is read right after it and sets how far the
    // view can scroll.
    m_container->updateLayout();
    m_scene.setSceneRect(m_container->boundingRect());
}

void ImageView4Ico::loadSource(const QVariant& source)
{
    // removeItem hands ownership back from the scene, so the container is deleted here. The
    // pointer is cleared before the early returns below: a source of another type, or a list
    // without a current image, leaves the view empty instead of showing the previous file.
    if (m_container) {
        m_scene.removeItem(m_container);
        delete m_container;
        m_container = nullptr;
    }
    if (!source.canConvert<PictureImageList>())
        return;
    const PictureImageList list = source.value<PictureImageList>();
    if (!list.hasCurrent())
        return;
    m_container = new MultiImageContainer();
    m_container->setScale(m_dpr);
    m_container->setImages(list);
    m_scene.addItem(m_container);
    connect(m_container, &MultiImageContainer::currentIndexChanged, this, &ImageView4Ico::sigCurrentIndexChanged);
    // Mode 3 lies outside the fit modes (isFitMode covers 0 to 2), so the tiles keep ratio 1.0.
    m_zoomMode = 3;
    m_zoomRatio = 1.0;
    relayout();
    updateActionState();
}

void ImageView4Ico::copy2Clipboard()
{
    if (!m_container || m_container->currentIndex() < 0)
        return;
    auto* tile = static_cast<MultiImageTileItem*>(m_container->itemAt(m_container->currentIndex()));
    if (tile && !tile->image().isNull())
        QGuiApplication::clipboard()->setImage(tile->image(), QClipboard::Clipboard);
}

QString ImageView4Ico::exportPathFor(const QString& folder, int index, int width)
{
    // Index 2 with width 48 gives "ico_3_48.png". If that file and "ico_3_48_1.png" both exist, n
    // reaches 2 and the result is "ico_3_48_2.png".
    const QString base = QStringLiteral("ico_%1_%2").arg(index + 1).arg(width);
    QString path = folder + QLatin1Char('/') + base + QStringLiteral(".png");
    int n = 0;
    while (QFileInfo::exists(path))
        path = folder + QLatin1Char('/') + base + QLatin1Char('_') + QString::number(++n) + QStringLiteral(".png");
    return path;
}

void ImageView4Ico::exportCurrentImage()
{
    if (!m_container || m_container->currentIndex() < 0)
        return;
    auto* tile = static_cast<MultiImageTileItem*>(m_container->itemAt(m_container->currentIndex()));
    // A current tile without an image is reported here, while copy2Clipboard passes over it
    // silently.
    if (!tile || tile->image().isNull()) {
        emit sigShowToast(QCoreApplication::translate("ImageViewer", "Export failed: no image selected"));
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = exportPathFor(folder, m_container->currentIndex(), tile->image().width());
    if (tile->image().save(path, "PNG", -1))
        emit sigShowToast(QCoreApplication::translate("ImageViewer", "Exported: %1").arg(path));
    else
        emit sigShowToast(QCoreApplication::translate("ImageViewer", "Export failed: unable to write %1").arg(path));
}

void ImageView4Ico::updateActionState()
{
    // Rotation and flips are switched off for icon files whatever the current tile is.
    for (glim_image::Action id :
         {glim_image::RotateLeft, glim_image::RotateRight, glim_image::FlipH, glim_image::FlipV}) {
        if (QAction* a = actionFor(id))
            a->setEnabled(false);
    }
    if (QAction* a = actionFor(glim_image::ExportIco))
        a->setEnabled(m_container && m_container->currentIndex() >= 0);
}

QPixmap ImageView4Ico::getImg4Minimap() const
{
    if (!m_container)
        return QPixmap();
    const QImage img = m_container->renderToImage(QSize(400, 400));
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QSize ImageView4Ico::getShowingSize() const
{
    // Measured in scene coordinates, so a transform on the container counts; pictureSize uses the
    // container's own coordinates.
    return m_container ? m_container->sceneBoundingRect().size().toSize() : QSize();
}

QSize ImageView4Ico::pictureSize() const
{
    return m_container ? m_container->boundingRect().size().toSize() : QSize();
}

void ImageView4Ico::fillContextMenu(QMenu* menu)
{
    if (QAction* a = actionFor(glim_image::ExportIco))
        menu->addAction(a);
    // Keeps the menu from opening with a separator when there is no export action.
    if (!menu->isEmpty())
        menu->addSeparator();
    if (QAction* a = actionFor(glim_image::Minimap))
        menu->addAction(a);
    QMenu* sub = menu->addMenu(QCoreApplication::translate("ImageViewer", "Background"));
    // Theme 0 does not offer BgNone; ImageViewer::updateTheme likewise moves background 0 to 1
    // under that theme.
    if (m_theme != 0) {
        if (QAction* a = actionFor(glim_image::BgNone))
            sub->addAction(a);
    }
    for (glim_image::Action id :
         {glim_image::BgTransparent, glim_image::BgBlack, glim_image::BgGrey, glim_image::BgWhite}) {
        if (QAction* a = actionFor(id))
            sub->addAction(a);
    }
}
