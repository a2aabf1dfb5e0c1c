/*
 * Reads a camera raw picture through one RawImageReader and reports everything through the signals
 * of the ImgReader it was given. Size and texts go out first, then a picture to show, then, when
 * load_full is set, the full one. The view style picks one of three paths, each ending run by
 * itself; they share readFull, which applies the file size limit. A failure before the first
 * picture ends in sigImageLoadedErr, while a full pass that yields nothing after a preview is told
 * as a null picture in sigImageLoadedFull.
 */
#include "viewers/picture/raster/imgrawread.h"

#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgsizes.h"

#include <QElapsedTimer>
#include <QThread>

// Returns a null picture both when the file is over the limit and when the decode fails, so
// callers can't tell the two apart. A file of exactly the limit is still read; with a limit of 0,
// any file with content is skipped.
QImage ImgRawRead::readFull(RawImageReader& raw, qint64 fileSize, qint64 limit, QElapsedTimer& timer)
{
    QImage img;
    if (limit < fileSize) {
        IMG_LOG(lcImgReader, "[reader]") << "skip large img" << limit;
    } else {
        img = raw.readImage(QSize());
        if (img.isNull())
            IMG_LOG(lcImgReader, "[reader]") << "can't read full image";
    }
    IMG_LOG(lcImgReader, "[reader]") << "read image in full size" << timer.elapsed() << "ms";
    return img;
}

void ImgRawRead::run(const QString& path, qint64 fileSize)
{
    // The one place where an interruption is looked at: past it, run goes through its decodes to
    // the end.
    if (QThread::currentThread()->isInterruptionRequested()) {
        IMG_LOG(lcImgReader, "[reader]") << "interruption requested, skip readRaw";
        return;
    }
    IMG_LOG(lcImgReader, "[reader]") << "handling raw img";
    QElapsedTimer timer;
    timer.start();
    RawImageReader raw(path);
    const QSize rawSize = raw.getSize();
    if (!rawSize.isValid()) {
        emit m_reader.sigImageLoadedErr(QString());
        return;
    }
    emit m_reader.sigImageSize(rawSize);
    emit m_reader.sigImageMeta(raw.getInfo(false));
    const qint64 limit = m_config.max_file_size;

    if (m_config.view_style == 2) {
        IMG_LOG(lcImgReader, "[reader]") << "read raw image in prefer full style";
        bool downscaled = false;
        QImage img = readFull(raw, fileSize, limit, timer);
        if (img.isNull()) {
            // The thumbnail stands in for a full picture that was skipped or failed, and the flag
            // lets the receiver of sigImageLoadedFull know it is not the full size.
            img = raw.readThumbnail(QSize());
            downscaled = true;
        }
        if (img.isNull()) {
            IMG_LOG(lcImgReader, "[reader]") << "can't read full thumbnail";
            emit m_reader.sigImageLoadedErr(QString());
            return;
        }
        IMG_LOG(lcImgReader, "[reader]") << "done" << timer.elapsed() << "ms" << img.size();
        emit m_reader.sigImageLoaded(img, img.size());
        if (m_config.load_full)
            emit m_reader.sigImageLoadedFull(img, downscaled);
        return;
    }
    if (m_config.view_style == 1) {
        IMG_LOG(lcImgReader, "[reader]") << "read raw image in prefer shorter style";
        const ImgSizes::ShorterSide s = ImgSizes::calcShorterSideSize(rawSize, m_viewerSize, m_config.ratio);
        IMG_LOG(lcImgReader, "[reader]") << "is_fit_width" << s.kind << "ret_sz" << s.ret_sz << "sz_orig" << rawSize;
        const bool scaled = s.ret_sz != rawSize;
        const QImage img = raw.readImage(s.ret_sz);
        if (img.isNull()) {
            GLIM_ERROR(lcImgReader) << "Failed to decode raw image";
            emit m_reader.sigImageLoadedErr(QStringLiteral("Failed to decode raw image"));
            return;
        }
        // Worked out from the size the decoder really gave, which need not be the one asked for.
        const QSize viewer =
            ImgSizes::viewerSizeForShorterSide(s.kind, s.allowance, scaled, rawSize, img.size(), m_viewerSize);
        IMG_LOG(lcImgReader, "[reader]") << "raw image load (short-side) completed in" << timer.restart() << "ms"
                                         << img.size();
        emit m_reader.sigImageLoaded(img, viewer);
        // An unscaled preview already is the full picture and is sent again without a second
        // decode, so the file size limit plays no part there.
        if (m_config.load_full)
            emit m_reader.sigImageLoadedFull(scaled ? readFull(raw, fileSize, limit, timer) : img, false);
        return;
    }
    // Any view style other than 1 and 2 ends up here.
    const QSize target = ImgSizes::fitWithin(rawSize, m_viewerSize);
    const bool scaled = target != rawSize;
    IMG_LOG(lcImgReader, "[reader]") << "get raw image sz" << timer.elapsed() << "ms" << rawSize << "preview sz"
                                     << target;
    const QImage img = raw.readImage(target);
    if (img.isNull()) {
        emit m_reader.sigImageLoadedErr(QString());
        return;
    }
    // Restarting the timer makes the time logged by readFull cover the second decode alone.
    IMG_LOG(lcImgReader, "[reader]") << "read image in preview size" << timer.restart() << "ms" << target << rawSize
                                     << img.size();
    emit m_reader.sigImageLoaded(img, img.size());
    if (!m_config.load_full)
        return;
    if (scaled) {
        emit m_reader.sigImageLoadedFull(readFull(raw, fileSize, limit, timer), false);
    } else {
        IMG_LOG(lcImgReader, "[reader]") << "read image in full size" << timer.elapsed() << "ms, image is not scaled";
        emit m_reader.sigImageLoadedFull(img, false);
    }
}
