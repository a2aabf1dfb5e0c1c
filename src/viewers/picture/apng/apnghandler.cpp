/*
 * Decodes animated PNG files for Qt's image reader. The first call that needs file data runs
 * parse, which reads the whole device and sorts its chunks into frames; read then has compose
 * paint the wanted frame on a canvas kept between calls, using decodeFrame for the pixels. The
 * canvas remembers which frame it holds, so reading forward paints just the new frames. A PNG
 * without a usable animation is treated as one frame and decoded from the whole file.
 */
#include "viewers/picture/apng/apnghandler.h"

#include "viewers/picture/gif/animatedframesource.h"
#include "viewers/picture/picturelog.h"

#include <QIODevice>
#include <QPainter>
#include <QVariant>
#include <QtEndian>

#include <zlib.h>

namespace {

// The array also holds a closing zero, so its users pass the length 8 explicitly.
const char kPngSig[] = "\x89PNG\r\n\x1a\n";

// Lays out a PNG chunk: big-endian length, type, payload and CRC. The length counts the payload
// alone and the CRC covers type and payload, so an empty IEND takes 12 bytes.
QByteArray chunk(const char* type, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 12);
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

} // namespace

bool ApngHandler::canRead(QIODevice* device)
{
    // Peeking leaves the device's position alone, so the real reader still starts at the
    // signature.
    return device && device->peek(8) == QByteArray(kPngSig, 8);
}

bool ApngHandler::canRead() const
{
    if (!device() || !canRead(device()))
        return false;
    setFormat("apng");
    return true;
}

bool ApngHandler::parse() const
{
    if (m_parsed)
        return m_valid;
    // Set before the work starts, so a failure is remembered too: m_valid stays false and later
    // calls return at once.
    m_parsed = true;
    QIODevice* dev = device();
    if (!dev || dev->size() > kMaxInputBytes)
        return false;
    const qint64 start = dev->pos();
    const QByteArray data = dev->readAll();
    // The device is put back where it stood; from here on the handler works from the copy in
    // memory.
    dev->seek(start);
    if (!data.startsWith(QByteArrayView(kPngSig, 8)))
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    qint64 off = 8;
    bool seenIdat = false;
    bool idatIsFrame = false;
    bool bad = false;
    // Twelve bytes are the smallest chunk: length, type and CRC around an empty payload.
    while (off + 12 <= size) {
        const qint64 len = qFromBigEndian<quint32>(p + off);
        if (len > size - off - 12)
            break; // truncated: keep what is complete
        const QByteArray type = data.mid(off + 4, 4);
        const QByteArray payload = data.mid(off + 8, len);
        if (type == "IHDR" && len >= 13) {
            // The payload starts 8 bytes into the chunk, with width and height first. The mask
            // keeps both from turning negative as int.
            m_ihdr = payload;
            m_size = QSize(int(qFromBigEndian<quint32>(p + off + 8) & 0x7fffffff),
                           int(qFromBigEndian<quint32>(p + off + 12) & 0x7fffffff));
        } else if (type == "acTL" && len >= 8) {
            m_animated = true;
            m_plays = int(qFromBigEndian<quint32>(p + off + 12) & 0x7fffffff);
        } else if (type == "fcTL" && len >= 26 && m_frames.size() >= glim_image::anim::kMaxFrames) {
            // At the frame limit parsing stops, and the frames gathered so far are kept.
            break;
        } else if (type == "fcTL" && len >= 26) {
            Frame f;
            const auto* q = p + off + 8;
            const qint64 w = qFromBigEndian<quint32>(q + 4), h = qFromBigEndian<quint32>(q + 8);
            const qint64 x = qFromBigEndian<quint32>(q + 12), y = qFromBigEndian<quint32>(q + 16);
            // The sums are 64-bit and cannot overflow. A frame that is empty or reaches outside
            // the canvas makes the whole file fall back to a still image; so does a frame control
            // before IHDR, as m_size is still empty then.
            if (w <= 0 || h <= 0 || x + w > m_size.width() || y + h > m_size.height()) {
                bad = true;
                break;
            }
            f.rect = QRect(int(x), int(y), int(w), int(h));
            const int num = qFromBigEndian<quint16>(q + 20);
            int den = qFromBigEndian<quint16>(q + 22);
            if (den == 0)
                den = 100;
            // The delay is a fraction of a second: 1/30 gives 33 ms, and 1/0 counts as 1/100 and
            // gives 10 ms.
            f.delayMs = int(qint64(num) * 1000 / den);
            f.dispose = q[24] <= 2 ? q[24] : 0;
            f.blend = q[25] <= 1 ? q[25] : 0;
            // Before the first frame there is no earlier picture to return to, so "previous" is
            // treated as clearing to the background.
            if (m_frames.isEmpty() && f.dispose == 2)
                f.dispose = 1;
            m_frames.append(f);
        } else if (type == "IDAT") {
            // Image data belongs to the animation only when a frame control came before it.
            if (!seenIdat)
                idatIsFrame = m_frames.size() == 1;
            if (idatIsFrame)
                m_frames.first().data.append(payload);
            seenIdat = true;
        } else if (type == "fdAT" && len >= 4) {
            // The first four bytes are the sequence number, which is skipped and not compared; the
            // pieces join in file order.
            if (!m_frames.isEmpty())
                m_frames.last().data.append(payload.mid(4));
        } else if (type == "IEND") {
            break;
        } else if (!seenIdat && type != "acTL" && type != "fcTL") {
            // The chunk is copied whole, with its length and CRC, so decodeFrame can append it
            // unchanged.
            m_extra.append(data.mid(off, len + 12));
        }
        off += len + 12;
    }
    m_plain = data;
    // This has to fail before compose allocates a canvas of the announced size.
    if (m_size.isEmpty() || glim_image::exceedsPixelLimit(m_size.width(), m_size.height()))
        return false;
    // Frames without data (a cut file) are dropped from the end.
    while (!m_frames.isEmpty() && m_frames.last().data.isEmpty())
        m_frames.removeLast();
    // The stand-alone image is one frame without data; with m_animated false, decodeFrame takes
    // m_plain instead.
    if (bad || !m_animated || m_frames.isEmpty()) {
        m_animated = false;
        m_frames.clear();
        Frame whole;
        whole.rect = QRect(QPoint(0, 0), m_size);
        m_frames.append(whole);
    }
    // Colour types without alpha and no tRNS chunk, a first frame over the whole canvas and no frame cleared to
    // the background: every composed frame is opaque.
    const int colourType = m_ihdr.size() >= 13 ? uchar(m_ihdr[9]) : 6;
    bool trns = false;
    for (const QByteArray& c : std::as_const(m_extra))
        trns = trns || c.mid(4, 4) == "tRNS";
    m_opaque = (colourType == 0 || colourType == 2 || colourType == 3) && !trns &&
               m_frames.first().rect == QRect(QPoint(0, 0), m_size);
    // Only clearing to the background can make holes; restoring the previous picture brings back
    // opaque pixels.
    for (const Frame& f : std::as_const(m_frames))
        m_opaque = m_opaque && f.dispose != 1;
    m_valid = true;
    return true;
}

