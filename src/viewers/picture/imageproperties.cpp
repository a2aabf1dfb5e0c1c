/*
 * Puts what the viewer knows of its picture into text, for the tooltip and for the property page.
 * Nothing is cached: each call reads the view, sizes and metadata from the viewer again. The
 * tooltip joins a line from formatSizeLine() with one from fullImageStateText() and drops
 * whichever is empty. The property rows start with the size and go on by view type, then by file
 * suffix.
 */
#include "viewers/picture/imageproperties.h"

#include "framework/viewercontext.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/libwrappers/exifwrapper.h"
#include "viewers/picture/raster/imageview4raster.h"

#include <QStringList>

// State 0 is loading, 2 a full image that was scaled down, 4 a failure. Other states give an empty
// text, as does state 2 when the view holds no valid full image.
QString ImageProperties::fullImageStateText(int state) const
{
    switch (state) {
    case 0:
        return ImageViewer::tr("Loading full image");
    case 2: {
        auto* raster = qobject_cast<ImageView4Raster*>(m_viewer->view());
        if (!raster || !raster->fullImage().size().isValid())
            return QString();
        const QSize s = raster->fullImage().size();
        return QStringLiteral("%1: %2").arg(ImageViewer::tr("Downscaled full image"),
                                            QStringLiteral("%1×%2").arg(s.width()).arg(s.height()));
    }
    case 4:
        return ImageViewer::tr("Failed to load full image");
    default:
        return QString();
    }
}

void ImageProperties::formatSizeLine(const QSize& shown, const QSize& picture, quint16 precision, QString& out)
{
    // A QSize of 0×0 counts as valid, so the width is tested on its own to keep the division below
    // from dividing by zero.
    if (!shown.isValid() || !picture.isValid() || picture.width() == 0)
        return;
    const double pct = 100.0 * shown.width() / picture.width();
    // `precision` counts significant digits, not decimals: 500 of 1500 pixels gives 33.33% with 4
    // and 33.3333% with 6. Only the widths enter the percentage.
    out = QStringLiteral("%1×%2 (%3%)").arg(shown.width()).arg(shown.height()).arg(pct, 0, 'g', precision);
}

// Animated pictures and icons get an empty tooltip. `line` stays empty when a size is unusable,
// which is what the tests after formatSizeLine() look for.
QString ImageProperties::infoToolTip() const
{
    const ImageView* view = m_viewer->view();
    if (!view)
        return QString();
    QStringList lines;
    QString line;
    if (view->viewType() == glim_image::VT_Raster) {
        formatSizeLine(view->getShowingSize(), view->pictureSize(), 4, line);
        if (!line.isEmpty())
            lines << line;
        const QString state = fullImageStateText(m_viewer->fullImageState());
        if (!state.isEmpty())
            lines << state;
    } else if (view->viewType() == glim_image::VT_Svg) {
        formatSizeLine(view->getShowingSize(), view->pictureSize(), 6, line);
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QList<std::pair<QString, QString>> ImageProperties::propertyRows() const
{
    QList<std::pair<QString, QString>> rows;
    const QSize pictureSize = m_viewer->pictureSize();
    const QMap<QString, QString>& meta = m_viewer->meta();
    ViewerContext* ctx = m_viewer->context();
    // A QSize is invalid as soon as one side is negative, so an unknown size is shown as -1 for
    // both sides, not as half a size.
    const QSize size = pictureSize.isValid() ? pictureSize : QSize(-1, -1);
    rows.append({ImageViewer::tr("Width"), QString::number(size.width())});
    rows.append({ImageViewer::tr("Height"), QString::number(size.height())});
    if (m_viewer->viewType() == glim_image::VT_Animated) {
        if (auto* anim = qobject_cast<ImageView4Animated*>(m_viewer->view()); anim && anim->frameCount() > 0) {
            rows.append({ImageViewer::tr("Image Count"), QString::number(anim->frameCount())});
            rows.append({ImageViewer::tr("Loop Count"),
                         anim->loopCount() == -1 ? ImageViewer::tr("Forever") : QString::number(anim->loopCount())});
        }
    } else if (m_viewer->viewType() == glim_image::VT_MultiImage) {
        if (!meta.value(QStringLiteral("image_count")).isEmpty())
            rows.append({ImageViewer::tr("Image Count"), meta.value(QStringLiteral("image_count"))});
        if (!meta.value(QStringLiteral("embedded_sizes")).isEmpty())
            rows.append({ImageViewer::tr("Sizes"), meta.value(QStringLiteral("embedded_sizes"))});
    } else {
        // Raster and SVG pictures arrive here. Without a context the suffix is empty and the
        // metadata branch is taken, so `ctx` is not null where its path is used below.
        const QString suffix = ctx ? ctx->suffix() : QString();
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("tif")) {
            if (ImageViewer::setting("Image/use_internal_exif_reader", true).toBool()) {
                QMap<QString, QString> exif;
                // The default limit of 157286400 bytes is 150 MiB. With the internal reader
                // switched off, these suffixes show just width and height.
                exifwrapper::getImgExifInfo(
                    ctx->path(), exif, quint64(ImageViewer::setting("Image/max_read_size", 157286400).toLongLong()));
                // QMap iterates in key order, so the rows come out sorted by name; empty values
                // are skipped.
                for (auto it = exif.cbegin(); it != exif.cend(); ++it) {
                    if (!it.value().isEmpty())
                        rows.append({it.key(), it.value()});
                }
            }
        } else {
            for (auto it = meta.cbegin(); it != meta.cend(); ++it) {
                QString value = it.value();
                // A value of exactly 150 characters is kept whole; a longer one ends as 150
                // characters plus three dots.
                if (value.size() > 150)
                    value = value.left(150) + QStringLiteral("...");
                rows.append({it.key(), value});
            }
        }
    }
    return rows;
}
