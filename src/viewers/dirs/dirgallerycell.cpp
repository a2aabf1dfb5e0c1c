/*
 * Produces one image for a path by trying sources in order: a shell thumbnail, a decode through
 * the registered preview decoders, then the icon of the file type. loadCellImage() runs that chain
 * and checks the shared cancel flag between the steps, so an abandoned cell stops early. A null
 * image means that a source had nothing and the next one is tried. The function that workers run
 * is held in a guarded slot and can be replaced.
 */
#include "viewers/dirs/dirgallerycell.h"

#include "platform/shell.h"
#include "utilities/guarded.h"
#include "viewers/dirs/decoders/dirpreviewdecoders.h"
#include "viewers/picture/picturesuffixes.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr int kShellEdge = 256;
constexpr qint64 kMaxPsdFileSize = 31457280;
constexpr quint64 kMaxPsdPixels = 16000000;
constexpr int kReadLimit = 157286400;

// A function-local static is built on first use, and C++ makes that initialisation thread-safe.
Guarded<CellImageLoader>& loaderSlot()
{
    static Guarded<CellImageLoader> loader;
    return loader;
}

// A null flag counts as not cancelled, so callers without one can pass an empty pointer.
bool isSet(const CellCancelFlag& cancel)
{
    return cancel && cancel->load();
}

// Suffixes whose pictures the shell thumbnailers commonly leave out, decoded here instead.
bool isDecodedHere(const QString& suffix)
{
    return glim_image::isSvgSuffix(suffix) || glim_image::isMultiImageSuffix(suffix) ||
           glim_image::isAnimatedSuffix(suffix);
}

// The picture family's quick preview fitted into size × size, bounded by the file size: a drawing is rendered in
// its helper, never here, and killed once the cell is no longer wanted.
QImage quickDecode(const QString& path, int size, const CellCancelFlag& cancel)
{
    const glim_dirs::PreviewDecoders* decoders = glim_dirs::previewDecoders();
    if (!decoders)
        return {};
    // The decoder takes its flag by reference, so a call without a flag needs an object that
    // outlives it; this one stays false.
    static const std::atomic_bool wanted{false};
    return decoders->picture(path, QSize(size, size), kReadLimit, {}, cancel ? *cancel : wanted);
}

} // namespace

void setCellImageLoader(CellImageLoader loader)
{
    loaderSlot().with([&loader](CellImageLoader& slot) { slot = std::move(loader); });
}

// Returns the function by value, so the caller runs it after the slot has been left, and a later
// setCellImageLoader() doesn't affect a copy already taken.
CellImageLoader cellImageLoader()
{
    return loaderSlot().with([](const CellImageLoader& slot) { return slot ? slot : CellImageLoader(&loadCellImage); });
}

QImage fetchCellShellThumbnail(const QString& path, const CellCancelFlag& cancel)
{
    std::shared_ptr<syshandler_thumb::ThumbSlot> slot = syshandler_thumb::tryAcquireSlot();
    // No free slot gives a null image, and loadCellImage() then goes on to its next source.
    if (!slot)
        return {};
    QImage img = syshandler_thumb::fetchShellThumbnail(path, cancel.get(), kShellEdge);
    // Given back when the call returns, whatever it took.
    slot->release();
    return img;
}

// Reads just the fixed 26-byte header, so a file is turned down before the decoder gets it. A file
// that can't be opened or is shorter than the header is refused.
bool isPsdHeaderUsable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxPsdFileSize)
        return false;
    const QByteArray head = file.peek(26);
    if (head.size() < 26)
        return false;
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    // The four bytes spell 8BPS, the signature that opens both PSD and PSB files.
    if (qFromBigEndian<quint32>(d) != 0x38425053u)
        return false;
    // Version 1 is PSD and version 2 is PSB, the large-document form.
    const quint16 version = qFromBigEndian<quint16>(d + 4);
    if (version != 1 && version != 2)
        return false;
    // The header stores big-endian numbers, height before width.
    const quint32 height = qFromBigEndian<quint32>(d + 14);
    const quint32 width = qFromBigEndian<quint32>(d + 18);
    if (height == 0 || width == 0)
        return false;
    // Widened before multiplying, since two 32-bit sides can overflow 32 bits. 4000 × 4000 is
    // exactly the limit of 16,000,000 and passes; 4001 × 4000 doesn't.
    return quint64(width) * quint64(height) <= kMaxPsdPixels;
}

QRect opaqueBounds(const QImage& argb)
{
    // The bounds start inverted, so the first visible pixel sets all four sides, and right stays
    // -1 when there is none. An alpha of 10 or less counts as empty, which ignores faint shadow
    // edges.
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 10) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    // QRect's two-point form includes both corners: left 10 and right 73 give a width of 64.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage loadFileTypeIcon(const QString& path)
{
    // Any thread may ask: the platform reads the icon theme on the interface thread.
    QImage large = glim::platform::mimeIconImage(path, 256);
    // Just canvases of at least 128 × 128 are checked for a small drawing; a smaller image is kept
    // as it came.
    if (!large.isNull() && large.width() >= 128 && large.height() >= 128) {
        const QImage argb =
            (large.format() == QImage::Format_ARGB32 || large.format() == QImage::Format_ARGB32_Premultiplied)
                ? large
                : large.convertToFormat(QImage::Format_ARGB32);
        // A small icon in the middle of a large canvas: the 48-pixel one looks better.
        const QRect drawn = opaqueBounds(argb);
        // Both sides must be at most 64 for the large icon to be dropped, so a drawing of 200 × 40
        // keeps it.
        if (drawn.isEmpty() || (drawn.width() <= 64 && drawn.height() <= 64))
            large = QImage();
    }
    if (large.isNull()) {
        const QImage small = glim::platform::mimeIconImage(path, 48);
        if (!small.isNull())
            large = small;
    }
    return large;
}

QImage loadCellImage(const QString& path, bool allowThumbnail, int size, const CellCancelFlag& cancel)
{
    if (isSet(cancel) || size < 1 || path.isEmpty())
        return {};
    QImage picture;
    if (allowThumbnail) {
        picture = fetchCellShellThumbnail(path, cancel);
        // The decode is tried only after the shell gave nothing. PSD and PSB must also pass the
        // header check, while the suffixes of isDecodedHere() go straight to the decoder.
        if (picture.isNull() && !isSet(cancel)) {
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (isDecodedHere(suffix) || ((suffix == u"psd" || suffix == u"psb") && isPsdHeaderUsable(path)))
                picture = quickDecode(path, size, cancel);
        }
    }
    // With thumbnails not allowed this is the only source, so the file's content is not decoded
    // for the cell.
    if (picture.isNull() && !isSet(cancel))
        picture = loadFileTypeIcon(path);
    // Reduces but never enlarges: with size 48, a 256 × 128 picture becomes 48 × 24 and a 32 × 32
    // icon stays as it is.
    if (!picture.isNull() && (picture.width() > size || picture.height() > size))
        picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}
