/*
 * Chooses a reader by the file's suffix and returns the picture shrunk to fit the target, or a
 * null image when reading fails. The suffix tests run in a fixed order, from drawings through
 * icons, animated files and camera raw to ImgReader for the rest, and the first match decides.
 * Each reader is local to its call. The cancel flag is tested once at the start and then handed on
 * to the drawing branch alone.
 */
#include "viewers/picture/picquickpreviewloader.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgreader.h"
#include "viewers/picture/rasterformat.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QFileInfo>
#include <QImageReader>

#include <exception>

namespace PicQuickPreviewLoader {

namespace {

// A bound of 0 or less is no bound. A missing file has size 0 and passes, so its failure surfaces
// in the reader.
bool overLimit(const QString& path, int maxReadSize)
{
    return maxReadSize > 0 && QFileInfo(path).size() > maxReadSize;
}

// Without a target a drawing is rendered at its own size, which the helper tells only once it has parsed it: at most
// this a side, then scaled.
constexpr int kSvgUntargetedSide = 2048;

// Only shrinks: 4000x3000 into 800x800 gives 800x600, while 300x200 stays as it is. An empty
// target changes nothing.
QSize fitInto(QSize size, const QSize& target)
{
    if (!target.isEmpty() && (size.width() > target.width() || size.height() > target.height()))
        size.scale(target, Qt::KeepAspectRatio);
    return size;
}

QImage loadSvg(const QString& path, const QSize& target, const std::atomic_bool* cancel)
{
    // Opened without waiting, and only a regular file: a pipe under a drawing's name must not hold the caller.
    ReadOnlyIODevice device;
    if (!device.openFile(path) || device.size() > kMaxSvgBytes)
        return QImage();
    // The helper reads the file itself: its bytes never come here.
    const SvgFile file = svgFileOf(device.file());
    device.close();
    const QString folder = QFileInfo(path).absolutePath();
    // Checked and rendered in the helper like every drawing: fitted into the target, or at its own size without one.
    SvgRenderRequest request;
    request.fit = target.isEmpty() ? QSize(kSvgUntargetedSide, kSvgUntargetedSide) : target;
    const SvgRenderOutcome outcome = renderSvgInHelper(file, folder, request, cancel);
    // Cancelling is an expected end, so it returns before the error is logged.
    if (outcome.status == SvgRenderOutcome::Status::Cancelled)
        return QImage();
    if (outcome.status != SvgRenderOutcome::Status::Rendered || outcome.image.isNull()) {
        GLIM_ERROR(lcImgView) << outcome.error;
        return QImage();
    }
    if (!target.isEmpty())
        return outcome.image;
    // Without a target the image was fitted into the 2048 square and is now brought to the
    // drawing's own size, for example from 2048x1024 to 100x50. A size that rounds to nothing
    // keeps the image as rendered.
    const QSize own(qRound(outcome.size.width()), qRound(outcome.size.height()));
    return own.isEmpty() || own == outcome.image.size()
               ? outcome.image
               : outcome.image.scaled(own, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage loadIcon(const QString& path, const QSize& target, int maxReadSize)
{
    if (overLimit(path, maxReadSize))
        return QImage();
    const PictureImageList list = glim_image::loadPictureImageList(path);
    if (!list.hasCurrent() || list.currentItem()->image.isNull())
        return QImage();
    const QImage& image = list.currentItem()->image;
    const QSize size = fitInto(image.size(), target);
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage loadAnimatedFirstFrame(const QString& path, const QSize& target, int maxReadSize)
{
    if (overLimit(path, maxReadSize))
        return QImage();
    glim_image::ensureImageAllocationLimit();
    // The format from the content, and that plug-in only: a drawing under an animated name is refused.
    const QByteArray format = QImageReader::imageFormat(path);
    if (format.isEmpty() || glim_image::isDrawingFormat(format)) {
        GLIM_ERROR(lcImgView) << "no raster format" << format;
        return QImage();
    }
    QImageReader reader(path, format);
    // A format name alone does not stop QImageReader from trying other plug-ins; with both kinds
    // of detection off it keeps to this one.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        GLIM_ERROR(lcImgView) << reader.errorString();
        return QImage();
    }
    reader.jumpToImage(0);
    const QSize size = reader.size();
    // Judged before read() allocates the pixels. A plug-in that cannot tell the size reports an
    // invalid one, which is refused here as well.
    if (size.isEmpty() || glim_image::exceedsDecodeBudget(size.width(), size.height(), reader.imageFormat())) {
        GLIM_ERROR(lcImgView) << size;
        return QImage();
    }
    const QSize scaled = fitInto(size, target);
    if (scaled != size)
        reader.setScaledSize(scaled);
    // An exception during decoding, such as a failed allocation, ends as a null image and does not
    // reach the caller.
    try {
        return reader.read();
    } catch (const std::exception&) {
        GLIM_ERROR(lcImgView) << "read failed";
    }
    return QImage();
}

QImage loadQuickPreview4Raw(const QString& path, const QSize& target)
{
    RawImageReader raw(path);
    const QSize size = raw.getSize();
    if (!size.isValid()) {
        GLIM_ERROR(lcImgView) << path;
        return QImage();
    }
    // The box is worked out from the full raw size, so the thumbnail is asked for in the picture's
    // own proportions.
    const QImage image = raw.readThumbnail(fitInto(size, target));
    if (image.isNull())
        GLIM_ERROR(lcImgView) << "Failed to decode raw thumbnail";
    return image;
}

QImage loadByReader(const QString& path, const QSize& target, int maxReadSize, const QList<QString>& extraRawSuffixes)
{
    ImgReader reader(target);
    ImgReader::ReaderConfig config;
    config.ratio = 1.0;
    config.view_style = 0;
    config.max_file_size = maxReadSize;
    config.raw_extra_suffixes = extraRawSuffixes;
    // The reader is a local of this call, so nothing else may delete it.
    config.delete_after_run = false;
    config.load_full = false;
    reader.setConfig(config);
    QImage result;
    // The direct connection runs the lambda inside the emit, so it writes to the local result
    // while that still exists; a queued one would wait for an event loop that this call does not
    // run. If the signal comes more than once, the last preview stays.
    QObject::connect(
        &reader, &ImgReader::sigImageLoaded, &reader, [&result](const QImage& preview, QSize) { result = preview; },
        Qt::DirectConnection);
    QObject::connect(
        &reader, &ImgReader::sigImageLoadedErr, &reader, [](const QString& err) { GLIM_ERROR(lcImgView) << err; },
        Qt::DirectConnection);
    reader.run(path);
    return result;
}

} // namespace

QImage loadQuickPreview(const QString& path, const QSize& target, int maxReadSize,
                        const QList<QString>& extraRawSuffixes, const std::atomic_bool* cancel)
{
    if (cancel && cancel->load())
        return QImage();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (glim_image::isDrawingSuffix(suffix))
        return loadSvg(path, target, cancel);
    if (glim_image::isMultiImageSuffix(suffix))
        return loadIcon(path, target, maxReadSize);
    if (glim_image::isAnimatedSuffix(suffix))
        return loadAnimatedFirstFrame(path, target, maxReadSize);
    // The file's suffix is already lower case, but the caller's extra suffixes may not be, so the
    // match ignores case.
    const QStringList raw = glim_image::rawSuffixes() + extraRawSuffixes;
    // Camera raw files are read without regard to maxReadSize.
    if (raw.contains(suffix, Qt::CaseInsensitive))
        return loadQuickPreview4Raw(path, target);
    return loadByReader(path, target, maxReadSize, extraRawSuffixes);
}

} // namespace PicQuickPreviewLoader
