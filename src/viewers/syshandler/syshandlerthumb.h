#pragma once
// The shell-thumbnail routines shared by the shell viewer, the folder gallery and the preview pane: at most four
// fetches in flight in the whole process, the fetch itself, and the centred fit with which thumbnails are painted.
// Safe to call from any thread.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace syshandler_thumb {

inline constexpr int kMaxInFlight = 4;

// One taken fetch slot; given back by the first release() or when the last handle goes.
class ThumbSlot {
public:
    ThumbSlot() = default;
    ~ThumbSlot();
    ThumbSlot(const ThumbSlot&) = delete;
    ThumbSlot& operator=(const ThumbSlot&) = delete;
    void release();

private:
    std::atomic_bool m_released{false};
};

// A new slot, or an empty handle while four fetches are in flight.
std::shared_ptr<ThumbSlot> tryAcquireSlot();
// Slots taken and not given back (tests and logs).
int slotsInFlight();

// The file's thumbnail at edge × edge (at least 1 × 1), null on failure or cancellation. Blocks, but never for longer
// than the fetch's own bound, and gives up soon after *cancel is set.
QImage fetchShellThumbnail(const QString& path, std::atomic_bool* cancel, int edge);

// False unless the image is 32 bits deep; true when every pixel's alpha byte is 0.
bool isAlphaAllZero(const QImage& image);
// The rectangle to draw an image of that size into the area: centred, scaled down keeping its aspect, never up.
QRect fitRectCentered(const QSize& image, const QRect& area);
// The image size plus the margin on each side, at least the minimum in each axis.
QSize paddedSize(const QSize& image, int margin, const QSize& minimum);

} // namespace syshandler_thumb
