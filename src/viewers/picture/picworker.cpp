/*
 * Runs a picture load inside a common frame that times it, emits the result and disposes of the
 * worker. The container worker hands its load to that frame as a lambda. When the list has no
 * current picture, the load leaves the result as it was created, and it is emitted all the same.
 */
#include "viewers/picture/picworker.h"

#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/picturelog.h"

#include <QElapsedTimer>

PicWorker::PicWorker() : AbstractWorker(nullptr)
{
    glim_image::registerPictureMetaTypes();
}

void PicWorker::runFrame(const std::function<void(PicLoadResult&)>& load, bool emitResult)
{
    qCDebug(lcImgWorker) << "[img]"
                         << "[worker]"
                         << "enter";
    QElapsedTimer timer;
    timer.start();
    PicLoadResult result;
    // Declared after the timer and before the load: its destructor still finds the timer alive,
    // and runs after the emit or when the load throws.
    struct Guard {
        PicWorker* self;
        QElapsedTimer& timer;
        ~Guard()
        {
            qCDebug(lcImgWorker) << "[img]"
                                 << "[worker]"
                                 << "exit" << timer.elapsed() << "ms";
            self->deleteLater();
        }
    } guard{this, timer};
    load(result);
    if (emitResult)
        emit sigLoadFinished(result);
}

void PicWorkerIco::run()
{
    runFrame([this](PicLoadResult& r) { loadIco(r); }, true);
}

void PicWorkerIco::loadIco(PicLoadResult& result)
{
    const PictureImageList list = glim_image::loadPictureImageList(m_path);
    if (!list.hasCurrent())
        return;
    QSize best;
    qint64 bestArea = -1;
    for (const PictureImageItem& item : list.images) {
        const qint64 area = qint64(item.image.width()) * item.image.height();
        // The reported size is the largest picture's, not the current one's: 16 x 16, 48 x 48 and
        // 32 x 32 give 48 x 48. Among equals the first stays.
        if (area > bestArea) {
            bestArea = area;
            best = item.image.size();
        }
    }
    result.imageSize = best;
    result.viewerSize = best;
    result.meta = list.meta;
    result.source = QVariant::fromValue(list);
    result.ok = true;
}
