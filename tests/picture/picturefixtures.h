#pragma once
// Pictures the picture tests make: GIF through giflib, animated PNG assembled from Qt's PNG chunks, animated WebP
// through libwebp's encoder, ICO and ICNS containers, and files written into a private folder.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QtEndian>

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace picfix {

inline QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

inline QByteArray encode(const QImage& img, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format, quality);
    return out;
}

// ---- GIF ----

struct GifFrameSpec {
    QRect rect;
    QList<quint8> pixels; // palette indexes, rect width x height (one value fills the whole rect)
    int delayCs = 10;
    int disposal = 0;
    int transparent = -1;
    bool localPalette = false;
    QList<QRgb> palette; // local palette when localPalette
};

inline int gifWrite(GifFileType* gif, const GifByteType* data, int len)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
    return len;
}

// Global palette: 0 black, 1 red, 2 green, 3 blue; loops < 0 writes no loop extension.
inline QByteArray makeGif(int width, int height, const QList<GifFrameSpec>& frames, int loops)
{
    QByteArray out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &err);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (loops >= 0) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        const unsigned char block[3] = {1, uchar(loops & 0xff), uchar(loops >> 8)};
        EGifPutExtensionBlock(gif, 3, block);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifFrameSpec& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delayCs;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        ColorMapObject* local = nullptr;
        if (f.localPalette) {
            QList<GifColorType> c;
            for (QRgb rgb : f.palette)
                c.append({GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))});
            while (c.size() < 4)
                c.append({0, 0, 0});
            local = GifMakeMapObject(int(c.size()), c.data());
        }
        EGifPutImageDesc(gif, f.rect.x(), f.rect.y(), f.rect.width(), f.rect.height(), false, local);
        QList<GifPixelType> line(f.rect.width());
        for (int y = 0; y < f.rect.height(); ++y) {
            for (int x = 0; x < f.rect.width(); ++x) {
                const int i = y * f.rect.width() + x;
                line[x] = f.pixels.size() == 1 ? f.pixels[0] : f.pixels.value(i);
            }
            EGifPutLine(gif, line.data(), f.rect.width());
        }
        if (local)
            GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// n full-canvas frames of palette colour (i % 3) + 1.
inline QByteArray makeSimpleGif(int width, int height, int n, int delayCs, int loops)
{
    QList<GifFrameSpec> frames;
    for (int i = 0; i < n; ++i) {
        GifFrameSpec f;
        f.rect = QRect(0, 0, width, height);
        f.pixels = {quint8(i % 3 + 1)};
        f.delayCs = delayCs;
        frames.append(f);
    }
    return makeGif(width, height, frames, loops);
}

// ---- APNG ----

inline QByteArray pngChunk(const char* type, const QByteArray& payload)
{
    QByteArray out;
    uchar len[4];
    qToBigEndian<quint32>(quint32(payload.size()), len);
    out.append(reinterpret_cast<const char*>(len), 4);
    out.append(type, 4);
    out.append(payload);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(payload.constData()), uInt(payload.size()));
    uchar c[4];
    qToBigEndian<quint32>(quint32(crc), c);
    out.append(reinterpret_cast<const char*>(c), 4);
    return out;
}

inline QByteArray be32(quint32 v)
{
    uchar b[4];
    qToBigEndian<quint32>(v, b);
    return QByteArray(reinterpret_cast<const char*>(b), 4);
}

inline QByteArray be16(quint16 v)
{
    uchar b[2];
    qToBigEndian<quint16>(v, b);
    return QByteArray(reinterpret_cast<const char*>(b), 2);
}

// The concatenated IDAT payloads of a PNG.
inline QByteArray idatOf(const QByteArray& png)
{
    QByteArray out;
    qsizetype off = 8;
    while (off + 12 <= png.size()) {
        const quint32 len = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(png.constData()) + off);
        if (png.mid(off + 4, 4) == "IDAT")
            out += png.mid(off + 8, len);
        off += 12 + len;
    }
    return out;
}

struct ApngFrameSpec {
    ApngFrameSpec(const QImage& img, QPoint p = {}, int num = 10, int den = 100, int d = 0, int b = 0)
        : image(img), pos(p), delayNum(num), delayDen(den), dispose(d), blend(b)
    {
    }
    QImage image; // ARGB32, the frame's own size
    QPoint pos;
    int delayNum = 10;
    int delayDen = 100;
    int dispose = 0;
    int blend = 0;
};

