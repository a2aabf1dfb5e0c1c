/*
 * Turns an ICNS container into a list of pictures and marks the largest as current. readIcnsData()
 * walks the elements twice: first to gather the masks, since a mask may follow the colours it
 * belongs to, then to decode. Depending on its row in the type table, an element goes through
 * QImageReader or through the run-length unpacker and decodeIcnsRgbElement(). Each picture kept is
 * charged against one shared budget, and an element that can't be used is skipped without ending
 * the walk.
 */
#include "viewers/picture/icnsreader.h"

#include "viewers/picture/picturelog.h"
#include "viewers/picture/rasterformat.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QtEndian>

namespace {

constexpr qint64 kMaxIcnsBytes = 256ll * 1024 * 1024;

// Leaves the first character open, so s8mk, l8mk, h8mk and t8mk all match.
bool isMaskType(const QByteArray& type)
{
    return type.size() == 4 && type[1] == '8' && type[2] == 'm' && type[3] == 'k';
}

// Calls fn(type, payload) for every element until the walk meets a bad length.
template <typename Fn> void walkElements(const QByteArray& data, Fn fn)
{
    // Skips the magic and the length in the file header; that length is not consulted, the size of
    // the data decides.
    qint64 offset = 8;
    const qint64 size = data.size();
    while (offset + 8 <= size) {
        const QByteArray type = data.mid(offset, 4);
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData()) + offset + 4);
        // The length includes the element's own 8-byte header: 1032 means 1024 bytes of payload.
        // Anything below 8 could not hold that header, and 0 would keep the walk on the spot.
        if (length < 8 || qint64(length) > size - offset)
            break;
        // The payload points into data without copying, so a callback that keeps it beyond the
        // life of data must make a deep copy.
        fn(type, QByteArray::fromRawData(data.constData() + offset + 8, length - 8));
        offset += length;
    }
}

} // namespace

