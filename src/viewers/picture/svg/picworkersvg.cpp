#include "viewers/picture/svg/picworkersvg.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QFileInfo>
#include <QVariantMap>

#include <cmath>

void PicWorkerSvg::run()
{
    runFrame([this](PicLoadResult& r) { loadSvg(r); }, true);
}

QSize PicWorkerSvg::viewerSizeFor(const QSize& picture, const PicWorkerConfig& config)
{
    const QSize bound = config.maxViewerSize;
    if (!bound.isValid() || bound.isEmpty() || (picture.width() <= bound.width() && picture.height() <= bound.height()))
        return picture;
    const int w = picture.width();
    const int h = picture.height();
    switch (config.viewStyle) {
    case 1: {
        const int a = int(std::ceil(16 * std::max(config.devicePixelRatio, 1.0)));
        if (w < h) {
            const int nw = std::min(w, bound.width() - a);
            return QSize(a + nw, int(std::ceil(double(nw) / w * h)));
        }
        if (w > h) {
            const int nh = std::min(h, bound.height() - a);
            return QSize(int(std::ceil(double(nh) / h * w)), a + nh);
        }
        return picture.scaled(bound, Qt::KeepAspectRatio);
    }
    case 2:
        return picture;
    default:
        return picture.scaled(bound, Qt::KeepAspectRatio);
    }
}

void PicWorkerSvg::loadSvg(PicLoadResult& result)
{
    ReadOnlyIODevice device;
    if (!device.openFile(m_path) || device.size() > kMaxSvgBytes) {
        GLIM_ERROR(lcImgWorker);
        // A pipe, a device or a socket under a drawing's name: no viewer reads one, so this is the reason to show.
        result.reason = nonRegularFileReason(m_path);
        if (!result.reason.isEmpty()) {
            GLIM_ERROR(lcImgWorker) << result.reason;
            result.refusedForSize = true;
        }
        return;
    }
    // The helper reads the file itself, and only while it is the one opened here: its bytes never come here.
    const SvgFile file = svgFileOf(device.file());
    device.close();
    const QString folder = QFileInfo(m_path).absolutePath();
    // Checked, parsed and rendered once in the helper, with the properties: what its bounds refuse or it can't
    // render goes to the property page with the reason.
    SvgRenderRequest request;
    request.fit = QSize(kFirstPictureSide, kFirstPictureSide);
    request.properties = true;
    const SvgRenderOutcome first = renderSvgInHelper(file, folder, request, m_cancel.get());
    switch (first.status) {
    case SvgRenderOutcome::Status::Rendered:
        break;
    case SvgRenderOutcome::Status::Refused:
    case SvgRenderOutcome::Status::Failed:
        GLIM_ERROR(lcImgWorker) << first.error;
        result.reason = first.error;
        result.refusedForSize = true;
        return;
    case SvgRenderOutcome::Status::Unparsed:
        // Its parse errors stay with the file's state.
        GLIM_ERROR(lcImgWorker) << first.error;
        return;
    case SvgRenderOutcome::Status::Cancelled:
        return;
    }
    const QSizeF drawing(std::round(first.size.width()), std::round(first.size.height()));
    QSize picture = drawing.toSize();
    if (picture.isEmpty())
        picture = QSize(512, 512);
    result.imageSize = picture;
    result.viewerSize = viewerSizeFor(picture, m_config);
    result.meta = first.properties;
    result.source = QVariantMap{
        {"file", QVariant::fromValue(file)}, {"path", m_path}, {"size", first.size}, {"picture", first.image}};
    result.ok = true;
}
