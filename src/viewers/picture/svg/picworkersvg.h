#pragma once
// SVG pictures: the file, the sizes the view lays them out at, and their properties. The worker opens the file, never
// waiting on it, and hands it on; the render helper reads, checks, parses and renders it, and reads its properties,
// so that no drawing costs this process its bytes, nor any crafted one more.

#include "viewers/picture/picworker.h"

#include <atomic>
#include <memory>

class PicWorkerSvg : public PicWorker {
    Q_OBJECT
public:
    PicWorkerSvg() = default;
    void run() override;
    void loadSvg(PicLoadResult& result);
    // Set when the drawing is no longer wanted: the rendering in progress is killed.
    void setCancelFlag(std::shared_ptr<std::atomic_bool> cancel) { m_cancel = std::move(cancel); }

    // The size the whole drawing is first rendered at, in the worker: the minimap's picture and what the view shows
    // until its own rendering arrives.
    static constexpr int kFirstPictureSide = 400;

    static QSize viewerSizeFor(const QSize& picture, const PicWorkerConfig& config);

private:
    std::shared_ptr<std::atomic_bool> m_cancel;
};