namespace glim_image {

const QList<IcnsElementType>& icnsElementTypes()
{
    using K = IcnsElementType;
    // For ColorPlanes the size decides how many bytes are unpacked; for ImageStream it is only
    // nominal, as the stream has its own. NotDecoded rows are passed over just like unknown types.
    static const QList<IcnsElementType> table = {
        {"icp4", 16, 16, K::ImageStream},     {"icp5", 32, 32, K::ImageStream},   {"icp6", 64, 64, K::ImageStream},
        {"ic07", 128, 128, K::ImageStream},   {"ic08", 256, 256, K::ImageStream}, {"ic09", 512, 512, K::ImageStream},
        {"ic10", 1024, 1024, K::ImageStream}, {"ic11", 32, 32, K::ImageStream},   {"ic12", 64, 64, K::ImageStream},
        {"ic13", 256, 256, K::ImageStream},   {"ic14", 512, 512, K::ImageStream}, {"is32", 16, 16, K::ColorPlanes},
        {"il32", 32, 32, K::ColorPlanes},     {"ih32", 48, 48, K::ColorPlanes},   {"it32", 128, 128, K::ColorPlanes},
        {"ics8", 16, 16, K::NotDecoded},      {"icl8", 32, 32, K::NotDecoded},    {"ich8", 48, 48, K::NotDecoded},
        {"icm8", 16, 12, K::NotDecoded},      {"icp8", 0, 0, K::NotDecoded},      {"ics4", 16, 16, K::NotDecoded},
        {"icl4", 32, 32, K::NotDecoded},      {"ich4", 48, 48, K::NotDecoded},    {"icm4", 16, 12, K::NotDecoded},
        {"ics#", 16, 16, K::NotDecoded},      {"ICN#", 32, 32, K::NotDecoded},    {"ich#", 48, 48, K::NotDecoded},
        {"icm#", 16, 12, K::NotDecoded},      {"ic4#", 0, 0, K::NotDecoded},      {"ic8#", 0, 0, K::NotDecoded},
        {"ic05", 0, 0, K::NotDecoded},        {"ic06", 0, 0, K::NotDecoded},      {"ic04", 16, 16, K::NotDecoded},
    };
    return table;
}

// Unpacks one colour plane starting at pos and succeeds only if it yields exactly the expected
// number of bytes. For a 16x16 plane, the bytes 81 AA 81 AA give two runs of 128, which is 256
// bytes with 4 consumed.
bool unpackIcnsChannel(const QByteArray& data, qsizetype pos, int expected, QByteArray& out, qsizetype& consumed)
{
    out.clear();
    out.reserve(expected);
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + pos;
    const qsizetype n = qMax<qsizetype>(0, data.size() - pos);
    qsizetype i = 0;
    while (i < n && out.size() < expected) {
        const uchar b = p[i];
        // This value produces no output and is stepped over.
        if (b == 0x80) {
            i += 1;
        } else if (b > 0x80) {
            if (i + 1 >= n)
                break;
            // Runs are 2 to 128 bytes long: 0xFF gives 2 and 0x81 gives 128.
            const int run = 257 - b;
            // A run that crosses the end of the plane is refused, not clipped; the plane stays
            // short and the call fails.
            if (out.size() + run > expected)
                break;
            out.append(run, char(p[i + 1]));
            i += 2;
        } else {
            // Literal stretches are 1 to 128 bytes long: 0x00 copies 1 and 0x7F copies 128.
            const int lit = b + 1;
            if (i + 1 + lit > n)
                break;
            if (out.size() + lit > expected)
                break;
            out.append(reinterpret_cast<const char*>(p + i + 1), lit);
            i += lit + 1;
        }
    }
    consumed = i;
    return out.size() == expected;
}

bool unpackIcnsChannels(const QByteArray& data, int pixelCount, QByteArray& r, QByteArray& g, QByteArray& b)
{
    QByteArray planes[3];
    qsizetype pos = 0;
    for (QByteArray& plane : planes) {
        qsizetype used = 0;
        if (!unpackIcnsChannel(data, pos, pixelCount, plane, used))
            return false;
        // The planes lie back to back with no stored offsets, so each starts where the previous
        // one stopped.
        pos += used;
    }
    // Bytes left over mean this was not packed data; the caller then tries it as raw planes. The
    // outputs are assigned only after this test, so a failure leaves them untouched.
    if (pos != data.size())
        return false;
    r = planes[0];
    g = planes[1];
    b = planes[2];
    return true;
}

// Builds a picture from three separate colour planes and an optional 8-bit mask, with skipPrefix
// dropping the four bytes that precede the planes in it32.
QImage decodeIcnsRgbElement(const QByteArray& payload, int width, int height, bool skipPrefix, const QByteArray& mask)
{
    if (width <= 0 || height <= 0)
        return {};
    const QByteArray colour = skipPrefix ? (payload.size() >= 4 ? payload.mid(4) : QByteArray()) : payload;
    const int n = width * height;
    QByteArray r, g, b;
    if (!unpackIcnsChannels(colour, n, r, g, b)) {
        // Uncompressed planes are recognised by exact size alone: 768 bytes for 16x16.
        if (colour.size() != 3 * qsizetype(n))
            return {};
        r = colour.mid(0, n);
        g = colour.mid(n, n);
        b = colour.mid(2 * n, n);
    }
    QImage img(width, height, QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    // A mask that is too short is ignored as a whole and the picture becomes opaque; of a longer
    // one the first n bytes count.
    const bool hasMask = mask.size() >= n;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int p = x + width * y;
            line[x] = qRgba(uchar(r[p]), uchar(g[p]), uchar(b[p]), hasMask ? uchar(mask[p]) : 255);
        }
    }
    return img;
}

// The largest area wins, then the greater bit depth; on a full tie the earlier item stays. An
// empty list also gives 0, so callers must check for that before using the index.
int chooseCurrentIcnsImage(const QList<PictureImageItem>& items)
{
    int best = 0;
    qint64 bestArea = 0;
    int bestDepth = 0;
    for (int i = 0; i < items.size(); ++i) {
        const qint64 area = qint64(items[i].image.width()) * items[i].image.height();
        if (area > bestArea || (area == bestArea && items[i].bitDepth > bestDepth)) {
            best = i;
            bestArea = area;
            bestDepth = items[i].bitDepth;
        }
    }
    return best;
}

