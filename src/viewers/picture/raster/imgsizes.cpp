/*
 * Works out picture and viewer sizes by arithmetic alone, keeping no state between calls. The
 * shorter-side pair works in sequence: the first call picks the side to fit and reserves an
 * allowance, and its kind and allowance then go to the second, which adds the room back around the
 * picture. The other functions stand alone and cap a size by a bound or by bytes.
 */
#include "viewers/picture/raster/imgsizes.h"

#include "viewers/picture/picturelog.h"

#include <algorithm>
#include <cmath>

QSize ImgSizes::fitWithin(const QSize& size, const QSize& bound)
{
    // A size that already fits is never enlarged; 4000x2000 within 1000x1000 becomes 1000x500.
    if (bound.height() >= size.height() && bound.width() >= size.width())
        return size;
    return size.scaled(bound, Qt::KeepAspectRatio);
}

ImgSizes::ShorterSide ImgSizes::calcShorterSideSize(const QSize& stored, const QSize& viewer, double ratio)
{
    ShorterSide s;
    // Ratios below 1 count as 1, so the allowance is at least 16; 1.5 gives 24.
    s.allowance = int(std::ceil(16 * std::max(ratio, 1.0)));
    IMG_LOG(lcImgReader, "[reader]") << "r" << ratio << "w" << s.allowance;
    const int w0 = stored.width();
    const int h0 = stored.height();
    if (w0 < h0) {
        s.kind = FitWidth;
        // Stored 1000x3000 in a viewer 516 wide with allowance 16 gives 500x1500; the height may
        // run past the viewer.
        const int w = std::min(w0, viewer.width() - s.allowance);
        s.ret_sz = QSize(w, int(std::ceil(double(w) / w0 * h0)));
    } else if (w0 == h0) {
        s.kind = FitBoth;
        s.ret_sz = (w0 < viewer.width() && h0 < viewer.height()) ? stored : stored.scaled(viewer, Qt::KeepAspectRatio);
    } else {
        s.kind = FitHeight;
        const int h = std::min(h0, viewer.height() - s.allowance);
        s.ret_sz = QSize(int(std::ceil(double(h) / h0 * w0)), h);
    }
    return s;
}

QSize ImgSizes::viewerSizeForShorterSide(FitKind kind, int allowance, bool scaled, const QSize& stored,
                                         const QSize& picture, const QSize& viewer)
{
    QSize v = picture;
    if (scaled) {
        if (kind == FitWidth)
            v.rwidth() += allowance;
        else if (kind == FitHeight)
            v.rheight() += allowance;
    } else if (kind == FitHeight && viewer.width() < stored.width()) {
        // Unscaled, the allowance is added only when the stored long side overflows the viewer.
        // FitBoth never gets any.
        v.rheight() += allowance;
    } else if (kind == FitWidth && viewer.height() < stored.height()) {
        v.rwidth() += allowance;
    }
    return v;
}

QSize ImgSizes::fullStyleSize(const QSize& stored, qint64 fileSize, qint64 maxFileSize, bool* downscaled)
{
    *downscaled = false;
    if (fileSize <= maxFileSize)
        return stored;
    IMG_LOG(lcImgReader, "[reader]") << "img too0000ooOO large, file size:" << fileSize
                                     << "max file size:" << maxFileSize;
    const double bytes = double(stored.width()) * double(stored.height()) * 4.0;
    double factor = 1.0;
    if (bytes > double(maxFileSize)) {
        // The root is taken because the factor applies to both sides: 10000x5000 needs 200,000,000
        // bytes, so a limit of 50,000,000 gives 0.5.
        factor = std::clamp(std::sqrt(double(maxFileSize) / bytes), 0.01, 1.0);
        IMG_LOG(lcImgReader, "[reader]") << "Applying downscale factor:" << factor;
    }
    if (factor < 1.0) {
        const QSize ns(std::max(1, int(std::lround(stored.width() * factor))),
                       std::max(1, int(std::lround(stored.height() * factor))));
        // A factor just under 1 can round back to the stored size, which then doesn't count as
        // downscaled.
        if (ns != stored) {
            IMG_LOG(lcImgReader, "[reader]") << "scaled size" << ns << "from" << stored;
            *downscaled = true;
            return ns;
        }
    }
    IMG_LOG(lcImgReader, "[reader]") << "no need to scale, size is same as original" << stored << factor;
    return stored;
}

QSize ImgSizes::budgetSize(const QSize& stored, qint64 maxBytes)
{
    // A zero or negative budget still asks for one pixel.
    return glim_image::reducedToPixels(
        stored, std::max<qint64>(1, std::min<qint64>(maxBytes, glim_image::kMaxDecodeBytes) / 4));
}