// Frames must all be ARGB32 so that one IHDR (colour type 6) fits every frame.
// opaque: colour type 2 (RGB) with RGB32 frames.
inline QByteArray makeApng(const QSize& canvas, const QList<ApngFrameSpec>& frames, quint32 plays, bool withActl = true,
                           bool opaque = false)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr = be32(canvas.width()) + be32(canvas.height());
    ihdr += char(8);
    ihdr += char(opaque ? 2 : 6);
    ihdr += QByteArray(3, '\0');
    out += pngChunk("IHDR", ihdr);
    if (withActl)
        out += pngChunk("acTL", be32(quint32(frames.size())) + be32(plays));
    quint32 seq = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const ApngFrameSpec& f = frames[i];
        const QImage img = f.image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        QByteArray fctl = be32(seq++) + be32(img.width()) + be32(img.height()) + be32(f.pos.x()) + be32(f.pos.y()) +
                          be16(quint16(f.delayNum)) + be16(quint16(f.delayDen));
        fctl += char(f.dispose);
        fctl += char(f.blend);
        if (withActl)
            out += pngChunk("fcTL", fctl);
        const QByteArray data = idatOf(encode(img, "png"));
        if (i == 0)
            out += pngChunk("IDAT", data);
        else if (withActl)
            out += pngChunk("fdAT", be32(seq++) + data);
    }
    out += pngChunk("IEND", QByteArray());
    return out;
}

