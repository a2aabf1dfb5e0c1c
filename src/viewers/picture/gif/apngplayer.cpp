/*
 * Walks a PNG's chunks to learn its size and frame count before any pixel is decoded, then plays
 * it through an image reader. load() weighs the memory needed, chooses between the animated reader
 * and a reduced default image, shows frame 0 and starts playback when there are more frames. After
 * that the base's timer drives showFrame(), which decodes one frame at a time and notes its delay.
 * m_reader reads from m_buffer, and its presence is what counts as loaded.
 */
#include "viewers/picture/gif/apngplayer.h"

#include "viewers/picture/picturelog.h"

#include <QImageReader>
#include <QtEndian>
#include <QtPlugin>

#include <algorithm>
#include <cmath>
#include <limits>

// Our own "apng" reader is linked in as a static plug-in.
Q_IMPORT_PLUGIN(ApngImagePlugin)

namespace {
const char kPngSig[] = "\x89PNG\r\n\x1a\n";

// Takes operands of zero or more and stops at the largest qint64; the product of two sides of
// 4294967295 would overflow.
qint64 satMul(qint64 a, qint64 b)
{
    const qint64 maxv = std::numeric_limits<qint64>::max();
    if (a != 0 && b > maxv / a)
        return maxv;
    return a * b;
}
} // namespace

ApngPlayer::ApngPlayer(QObject* parent) : AnimatedPlayerBase(parent) {}

ApngPlayer::~ApngPlayer()
{
    reset();
}

ApngHeaderInfo ApngPlayer::scanApngHeader(const QByteArray& data)
{
    ApngHeaderInfo info;
    if (data.size() < 8 || !data.startsWith(QByteArrayView(kPngSig, 8)))
        return info;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    qint64 offset = 8;
    bool animated = false;
    int frames = 0;
    // Every chunk header is walked, so the frames are counted as they are, not as acTL claims.
    while (offset + 8 <= size) {
        const qint64 length = qFromBigEndian<quint32>(p + offset);
        const QByteArrayView type(data.constData() + offset + 4, 4);
        // Bytes of the chunk's data that are really there, so a cut-off file is not read past its
        // end.
        const qint64 available = std::min(length, size - offset - 8);
        if (type == "IHDR" && available >= 8) {
            info.width = qFromBigEndian<quint32>(p + offset + 8);
            info.height = qFromBigEndian<quint32>(p + offset + 12);
        } else if (type == "acTL" && available >= 8) {
            const quint32 plays = qFromBigEndian<quint32>(p + offset + 12);
            // 0 plays becomes -1, which AnimatedPlayerBase repeats without end.
            info.loopCount = (plays >= 1 && plays <= 2147483647u) ? int(plays) : -1;
            animated = true;
        } else if (type == "fcTL") {
            frames = std::min(frames + 1, glim_image::anim::kMaxFrames);
        } else if (type == "IEND") {
            break;
        }
        // 12 covers length, type and CRC: an IHDR of 13 bytes at offset 8 leads to 33.
        const qint64 next = offset + length + 12;
        if (next <= offset || next > size)
            break;
        offset = next;
    }
    // Without acTL the count stays 1, whatever fcTL chunks were seen.
    if (animated)
        info.frameCount = std::max(1, frames);
    return info;
}

// An animated 4096 x 4096 canvas comes to exactly 268435456 bytes, which load() still accepts; a
// still image may have four times the pixels.
qint64 ApngPlayer::estimateDecodedBytes(const ApngHeaderInfo& info)
{
    if (info.width <= 0 || info.height <= 0)
        return 0;
    // Frames are decoded one at a time; what is held at once is a few canvases, however many frames there are.
    return satMul(satMul(satMul(info.width, info.height), 4), info.frameCount > 1 ? glim_image::anim::kFramesHeld : 1);
}

ApngPlayer::DefaultImagePlan ApngPlayer::planDefaultImage(const QByteArray& data)
{
    DefaultImagePlan plan;
    // Qt's png reader wants IHDR first: signature, length, type, then 13 bytes of fields.
    if (data.size() < 29 || !data.startsWith(QByteArrayView(kPngSig, 8)) ||
        QByteArrayView(data).sliced(12, 4) != "IHDR")
        return plan;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 width = qFromBigEndian<quint32>(p + 16);
    const qint64 height = qFromBigEndian<quint32>(p + 20);
    const int depth = p[24];
    const int colourType = p[25];
    const bool interlaced = p[28] != 0;
    if (width <= 0 || height <= 0 || width * height > kMaxDefaultImagePixels)
        return plan;
    const qint64 pixels = width * height;
    plan.size = glim_image::reducedToPixels(QSize(int(width), int(height)), glim_image::anim::kMaxCanvasPixels);
    const qint64 shownBytes = qint64(plan.size.width()) * plan.size.height() * 4;
    const bool scaledAsRead = !interlaced && depth == 8 && (colourType == 2 || colourType == 4 || colourType == 6);
    qint64 bytes = shownBytes;
    if (!scaledAsRead && plan.size != QSize(int(width), int(height))) {
        // Decoded whole, then converted to 32 bits for smooth scaling.
        const int wholeBytesPerPixel = depth == 16 ? 8 : (colourType == 0 || colourType == 3) ? 1 : 4;
        // Both copies exist during the conversion: 10000 x 10000 at depth 16 takes 12 bytes a
        // pixel, 1.2 GB, and is refused.
        bytes += pixels * (wholeBytesPerPixel + 4);
    }
    plan.decodable = bytes <= kMaxDecodedBytes;
    return plan;
}

