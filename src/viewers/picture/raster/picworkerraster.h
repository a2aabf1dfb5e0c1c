#pragma once
// Still pictures: a viewer-sized preview first, then the full-size picture with its state.

#include "viewers/picture/picworker.h"

#include <chrono>
#include <future>

class PicWorkerRaster : public PicWorker {
    Q_OBJECT
public:
    PicWorkerRaster() = default;
    void run() override;
    void loadRaster(PicLoadResult& result);
    // Ready once the viewer has the preview on screen (or is gone): what follows the preview, the full pass or the
    // whole picture's colour conversion, waits for it, at most kPreviewShownWait, so that it does not take the
    // processors the first frame needs.
    void setPreviewShown(std::shared_future<void> shown) { m_previewShown = std::move(shown); }
    static constexpr std::chrono::milliseconds kPreviewShownWait{250};

    // The outcome of the full pass, from what the reader delivered.
    static RasterFullState fullState(const QImage& full, bool isDownscaled, const QSize& imageSize,
                                     const QVariant& previewSource);

signals:
    // The viewer size the load will report, known from the header before the decode (not for every picture).
    void sigViewerSizeKnown(QSize viewerSize);
    void sigLoadFinished4RasterFull(QImage full, RasterFullState state);

private:
    std::shared_future<void> m_previewShown;
};
