#pragma once
// Still pictures: a viewer-sized preview first, then the full-size picture with its state.

#include "viewers/picture/picworker.h"

class PicWorkerRaster : public PicWorker {
    Q_OBJECT
public:
    PicWorkerRaster() = default;
    void run() override;
    void loadRaster(PicLoadResult& result);

    // The outcome of the full pass, from what the reader delivered.
    static RasterFullState fullState(const QImage& full, bool isDownscaled, const QSize& imageSize,
                                     const QVariant& previewSource);

signals:
    // The viewer size the load will report, known from the header before the decode (not for every picture).
    void sigViewerSizeKnown(QSize viewerSize);
    void sigLoadFinished4RasterFull(QImage full, RasterFullState state);
};
