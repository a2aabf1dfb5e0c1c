#pragma once
// Hostile animations written byte by byte: tiny files whose headers ask for huge canvases, frame counts that differ
// from what the header says, and very long frame lists. Used by the tests, the animation benchmark and the fuzz seeds.

#include "picturefixtures.h"

#include <webp/encode.h>
#include <zlib.h>

namespace animfix {

inline QByteArray le16(quint32 v)
{
    const char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    return QByteArray(b, 2);
}

inline QByteArray le24(quint32 v)
{
    const char b[3] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff)};
    return QByteArray(b, 3);
}

inline QByteArray le32(quint32 v)
{
    return le24(v) + char((v >> 24) & 0xff);
}

// A GIF whose logical screen is width x height and whose n frames are 1 x 1 pixels (a few dozen bytes).
inline QByteArray hugeScreenGif(int width, int height, int n, int delayCs = 2)
{
    QList<picfix::GifFrameSpec> frames;
    for (int i = 0; i < n; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect(0, 0, 1, 1);
        f.pixels = {quint8(i % 3 + 1)};
        f.delayCs = delayCs;
        frames.append(f);
    }
    return picfix::makeGif(width, height, frames, 0);
}

// Frames of side x side over a small screen: all but the screen's own part lies outside it.
inline QByteArray oversizeFramesGif(int screen, int side, int n)
{
    QList<picfix::GifFrameSpec> frames;
    for (int i = 0; i < n; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect(0, 0, side, side);
        f.pixels = {quint8(i % 3 + 1)};
        f.delayCs = 2;
        frames.append(f);
    }
    return picfix::makeGif(screen, screen, frames, 0);
}

// The zlib stream of a width x height RGBA picture of one colour, without holding the raw picture.
inline QByteArray solidRgbaIdat(int width, int height, quint32 rgba)
{
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray row(1 + qsizetype(width) * 4, '\0');
    for (int x = 0; x < width; ++x)
        qToBigEndian<quint32>(rgba, reinterpret_cast<uchar*>(row.data()) + 1 + x * 4);
    QByteArray out;
    QByteArray buf(1 << 16, '\0');
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf.constData(), buf.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// An APNG of `frames` full-canvas frames whose acTL claims `claimed` frames.
inline QByteArray lyingApng(int width, int height, int frames, quint32 claimed)
{
    using picfix::be16;
    using picfix::be32;
    using picfix::pngChunk;
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += pngChunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5));
    out += pngChunk("acTL", be32(claimed) + be32(0));
    quint32 seq = 0;
    for (int i = 0; i < frames; ++i) {
        const QByteArray data = solidRgbaIdat(width, height, i % 2 ? 0xff0000ffu : 0x00ff00ffu);
        out += pngChunk("fcTL", be32(seq++) + be32(width) + be32(height) + be32(0) + be32(0) + be16(2) + be16(100) +
                                    QByteArray(2, '\0'));
        out += i == 0 ? pngChunk("IDAT", data) : pngChunk("fdAT", be32(seq++) + data);
    }
    out += pngChunk("IEND", QByteArray());
    return out;
}

inline QByteArray riffChunk(const char* type, const QByteArray& payload)
{
    QByteArray out(type, 4);
    out += le32(quint32(payload.size()));
    out += payload;
    if (payload.size() & 1)
        out += '\0';
    return out;
}

// The VP8L chunk of a lossless 1 x 1 picture.
inline QByteArray tinyVp8l(quint32 rgba, bool alpha)
{
    const uchar px[4] = {uchar(rgba >> 24), uchar(rgba >> 16), uchar(rgba >> 8), uchar(alpha ? 0x80 : 0xff)};
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessRGBA(px, 1, 1, 4, &out);
    const QByteArray file(reinterpret_cast<const char*>(out), qsizetype(n));
    WebPFree(out);
    const int at = int(file.indexOf("VP8L"));
    return at < 0 ? QByteArray() : file.mid(at);
}

// An animated WebP of n frames of 1 x 1 on a width x height canvas, each shown for durationMs.
inline QByteArray tinyFramesWebp(int width, int height, int n, int durationMs = 20, bool alpha = false)
{
    QByteArray vp8x;
    vp8x += char(0x02 | (alpha ? 0x10 : 0)); // animation, alpha
    vp8x += QByteArray(3, '\0');
    vp8x += le24(quint32(width - 1)) + le24(quint32(height - 1));
    QByteArray body("WEBP");
    body += riffChunk("VP8X", vp8x);
    body += riffChunk("ANIM", le32(0) + le16(0));
    const QByteArray frames[2] = {tinyVp8l(0xff0000ffu, alpha), tinyVp8l(0x0000ffffu, alpha)};
    for (int i = 0; i < n; ++i) {
        QByteArray anmf = le24(0) + le24(0) + le24(0) + le24(0) + le24(quint32(durationMs));
        anmf += char(0x02); // no blending
        anmf += frames[i % 2];
        body += riffChunk("ANMF", anmf);
    }
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

} // namespace animfix