void ApngPlayer::reset()
{
    resetPlayback();
    // The reader holds a pointer to m_buffer, so it goes first; the buffer is then closed because
    // QBuffer ignores setData() while open.
    m_reader.reset();
    if (m_buffer.isOpen())
        m_buffer.close();
    m_buffer.setData(QByteArray());
    m_delays.clear();
    m_frameSize = QSize();
    m_singleImage = false;
}

bool ApngPlayer::load(const QByteArray& data)
{
    reset();
    if (data.isEmpty()) {
        GLIM_ERROR(lcImgAnim) << "empty apng data";
        return false;
    }
    const ApngHeaderInfo info = scanApngHeader(data);
    QByteArray format("apng");
    QSize reducedSize;
    if (estimateDecodedBytes(info) > kMaxDecodedBytes) {
        const DefaultImagePlan plan = planDefaultImage(data);
        if (!plan.decodable) {
            GLIM_ERROR(lcImgAnim) << "apng too large to decode" << info.width << info.height << info.frameCount;
            reset();
            return false;
        }
        GLIM_ERROR(lcImgAnim) << "apng too large, default frame only" << info.width << info.height << info.frameCount
                              << "read at" << plan.size;
        format = "png";
        reducedSize = plan.size;
    }
    m_data = data;
    m_buffer.setData(m_data);
    if (!m_buffer.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcImgAnim) << "cannot open buffer";
        reset();
        return false;
    }
    glim_image::ensureImageAllocationLimit();
    m_reader = std::make_unique<QImageReader>(&m_buffer, format);
    if (!m_reader->canRead()) {
        // The first reader may have moved the position, and the second must start at the
        // signature.
        m_buffer.seek(0);
        m_reader = std::make_unique<QImageReader>(&m_buffer, QByteArray("png"));
        if (!m_reader->canRead()) {
            GLIM_ERROR(lcImgAnim) << "cannot read png" << m_reader->errorString();
            reset();
            return false;
        }
    }
    if (reducedSize.isValid())
        m_reader->setScaledSize(reducedSize);
    // A reader without animation cannot jump, so showFrame() then just reads.
    m_singleImage = !m_reader->supportsAnimation();
    m_frameCount = m_reader->imageCount();
    if (m_frameCount <= 0) {
        GLIM_ERROR(lcImgAnim) << "no frames";
        reset();
        return false;
    }
    m_frameSize = reducedSize.isValid() ? reducedSize : m_reader->size();
    // When the reader cannot tell the size, the header's is used, capped to the range of int.
    if (m_frameSize.isEmpty() && info.width > 0 && info.height > 0)
        m_frameSize =
            QSize(int(std::min<qint64>(info.width, 2147483647)), int(std::min<qint64>(info.height, 2147483647)));
    m_loopCount = info.loopCount;
    // Has to follow m_frameCount, against which showFrame() checks the index; load() succeeds only
    // if this first frame decodes.
    if (!showFrame(0)) {
        reset();
        return false;
    }
    if (m_frameCount > 1)
        play();
    return true;
}

bool ApngPlayer::showFrame(int index)
{
    if (!m_reader || index < 0 || index >= m_frameCount)
        return false;
    if (!m_singleImage && !m_reader->jumpToImage(index)) {
        GLIM_ERROR(lcImgAnim) << "jumpToImage" << index << m_reader->errorString();
        return false;
    }
    QImage read = m_reader->read();
    // The current index and image are still untouched here, so a failed read leaves the previous
    // frame current.
    if (read.isNull()) {
        GLIM_ERROR(lcImgAnim) << "read" << index << m_reader->errorString();
        return false;
    }
    // A delay is kept from the first read of its frame: 0 becomes 100 ms and 4 becomes 10.
    if (!m_delays.contains(index)) {
        int d = m_reader->nextImageDelay();
        if (d <= 0)
            d = 100;
        else if (d < 10)
            d = 10;
        m_delays.insert(index, d);
    }
    // Taken from the first frame after a reset, before screenReady() can drop an opaque frame's
    // alpha channel.
    if (m_currentIndex == -1)
        m_hasTransparency = read.hasAlphaChannel();
    // Index and image are set before the signal so that its receivers can query them.
    m_currentIndex = index;
    m_currentImage = glim_image::anim::screenReady(std::move(read));
    emit sigFrameChanged(m_currentImage);
    return true;
}

bool ApngPlayer::restartAtFirstFrame()
{
    // A failed read does not cancel the play, which goes on from the frame still current.
    showFrame(0);
    return true;
}

int ApngPlayer::frameDelay(int index) const
{
    if (index < 0 || index >= m_frameCount)
        return 100;
    // A frame not read yet counts as 100 ms, also when onTick() decides what to pass over.
    return m_delays.value(index, 100);
}
