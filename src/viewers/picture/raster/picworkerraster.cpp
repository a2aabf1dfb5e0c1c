/*
 * Runs one ImgReader over the picture at m_path and turns its signals into the worker's own: first
 * a result holding the preview, then the full picture with a state that says how it relates to
 * that preview. The handlers share one PicLoadResult, so the full pass can compare itself with the
 * preview and size stored there earlier. An error is noted while the reader runs and reported
 * after it returns, unless the thread was asked to stop.
 */
#include "viewers/picture/raster/picworkerraster.h"

#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgreader.h"
#include "viewers/picture/raster/jpegdecoder.h"

#include <QElapsedTimer>
#include <QThread>

#include <memory>

void PicWorkerRaster::run()
{
    runFrame([this](PicLoadResult& r) { loadRaster(r); }, false);
}

// The order of the checks decides: a full picture of the header's size is FullLoaded even when it
// is also the preview. SameAsPreview needs a size that differs from imageSize, such as 800 x 600
// against a header of 600 x 800, with the preview sharing its pixels.
RasterFullState PicWorkerRaster::fullState(const QImage& full, bool isDownscaled, const QSize& imageSize,
                                           const QVariant& previewSource)
{
    if (full.isNull())
        return RasterFullState::Failed;
    if (isDownscaled)
        return RasterFullState::Downscaled;
    if (full.size() == imageSize)
        return RasterFullState::FullLoaded;
    const QImage preview = previewSource.value<QImage>();
    if (preview.isNull())
        return RasterFullState::Downscaled;
    // Equal cache keys mean both QImages share the same data; pixels are not compared, so an equal
    // picture decoded separately counts as Downscaled.
    if (preview.size() == full.size() && preview.cacheKey() == full.cacheKey())
        return RasterFullState::SameAsPreview;
    return RasterFullState::Downscaled;
}

void PicWorkerRaster::loadRaster(PicLoadResult& result)
{
    auto reader = std::make_unique<ImgReader>(m_config.maxViewerSize, nullptr);
    ImgReader::ReaderConfig rc;
    rc.ratio = m_config.devicePixelRatio;
    rc.view_style = quint8(m_config.viewStyle);
    rc.max_file_size = m_config.maxReadSize;
    rc.raw_extra_suffixes = m_config.rawExtraSuffixes;
    // The unique_ptr owns the reader, which must not delete itself as well.
    rc.delete_after_run = false;
    rc.load_full = true;
    reader->setConfig(rc);

    // The handlers below hold references to locals of this function, so they have to run inside
    // reader->run(); a queued call would find them gone.
    bool error = false;
    QElapsedTimer timer;
    connect(reader.get(), &ImgReader::sigImageSize, this, [&result](QSize s) { result.imageSize = s; });
    connect(reader.get(), &ImgReader::sigImageMeta, this, [&result](QMap<QString, QString> m) { result.meta = m; });
    connect(reader.get(), &ImgReader::sigViewerSizeKnown, this, &PicWorkerRaster::sigViewerSizeKnown);
    timer.start();
    ImgReader* r = reader.get();
    connect(reader.get(), &ImgReader::sigImageLoaded, this, [&, r](QImage preview, QSize szViewer) {
        if (preview.isNull()) {
            GLIM_ERROR(lcImgWorker) << "Preview image is null";
            return;
        }
        result.source = preview;
        result.viewerSize = szViewer;
        result.ok = true;
        // Shown with a notice, as a cut file of another family would be.
        if (r->cutShort())
            result.reason = JpegDecoder::cutShortText();
        IMG_LOG(lcImgWorker, "[worker]") << "preview loaded in" << timer.elapsed() << "ms, size" << preview.size();
        // Has to come before the wait: a preview not yet sent cannot reach the screen, and the
        // wait would run to its limit.
        emit sigLoadFinished(result);
        // Inside the reader's emission: the reader goes on once the preview is on screen. A whole picture already
        // decoded takes no processor from the first frame and, fitted, shows the preview's own pixmap: it goes at once.
        if (!r->fullFollowsPreview() && m_previewShown.valid() &&
            m_previewShown.wait_for(kPreviewShownWait) != std::future_status::ready)
            IMG_LOG(lcImgWorker, "[worker]") << "preview not on screen after" << kPreviewShownWait.count() << "ms";
    });
    connect(reader.get(), &ImgReader::sigImageLoadedFull, this, [&](QImage full, bool isDownscaled) {
        if (full.isNull())
            IMG_LOG(lcImgWorker, "[worker]") << "full image is null, fallback to preview";
        // A null picture is still reported, as Failed, so the receiver learns that the full pass
        // has ended.
        const RasterFullState state = fullState(full, isDownscaled, result.imageSize, result.source);
        IMG_LOG(lcImgWorker, "[worker]") << "full image loaded in" << timer.elapsed() << "ms, size" << full.size()
                                         << "state" << int(state);
        emit sigLoadFinished4RasterFull(full, state);
    });
    connect(r, &ImgReader::sigImageLoadedErr, this, [&result, &error, r](QString err) {
        GLIM_ERROR(lcImgWorker) << err;
        if (r->tooLarge()) {
            result.reason = err;
            result.refusedForSize = true;
        }
        error = true;
    });
    reader->run(m_path);
    // Tested before the error, so a load stopped on request reports no failure.
    if (QThread::currentThread()->isInterruptionRequested()) {
        IMG_LOG(lcImgWorker, "[worker]") << "interruption requested, stop after run";
        return;
    }
    if (error)
        emit sigLoadFinished(result);
}
