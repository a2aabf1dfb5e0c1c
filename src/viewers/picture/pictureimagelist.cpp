/*
 * Reads an icon container into a list of decoded pictures and marks one of them as current.
 * loadPictureImageList sends files with the icns suffix to readIcnsImages and the rest to
 * readIcoImages, which loads the bytes and passes them to readIcoData. There the directory is
 * parsed, each entry's claimed size is checked against the limits, and the entries that pass are
 * decoded until a shared pixel budget runs out. chooseCurrentIcoImage then picks the picture to
 * show first.
 */
#include "viewers/picture/pictureimagelist.h"

#include "viewers/picture/icnsreader.h"
#include "viewers/picture/picturelog.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <climits>
#include <cstring>

namespace {

// Icon containers are small; a bigger file is not read into memory.
constexpr qint64 kMaxContainerBytes = 256ll * 1024 * 1024;

QString sizeText(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Whether an entry's data is a PNG of 16 bits a channel, which the icon reader holds at 8 bytes a pixel.
bool icoEntryIsDeepPng(const QByteArray& data, int entry)
{
    // The directory is a 6-byte header followed by 16 bytes an entry, with the data's offset in an
    // entry's last four bytes. Entry 2 starts at 6 + 32 = 38 and its offset is at 50.
    const qint64 at = 6 + 16ll * entry;
    if (entry < 0 || at + 16 > data.size())
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 offset = qFromLittleEndian<quint32>(p + at + 12);
    // A PNG's bit depth is its byte 24, after the signature, the chunk's length and name, and the
    // two sides, so 25 bytes must be there.
    if (offset + 25 > data.size())
        return false;
    return memcmp(p + offset, "\x89PNG\r\n\x1a\n", 8) == 0 && p[offset + 24] == 16;
}

} // namespace

QSize PictureImageItem::displaySize() const
{
    if (declaredSize.isValid() && !declaredSize.isEmpty())
        return declaredSize;
    return image.size();
}

namespace glim_image {

PictureImageList loadPictureImageList(const QString& path)
{
    PictureImageList list;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool ok = suffix == QLatin1String("icns") ? readIcnsImages(list, path) : readIcoImages(list, path);
    return ok ? list : PictureImageList();
}

// The largest area wins, the bit depth settles equal areas, and the earlier entry stays on a full
// tie. 48x48 at 8 bits beats 32x32 at 32 bits, as 2304 is more than 1024. An empty list also gives
// 0, so the index needs a range check.
int chooseCurrentIcoImage(const QList<PictureImageItem>& items)
{
    int best = 0;
    qint64 bestArea = 0;
    int bestDepth = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QSize s = items[i].displaySize();
        const qint64 area = qint64(s.width()) * s.height();
        if (area > bestArea || (area == bestArea && items[i].bitDepth > bestDepth)) {
            best = i;
            bestArea = area;
            bestDepth = items[i].bitDepth;
        }
    }
    return best;
}

bool readIcoImages(PictureImageList& out, const QString& path)
{
    out = PictureImageList();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxContainerBytes)
        return false;
    return readIcoData(out, file.readAll(), path);
}

QSize icoEntryDataSize(const QByteArray& data, int entry)
{
    const qint64 at = 6 + 16ll * entry;
    if (entry < 0 || at + 16 > data.size())
        return {};
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 offset = qFromLittleEndian<quint32>(p + at + 12);
    // 24 bytes cover what is read below from either kind of header; a PNG's height ends there.
    if (offset < 0 || offset + 24 > data.size())
        return {};
    const uchar* e = p + offset;
    static const uchar png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores its sides big-endian and unsigned; the clamp keeps a huge value from turning
    // negative as an int.
    if (memcmp(e, png, 8) == 0)
        return QSize(int(qMin<quint32>(qFromBigEndian<quint32>(e + 16), INT_MAX)),
                     int(qMin<quint32>(qFromBigEndian<quint32>(e + 20), INT_MAX)));
    // A bitmap header: its height counts the colour rows and the mask rows.
    const qint64 w = qAbs(qint64(qFromLittleEndian<qint32>(e + 4)));
    // Widened to 64 bits before qAbs, because the smallest 32-bit value has no positive
    // counterpart. A 32x32 icon stores a height of 64, which gives 32.
    const qint64 h = qAbs(qint64(qFromLittleEndian<qint32>(e + 8))) / 2;
    return QSize(int(qMin<qint64>(w, INT_MAX)), int(qMin<qint64>(h, INT_MAX)));
}

