/*
 * Limits the shell-thumbnail fetches of the process, runs them and computes where their images are
 * painted. tryAcquireSlot raises a shared counter and each ThumbSlot lowers it once, by release or
 * by its destructor, whichever comes first. fetchShellThumbnail doesn't look at the counter, so
 * the limit holds only for callers that take a slot first.
 */
#include "viewers/syshandler/syshandlerthumb.h"

#include "platform/thumbnails.h"

#include <QDir>

namespace syshandler_thumb {

namespace {
std::atomic<int> g_inFlight{0};
// The fetch's own bound: a thumbnailer that hangs is killed, so no worker thread outlives it by much.
constexpr int kFetchBoundMs = 5000;
} // namespace

ThumbSlot::~ThumbSlot()
{
    release();
}

void ThumbSlot::release()
{
    // exchange lets just the first caller see false, so an early release followed by the
    // destructor lowers the counter once.
    if (!m_released.exchange(true, std::memory_order_acq_rel))
        g_inFlight.fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<ThumbSlot> tryAcquireSlot()
{
    int current = g_inFlight.load(std::memory_order_relaxed);
    while (current < kMaxInFlight) {
        // A failed exchange reloads current, so the loop tests the limit again with the fresh
        // value; a spurious failure only costs another round.
        if (g_inFlight.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            return std::make_shared<ThumbSlot>();
    }
    return {};
}

int slotsInFlight()
{
    return g_inFlight.load(std::memory_order_relaxed);
}

QImage fetchShellThumbnail(const QString& path, std::atomic_bool* cancel, int edge)
{
    if (cancel && cancel->load())
        return {};
    glim::platform::ThumbnailLimits limits;
    limits.timeoutMs = kFetchBoundMs;
    QImage image = glim::platform::fetchThumbnail(QDir::toNativeSeparators(path), qMax(1, edge), cancel, limits);
    if (image.isNull())
        return {};
    // Alpha 0 in every pixel would paint as nothing at all, so the image is made opaque.
    if (image.depth() == 32 && image.hasAlphaChannel() && isAlphaAllZero(image))
        return image.convertToFormat(QImage::Format_RGB32);
    return image;
}

bool isAlphaAllZero(const QImage& image)
{
    if (image.depth() != 32)
        return false;
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

QRect fitRectCentered(const QSize& image, const QRect& area)
{
    if (image.isEmpty() || area.isEmpty())
        return {};
    // An image of 1024 × 512 in an area of 500 × 500 becomes 500 × 250, placed 125 below the top.
    QSize s = image;
    if (area.width() < s.width() || area.height() < s.height())
        s = s.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                 s.height());
}

QSize paddedSize(const QSize& image, int margin, const QSize& minimum)
{
    // An image of 100 × 100 with margin 6 gives 112 × 112; a minimum of 200 × 50 makes that 200 ×
    // 112.
    return QSize(image.width() + 2 * margin, image.height() + 2 * margin).expandedTo(minimum);
}

} // namespace syshandler_thumb
