#include "viewers/picture/gif/picworkeranimated.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/gif/animatedframesource.h"
#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgreader.h"

#include <QBuffer>
#include <QImageReader>
#include <QVariantMap>

namespace {
}

void PicWorkerAnimated::run()
{
    runFrame([this](PicLoadResult& r) { loadAnimated(r); }, true);
}

void PicWorkerAnimated::loadAnimated(PicLoadResult& result)
{
    ReadOnlyIODevice device;
    if (!device.openFile(m_path)) {
        GLIM_ERROR(lcImgWorker);
        return;
    }
    const qint64 size = device.size();
    if (size > m_config.maxReadSize) {
        qCDebug(lcImgWorker) << "[img]"
                             << "[worker]"
                             << "skip large file:" << m_path << size << "limit" << m_config.maxReadSize;
        return;
    }
    const QByteArray bytes = device.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcImgWorker);
        return;
    }
    const int code = glim_image::animatedContainerCode(bytes);
    if (code == ContainerUnknown) {
        qCDebug(lcImgWorker) << "[img]"
                             << "[worker]"
                             << "unknown container:" << m_path;
        return;
    }
    glim_image::ensureImageAllocationLimit();
    QImageReader reader(&buffer, code == ContainerPng ? QByteArray("png") : QByteArray());
    if (reader.canRead())
        result.imageSize = reader.size();
    if (result.imageSize.isEmpty() && code == ContainerGif && bytes.size() > 9) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        const int w = p[6] | (p[7] << 8);
        const int h = p[8] | (p[9] << 8);
        if (w > 0 && h > 0)
            result.imageSize = QSize(w, h);
    }
    if (result.imageSize.isEmpty() && code == ContainerWebp)
        result.imageSize = glim_image::webpCanvasSize(bytes);
    result.viewerSize = result.imageSize;
    if (result.imageSize.isEmpty()) {
        GLIM_ERROR(lcImgWorker);
        return;
    }
    // A canvas the player could show only as its default image, and that even reduced can't be read within the
    // player's bound: the user is told the size rather than shown a blank view.
    if (code == ContainerPng &&
        ApngPlayer::estimateDecodedBytes(ApngPlayer::scanApngHeader(bytes)) > ApngPlayer::kMaxDecodedBytes &&
        !ApngPlayer::planDefaultImage(bytes).decodable) {
        GLIM_ERROR(lcImgWorker) << "too large" << m_path << result.imageSize;
        result.reason = ImgReader::tooLargeText(result.imageSize);
        result.refusedForSize = true;
        return;
    }
    // The GIF and WebP players hold a few whole canvases and refuse one past that bound: said here, with the size,
    // so the window offers the file to nothing else (the system's thumbnailer took 930 MB for a 1 KB WebP).
    QSize canvas = code == ContainerWebp ? result.imageSize : QSize();
    if (code == ContainerGif && bytes.size() > 9) { // the logical screen, which the player allocates
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        canvas = QSize(p[6] | (p[7] << 8), p[8] | (p[9] << 8));
    }
    if (glim_image::anim::canvasTooLarge(canvas.width(), canvas.height())) {
        GLIM_ERROR(lcImgWorker) << "too large" << m_path << canvas;
        result.imageSize = canvas;
        result.reason = ImgReader::tooLargeText(canvas);
        result.refusedForSize = true;
        return;
    }
    result.source = QVariantMap{{"data", bytes}, {"path", m_path}, {"container", code}};
    result.ok = true;
}