inline QImage solid(const QSize& s, const QColor& c)
{
    QImage img(s, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// ---- WebP ----

// An animated WebP of n frames; colours cycle; durations in ms per frame (last value repeats).
inline QByteArray makeAnimatedWebp(int width, int height, int n, const QList<int>& durations, int loops,
                                   bool lossless = true, bool alpha = false)
{
    WebPAnimEncoderOptions eo;
    WebPAnimEncoderOptionsInit(&eo);
    eo.anim_params.loop_count = loops;
    eo.allow_mixed = 0;
    eo.minimize_size = 0;
    eo.kmax = 1; // every frame a key frame, so the encoder never merges frames
    eo.kmin = 0;
    WebPAnimEncoder* enc = WebPAnimEncoderNew(width, height, &eo);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless ? 1 : 0;
    config.quality = 10;
    config.method = 0;
    int ts = 0;
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (int i = 0; i < n; ++i) {
        QImage img(width, height, QImage::Format_RGBA8888);
        QColor c = colours[i % 5];
        // Frames differ everywhere, so the encoder keeps each whole frame.
        c.setRed((c.red() + i * 7) % 256);
        if (alpha && i == 0)
            c.setAlpha(128);
        img.fill(c);
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = width;
        pic.height = height;
        WebPPictureImportRGBA(&pic, img.constBits(), int(img.bytesPerLine()));
        WebPAnimEncoderAdd(enc, &pic, ts, &config);
        WebPPictureFree(&pic);
        ts += durations.value(i, durations.isEmpty() ? 100 : durations.last());
    }
    WebPAnimEncoderAdd(enc, nullptr, ts, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    QByteArray out(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

// ---- ICO / ICNS ----

struct IcoEntrySpec {
    QImage image;     // stored as PNG data inside the icon
    quint8 width = 0; // directory bytes (0 means 256)
    quint8 height = 0;
    quint16 bitCount = 32;
    quint8 colours = 0;
};

// An ICO (type 1) or CUR (type 2) whose pictures are BMP-free PNG entries.
inline QByteArray makeIco(const QList<IcoEntrySpec>& entries, quint16 type = 1)
{
    QByteArray dir, data;
    const int headerSize = 6 + 16 * int(entries.size());
    for (const IcoEntrySpec& e : entries) {
        const QByteArray png = encode(e.image, "png");
        QByteArray d(16, '\0');
        d[0] = char(e.width);
        d[1] = char(e.height);
        d[2] = char(e.colours);
        qToLittleEndian<quint16>(1, reinterpret_cast<uchar*>(d.data()) + 4);
        qToLittleEndian<quint16>(e.bitCount, reinterpret_cast<uchar*>(d.data()) + 6);
        qToLittleEndian<quint32>(quint32(png.size()), reinterpret_cast<uchar*>(d.data()) + 8);
        qToLittleEndian<quint32>(quint32(headerSize + data.size()), reinterpret_cast<uchar*>(d.data()) + 12);
        dir += d;
        data += png;
    }
    QByteArray head(6, '\0');
    qToLittleEndian<quint16>(type, reinterpret_cast<uchar*>(head.data()) + 2);
    qToLittleEndian<quint16>(quint16(entries.size()), reinterpret_cast<uchar*>(head.data()) + 4);
    return head + dir + data;
}

inline QByteArray icnsElement(const char* type, const QByteArray& payload)
{
    return QByteArray(type, 4) + be32(quint32(payload.size() + 8)) + payload;
}

inline QByteArray icnsFile(const QList<QByteArray>& elements)
{
    QByteArray body;
    for (const QByteArray& e : elements)
        body += e;
    return QByteArray("icns") + be32(quint32(body.size() + 8)) + body;
}

} // namespace picfix

// ---- EXIF ----
#include <libexif/exif-data.h>

namespace picfix {

struct ExifTagSpec {
    ExifIfd ifd;
    ExifTag tag;
    QByteArray ascii; // ASCII value, or
    int shortValue = -1;
    int rationalNum = -1; // rational value num/1
};

// A JPEG with an APP1 EXIF segment holding the given tags.
inline QByteArray jpegWithExif(const QImage& img, const QList<ExifTagSpec>& tags)
{
    ExifData* ed = exif_data_new();
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    for (const ExifTagSpec& t : tags) {
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(ed->ifd[t.ifd], e);
        e->tag = t.tag;
        if (!t.ascii.isNull()) {
            e->format = EXIF_FORMAT_ASCII;
            e->components = t.ascii.size() + 1;
            e->size = unsigned(t.ascii.size() + 1);
            e->data = static_cast<unsigned char*>(calloc(1, e->size));
            memcpy(e->data, t.ascii.constData(), size_t(t.ascii.size()));
        } else if (t.shortValue >= 0) {
            e->format = EXIF_FORMAT_SHORT;
            e->components = 1;
            e->size = 2;
            e->data = static_cast<unsigned char*>(calloc(1, 2));
            exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, ExifShort(t.shortValue));
        } else {
            e->format = EXIF_FORMAT_RATIONAL;
            e->components = 1;
            e->size = 8;
            e->data = static_cast<unsigned char*>(calloc(1, 8));
            exif_set_rational(e->data, EXIF_BYTE_ORDER_INTEL, ExifRational{ExifLong(t.rationalNum), 1});
        }
        exif_entry_unref(e);
    }
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    exif_data_save_data(ed, &buf, &len);
    exif_data_unref(ed);
    QByteArray app1("\xff\xe1", 2);
    app1 += char((len + 2) >> 8);
    app1 += char((len + 2) & 0xff);
    app1 += QByteArray(reinterpret_cast<const char*>(buf), int(len));
    free(buf);
    const QByteArray jpeg = encode(img, "jpg", 90);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace picfix

namespace picfix {

// A minimal uncompressed DNG: 64 x 48 RGGB samples of 16 bits, identity colour matrix, no thumbnail.
inline QByteArray makeDng(int orientation)
{
    const int w = 64, h = 48;
    QByteArray pix;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const quint16 v = quint16(1000 + (x * 50 + y * 30) % 3000);
            pix.append(char(v & 0xff)).append(char(v >> 8));
        }
    struct Tag {
        quint16 tag, type;
        quint32 count;
        QByteArray raw; // little-endian value bytes
    };
    auto u16 = [](quint16 v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8); };
    auto u32 = [&](quint32 v) { return u16(quint16(v & 0xffff)) + u16(quint16(v >> 16)); };
    QList<Tag> tags = {
        {254, 4, 1, u32(0)},
        {256, 4, 1, u32(w)},
        {257, 4, 1, u32(h)},
        {258, 3, 1, u16(16)},
        {259, 3, 1, u16(1)},
        {262, 3, 1, u16(32803)},
        {271, 2, 5, QByteArray("Glim\0", 5)},
        {272, 2, 8, QByteArray("TestCam\0", 8)},
        {273, 4, 1, u32(0)}, // strip offset patched below
        {274, 3, 1, u16(quint16(orientation))},
        {277, 3, 1, u16(1)},
        {278, 4, 1, u32(h)},
        {279, 4, 1, u32(quint32(pix.size()))},
        {284, 3, 1, u16(1)},
        {33421, 3, 2, u16(2) + u16(2)},
        {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
        {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
        {50708, 2, 13, QByteArray("Glim TestCam\0", 13)},
        {50717, 4, 1, u32(4095)},
        {50721, 10, 9,
         u32(1) + u32(1) + u32(0) + u32(1) + u32(0) + u32(1) + u32(0) + u32(1) + u32(1) + u32(1) + u32(0) + u32(1) +
             u32(0) + u32(1) + u32(0) + u32(1) + u32(1) + u32(1)},
        {50778, 3, 1, u16(21)},
        {50728, 5, 3, u32(1) + u32(1) + u32(1) + u32(1) + u32(1) + u32(1)},
    };
    const quint32 ifd = 8;
    const quint32 dataStart = ifd + 2 + quint32(tags.size()) * 12 + 4;
    QByteArray entries, blob;
    int stripField = -1;
    for (const Tag& t : tags) {
        entries += u16(t.tag) + u16(t.type) + u32(t.count);
        if (t.raw.size() <= 4) {
            if (t.tag == 273)
                stripField = int(entries.size());
            entries += t.raw + QByteArray(4 - t.raw.size(), '\0');
        } else {
            entries += u32(dataStart + quint32(blob.size()));
            blob += t.raw;
            if (blob.size() % 2)
                blob += '\0';
        }
    }
    QByteArray out = QByteArray("II*\0", 4) + u32(ifd) + u16(quint16(tags.size())) + entries + u32(0) + blob;
    const QByteArray off = u32(quint32(out.size()));
    out.replace(int(ifd + 2) + stripField, 4, off);
    return out + pix;
}

// A TIFF of red at 16 bits a channel (RGBA), deflated: every strip of 64 rows points at the same few bytes of data,
// so the file stays small however large the picture (8191 x 8191 is 537 MB at Qt's 8 bytes a pixel).
inline QByteArray makeDeepTiff(int width, int height)
{
    constexpr int kRows = 64;
    const auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto deflated = [width](int rows) {
        QByteArray raw;
        raw.reserve(qsizetype(rows) * width * 8);
        const QByteArray pixel = QByteArray::fromHex("ffff00000000ffff");
        for (qsizetype i = 0; i < qsizetype(rows) * width; ++i)
            raw += pixel;
        QByteArray out(qsizetype(compressBound(uLong(raw.size()))), '\0');
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 6);
        out.resize(qsizetype(size));
        return out;
    };
    const int strips = (height + kRows - 1) / kRows;
    const int lastRows = height - (strips - 1) * kRows;
    const QByteArray full = deflated(std::min(kRows, height));
    const QByteArray last = lastRows == kRows ? full : deflated(lastRows);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    constexpr quint32 kEntries = 11;
    const quint32 ifdSize = 2 + kEntries * 12 + 4;
    const quint32 bitsAt = 8 + ifdSize;
    const quint32 offsetsAt = bitsAt + 8;
    const quint32 countsAt = offsetsAt + 4 * strips;
    const quint32 fullAt = countsAt + 4 * strips;
    const quint32 lastAt = fullAt + quint32(full.size());
    const QList<Entry> entries = {
        {256, 4, 1, quint32(width)},
        {257, 4, 1, quint32(height)},
        {258, 3, 4, bitsAt},
        {259, 3, 1, 8},
        {262, 3, 1, 2},
        {273, 4, quint32(strips), offsetsAt},
        {277, 3, 1, 4},
        {278, 4, 1, quint32(kRows)},
        {279, 4, quint32(strips), countsAt},
        {284, 3, 1, 1},
        {338, 3, 1, 2},
    };
    QByteArray out = "II" + le16(42) + le32(8) + le16(kEntries);
    for (const Entry& e : entries)
        out += le16(e.tag) + le16(e.type) + le32(e.count) + le32(e.value);
    out += le32(0);
    out += le16(16) + le16(16) + le16(16) + le16(16);
    for (int i = 0; i < strips; ++i)
        out += le32(i + 1 < strips ? fullAt : lastAt);
    for (int i = 0; i < strips; ++i)
        out += le32(quint32(i + 1 < strips ? full.size() : last.size()));
    return out + full + last;
}

inline const QByteArray kSvgHead = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                   "width='100' height='100'>";

// Definitions nested `depth` deep in <defs>, each `level` holding `width` copies of `reference` to the one below,
// and `drawn` referring to the deepest: in them "%n" is a level's number and "%p" the one below's, and "%r" in `level`
// stands for its references. A few kilobytes stand for `width`^`depth` copies of `first`.
inline QByteArray nestedReferences(int depth, int width, const QByteArray& first, const QByteArray& level,
                                   const QByteArray& reference, const QByteArray& drawn)
{
    const auto at = [](QByteArray text, int n) {
        return text.replace("%n", QByteArray::number(n)).replace("%p", QByteArray::number(n - 1));
    };
    QByteArray s = kSvgHead + "<defs>" + first;
    for (int d = 1; d <= depth; ++d)
        s += at(level, d).replace("%r", at(reference, d).repeated(width));
    return s + "</defs>" + at(drawn, depth) + "</svg>";
}

// <use> references nested `depth` deep, each level `width` uses of the one below: width^depth circles (7 x 7 is
// 823,543).
inline QByteArray nestedUses(int depth, int width)
{
    return nestedReferences(depth, width, "<circle id='l0' cx='50' cy='50' r='40' fill='#3a6'/>", "<g id='l%n'>%r</g>",
                            "<use xlink:href='#l%p'/>", "<use xlink:href='#l%n'/>");
}

} // namespace picfix