QImage ApngHandler::decodeFrame(int index) const
{
    if (!m_animated) {
        QImage img = QImage::fromData(m_plain, "png");
        return img;
    }
    const Frame& f = m_frames[index];
    QByteArray ihdr = m_ihdr.left(13);
    // The frame's size replaces that of the canvas, while bit depth, colour type and the rest
    // stay. Writing through data() detaches the copy, so m_ihdr is untouched.
    qToBigEndian<quint32>(quint32(f.rect.width()), reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian<quint32>(quint32(f.rect.height()), reinterpret_cast<uchar*>(ihdr.data()) + 4);
    QByteArray png(kPngSig, 8);
    png += chunk("IHDR", ihdr);
    for (const QByteArray& c : m_extra)
        png += c;
    // The pieces are consecutive parts of one zlib stream, so they must be joined in order.
    QByteArray idat;
    for (const QByteArray& d : f.data)
        idat += d;
    png += chunk("IDAT", idat);
    png += chunk("IEND", QByteArray());
    return QImage::fromData(png, "png");
}

QImage::Format ApngHandler::canvasFormat() const
{
    return m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

// Tells whether a frame can be composed on an empty canvas: it replaces each pixel itself, or the
// frame before it covered the canvas and was cleared.
bool ApngHandler::isKeyFrame(int index) const
{
    if (index == 0)
        return true;
    const QRect full(QPoint(0, 0), m_size);
    const Frame& f = m_frames[index];
    if (f.rect == full && f.blend == 0)
        return true;
    const Frame& prev = m_frames[index - 1];
    return prev.rect == full && prev.dispose == 1;
}

bool ApngHandler::compose(int index)
{
    if (index == m_composed)
        return true;
    int start;
    // With frame 4 on the canvas, a request for 6 paints 5 and 6. A request for 2 starts again at
    // the nearest key frame at or before 2.
    if (m_composed >= 0 && index > m_composed) {
        start = m_composed + 1;
    } else {
        start = index;
        while (start > 0 && !isKeyFrame(start))
            --start;
        m_canvas = QImage(m_size, canvasFormat());
        if (m_canvas.isNull())
            return false;
        m_canvas.fill(Qt::transparent);
        m_saved = QImage();
    }
    for (int i = start; i <= index; ++i) {
        // When going forward, the frame before start is still on the canvas and its dispose step
        // is due. After a jump back this finds an empty canvas and no saved area, so it changes
        // nothing.
        if (i > 0 && (i > start || m_composed >= 0)) {
            const Frame& prev = m_frames[i - 1];
            if (prev.dispose == 1) {
                QPainter p(&m_canvas);
                p.setCompositionMode(QPainter::CompositionMode_Clear);
                p.fillRect(prev.rect, Qt::transparent);
            } else if (prev.dispose == 2 && !m_saved.isNull()) {
                QPainter p(&m_canvas);
                // Source mode also writes the saved transparent pixels back; drawing over would
                // leave the disposed frame showing through them.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(prev.rect.topLeft(), m_saved);
            }
        }
        const Frame& f = m_frames[i];
        // The area must be saved before the frame is painted. It is a member because the next
        // frame may come in a later call.
        m_saved = f.dispose == 2 ? m_canvas.copy(f.rect) : QImage();
        QImage img = decodeFrame(i);
        if (img.isNull()) {
            // The canvas may already have been changed by the dispose step, so the next call must
            // rebuild it from a key frame.
            m_composed = -1;
            return false;
        }
        img.convertTo(canvasFormat());
        if (f.blend == 0 && f.rect == m_canvas.rect() && img.size() == m_size) {
            // A whole-canvas frame that replaces everything needs no painting.
            m_canvas = img;
        } else {
            QPainter p(&m_canvas);
            p.setCompositionMode(f.blend == 0 ? QPainter::CompositionMode_Source
                                              : QPainter::CompositionMode_SourceOver);
            p.drawImage(f.rect.topLeft(), img);
        }
        m_composed = i;
    }
    return true;
}

bool ApngHandler::read(QImage* image)
{
    // After the last frame read fails until jumpToImage sets a new position; it does not start
    // over by itself.
    if (!parse() || m_next < 0 || m_next >= m_frames.size())
        return false;
    if (!m_animated) {
        *image = decodeFrame(0);
        m_lastRead = 0;
        m_next = 1;
        return !image->isNull();
    }
    if (!compose(m_next))
        return false;
    // Shared; the next composition detaches when it paints on it.
    *image = m_canvas;
    m_lastRead = m_next;
    m_next += 1;
    return true;
}

QVariant ApngHandler::option(ImageOption option) const
{
    if (option == Size && parse())
        return m_size;
    if (option == Animation)
        return parse() && m_animated;
    return {};
}

bool ApngHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == Animation;
}

int ApngHandler::imageCount() const
{
    return parse() ? int(m_frames.size()) : 0;
}

bool ApngHandler::jumpToImage(int imageNumber)
{
    if (!parse() || imageNumber < 0 || imageNumber >= m_frames.size())
        return false;
    // Moving only sets the position; the decoding happens in the next read.
    m_next = imageNumber;
    return true;
}

bool ApngHandler::jumpToNextImage()
{
    // read has already moved m_next past the frame it returned, so this just checks that a next
    // frame exists and skips none.
    return jumpToImage(m_next);
}

int ApngHandler::currentImageNumber() const
{
    return m_lastRead;
}

int ApngHandler::nextImageDelay() const
{
    // The delay belongs to the frame last read, so it is 0 before the first read.
    if (!parse() || m_lastRead < 0 || m_lastRead >= m_frames.size())
        return 0;
    return m_animated ? m_frames[m_lastRead].delayMs : 0;
}

int ApngHandler::loopCount() const
{
    if (!parse() || !m_animated)
        return 0;
    // The file counts plays, Qt counts repeats after the first: 3 plays give 2, 1 gives 0, and 0,
    // which means endless, gives -1.
    return m_plays == 0 ? -1 : m_plays - 1;
}