bool readIcnsData(PictureImageList& out, const QByteArray& data, const QString& path, qint64 pixelBudget)
{
    // Emptied first, so that a failure never leaves pictures of an earlier read behind.
    out = PictureImageList();
    if (data.size() < 8 || !data.startsWith("icns"))
        return false;
    ensureImageAllocationLimit();

    QHash<QByteArray, QByteArray> masks;
    walkElements(data, [&](const QByteArray& type, const QByteArray& payload) {
        // If a mask type occurs twice, the later one replaces the earlier.
        if (isMaskType(type))
            masks.insert(type, QByteArray(payload.constData(), payload.size()));
    });

    const QList<IcnsElementType>& table = icnsElementTypes();
    walkElements(data, [&](const QByteArray& type, const QByteArray& payload) {
        const IcnsElementType* row = nullptr;
        for (const IcnsElementType& t : table) {
            if (type == QByteArrayView(t.code, 4)) {
                row = &t;
                break;
            }
        }
        if (!row || row->kind == IcnsElementType::NotDecoded || out.images.size() >= kMaxContainerPictures)
            return;
        QImage img;
        if (row->kind == IcnsElementType::ImageStream) {
            QByteArray copy(payload.constData(), payload.size());
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            const QByteArray format = rasterFormatOf(&buffer);
            if (format.isEmpty())
                return;
            QImageReader reader(&buffer, format);
            // Holds the reader to the format already determined, instead of letting it try others.
            reader.setAutoDetectImageFormat(false);
            const QSize claimed = reader.size();
            // The size comes from the picture's header, so an oversized one is turned away before
            // memory is spent on its pixels.
            if (!claimed.isValid() || exceedsDecodeBudget(claimed.width(), claimed.height(), reader.imageFormat()) ||
                containerCost(claimed, reader.imageFormat()) > pixelBudget)
                return;
            img = reader.read();
        } else {
            if (qint64(row->width) * row->height > pixelBudget)
                return;
            // The second letter links colours to their mask: is32 looks up s8mk and it32 looks up
            // t8mk. A missing mask gives an empty array and thus an opaque picture.
            const QByteArray mtype = QByteArray(1, type[1]) + "8mk";
            img = decodeIcnsRgbElement(payload, row->width, row->height, type == "it32", masks.value(mtype));
        }
        if (img.isNull())
            return;
        // Many elements may hold the same big picture: the total is bounded, not only each one.
        const qint64 pixels = containerCost(img.size(), img.format());
        // Checked again with the decoded size and format, which may cost more than the header
        // suggested. Only this element is dropped; a smaller one later may still fit.
        if (pixels > pixelBudget) {
            GLIM_ERROR(lcImgReader) << "icon pictures over their total bound; element left out" << type;
            return;
        }
        // The parameter is captured by reference, so it holds what remains for the rest of the
        // walk.
        pixelBudget -= pixels;
        PictureImageItem item;
        item.image = img;
        const QSize nominal(row->width, row->height);
        // Recorded only when the two disagree, for example an ic07 element, nominally 128x128,
        // that holds a 256x256 picture.
        if (nominal.width() > 0 && nominal.height() > 0 && nominal != img.size())
            item.declaredSize = nominal;
        item.bitDepth = 32;
        item.colorCount = 0;
        // Taken before the append, so it equals the position in the list, without gaps for skipped
        // elements.
        item.index = out.images.size();
        item.sourcePath = path;
        item.label = QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
        out.images.append(item);
    });
    if (out.images.isEmpty()) {
        out = PictureImageList();
        return false;
    }
    QStringList sizes;
    for (const PictureImageItem& item : std::as_const(out.images)) {
        const QSize s = item.displaySize();
        sizes << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    out.meta.insert(QStringLiteral("image_count"), QString::number(out.images.size()));
    out.meta.insert(QStringLiteral("embedded_sizes"), sizes.join(QStringLiteral(", ")));
    out.meta.insert(QStringLiteral("format"), QStringLiteral("ICNS"));
    // Relies on the list being non-empty, which the early return above ensures; the index is used
    // directly on the next line.
    out.currentIndex = chooseCurrentIcnsImage(out.images);
    out.images[out.currentIndex].isCurrent = true;
    return true;
}

bool readIcnsImages(PictureImageList& out, const QString& path)
{
    out = PictureImageList();
    QFile file(path);
    // The size is tested before readAll() brings the whole file into memory; exactly 256 MiB is
    // still accepted.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIcnsBytes)
        return false;
    return readIcnsData(out, file.readAll(), path);
}

} // namespace glim_image