// Returns true only if at least one picture was decoded; otherwise the list comes back empty.
bool readIcoData(PictureImageList& out, const QByteArray& data, const QString& path, qint64 pixelBudget)
{
    out = PictureImageList();
    if (data.size() < 6)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(p);
    const quint16 type = qFromLittleEndian<quint16>(p + 2);
    const quint16 count = qFromLittleEndian<quint16>(p + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        return false;
    const bool cursor = type == 2;
    // A count beyond what the data can hold is cut down: a count of 10 in 54 bytes leaves (54 - 6)
    // / 16 = 3 entries.
    const int usable = int(qMin<qint64>(count, qMax<qint64>(0, (data.size() - 6) / 16)));
    if (usable == 0)
        return false;
    QList<IcoDirEntry> entries;
    entries.reserve(usable);
    for (int i = 0; i < usable; ++i) {
        const uchar* e = p + 6 + 16 * i;
        IcoDirEntry d;
        d.width = e[0];
        d.height = e[1];
        d.colorCount = e[2];
        d.bitCount = qFromLittleEndian<quint16>(e + 6);
        entries.append(d);
    }

    // Decode from the bytes already read, so the directory and the pictures come from one snapshot of the file.
    ensureImageAllocationLimit();
    QBuffer buffer;
    // QBuffer takes new data only while it is closed, so this comes before open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Only the icon plug-in: whatever the bytes look like, they never reach another decoder.
    QImageReader reader(&buffer, cursor ? QByteArray("cur") : QByteArray("ico"));
    reader.setAutoDetectImageFormat(false);
    const int r = reader.imageCount();
    // A count below 1 means the plug-in cannot tell; the directory's count is used then and the
    // pictures are read in sequence without jumping. Either way the loop stays within entries.
    const int tries = qMin(kMaxContainerPictures, r < 1 ? usable : qMin(r, usable));
    for (int i = 0; i < tries; ++i) {
        if (r >= 1 && !reader.jumpToImage(i))
            continue;
        // A picture header may claim any size; the icon reader allocates it without Qt's limit. The directory's
        // size says nothing about the data it points at: the data's own header counts.
        QSize claimed = reader.size();
        const QSize own = icoEntryDataSize(data, i);
        // Takes the larger value of each side, so neither claim can hide the other: 16x16 and
        // 256x256 count as 256x256.
        if (own.isValid())
            claimed = claimed.expandedTo(own);
        const QImage::Format native = icoEntryIsDeepPng(data, i) ? QImage::Format_RGBA64 : QImage::Format_Invalid;
        if (!claimed.isValid() || exceedsDecodeBudget(claimed.width(), claimed.height(), native))
            continue;
        const qint64 claimedPixels = containerCost(claimed, native);
        // Tested on the claim before decoding and again below on the decoded picture, whose size
        // or format may differ. Running over ends the loop, so later and smaller entries are not
        // tried, but the pictures already read are kept.
        if (claimedPixels > pixelBudget) {
            GLIM_ERROR(lcImgReader) << "icon pictures over their total bound; stop at entry" << i;
            break;
        }
        const QImage img = reader.read();
        if (img.isNull())
            continue;
        const qint64 pixels = containerCost(img.size(), img.format());
        if (pixels > pixelBudget) {
            GLIM_ERROR(lcImgReader) << "icon pictures over their total bound; stop at entry" << i;
            break;
        }
        pixelBudget -= pixels;
        const IcoDirEntry& d = entries[i];
        PictureImageItem item;
        item.image = img;
        // One byte cannot hold 256, so the format writes it as 0.
        item.declaredSize = QSize(d.width == 0 ? 256 : d.width, d.height == 0 ? 256 : d.height);
        // In a cursor file these two bytes hold a hotspot coordinate and not a bit depth, so the
        // label leaves the depth out.
        item.bitDepth = cursor ? 0 : d.bitCount;
        item.colorCount = d.colorCount;
        // The place in the directory, which differs from the place in out.images once an entry has
        // been skipped.
        item.index = i;
        item.sourcePath = path;
        const QSize ds = item.displaySize();
        item.label = item.bitDepth >= 1
                         ? QStringLiteral("%1x%2 %3-bit").arg(ds.width()).arg(ds.height()).arg(item.bitDepth)
                         : QStringLiteral("%1x%2").arg(ds.width()).arg(ds.height());
        out.images.append(item);
    }
    if (out.images.isEmpty()) {
        out = PictureImageList();
        return false;
    }
    QStringList sizes;
    for (const PictureImageItem& item : std::as_const(out.images))
        sizes << sizeText(item.displaySize());
    out.meta.insert(QStringLiteral("image_count"), QString::number(out.images.size()));
    out.meta.insert(QStringLiteral("embedded_sizes"), sizes.join(QStringLiteral(", ")));
    out.meta.insert(QStringLiteral("format"), cursor ? QStringLiteral("CUR") : QStringLiteral("ICO"));
    // A position in out.images, chosen among the decoded pictures only.
    out.currentIndex = chooseCurrentIcoImage(out.images);
    if (out.currentIndex >= 0 && out.currentIndex < out.images.size())
        out.images[out.currentIndex].isCurrent = true;
    return true;
}

} // namespace glim_image
