/*
 * Plays WebP data, animated or still, through libwebp's forward-only animation decoder. load()
 * opens the decoder, collects the delays with walkFrames(), shows frame 0 and starts playback if
 * there are more frames. Every picture then comes from decodeFrame(), which tries the current
 * image, then the cache, then decodes forward, restarting the decoder when the target lies behind
 * it. m_decodedIndex is the decoder's position and m_currentIndex the frame shown; they part ways
 * after a cache hit.
 */
#include "viewers/picture/gif/webpplayer.h"

#include "viewers/picture/picturelog.h"

#include <webp/demux.h>

#include <algorithm>

namespace {

// Delays are in milliseconds: 0 becomes 100, 4 becomes 10 and 40 stays 40, so a playing animation
// can't spin its timer.
int normalisedDelay(int d)
{
    if (d <= 0)
        return 100;
    return d < 10 ? 10 : d;
}

quint32 le24(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
}

quint32 le32(const uchar* p)
{
    return le24(p) | quint32(p[3]) << 24;
}

// Whether the image data of one frame (the sub-chunks of an ANMF chunk) carries alpha.
bool frameHasAlpha(const uchar* p, qint64 size)
{
    qint64 off = 0;
    while (off + 8 <= size) {
        const QByteArrayView type(reinterpret_cast<const char*>(p + off), 4);
        const qint64 len = le32(p + off + 4);
        if (type == "ALPH")
            return true;
        // The payload is a signature byte followed by 14 bits of width, 14 of height and the alpha
        // flag, which puts the flag at bit 4 of payload byte 4.
        if (type == "VP8L")
            return len >= 5 && off + 13 <= size && (p[off + 8 + 4] & 0x10) != 0;
        if (type == "VP8 ")
            return false;
        // Chunks are padded to an even length: a payload of 5 bytes advances by 8 + 5 + 1 = 14.
        off += 8 + len + (len & 1);
    }
    return false;
}
} // namespace

WebpPlayer::FrameWalk WebpPlayer::walkFrames(const QByteArray& data, int maxFrames)
{
    FrameWalk walk;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    if (size < 12 || !data.startsWith("RIFF") || QByteArrayView(data.constData() + 8, 4) != "WEBP")
        return walk;
    qint64 off = 12;
    bool animated = false;
    while (off + 8 <= size && walk.delays.size() < maxFrames) {
        const QByteArrayView type(data.constData() + off, 4);
        const qint64 len = le32(p + off + 4);
        // A truncated last chunk is read only as far as the data goes, while the step to the next
        // chunk uses the declared length and so ends the loop.
        const qint64 avail = std::min(len, size - off - 8);
        if (type == "VP8X") {
            // ANMF chunks count only once this flag has been seen, so VP8X has to come before
            // them.
            animated = avail >= 1 && (p[off + 8] & 0x02) != 0;
        } else if (type == "ANMF" && animated && avail >= 16) {
            // The 16-byte frame header holds x, y, width and height in three bytes each, then the
            // duration at offset 12; the frame's own chunks follow it.
            walk.delays.append(normalisedDelay(int(le24(p + off + 8 + 12))));
            walk.anyAlpha = walk.anyAlpha || frameHasAlpha(p + off + 8 + 16, avail - 16);
        } else if (!animated && (type == "VP8 " || type == "VP8L")) {
            // A still picture counts as one frame, and nothing after it is of interest.
            walk.delays.append(100);
            walk.anyAlpha = walk.anyAlpha || (type == "VP8L" && avail >= 5 && (p[off + 8 + 4] & 0x10) != 0);
            break;
        }
        const qint64 next = off + 8 + len + (len & 1);
        if (next <= off)
            break;
        off = next;
    }
    return walk;
}

WebpPlayer::WebpPlayer(QObject* parent) : AnimatedPlayerBase(parent) {}

WebpPlayer::~WebpPlayer()
{
    reset();
}

void WebpPlayer::reset()
{
    resetPlayback();
    if (m_decoder)
        WebPAnimDecoderDelete(m_decoder);
    m_decoder = nullptr;
    m_cache.clear();
    m_buffers.clear();
    m_recency.clear();
    m_cacheBytes = 0;
    m_delays.clear();
    m_decodedIndex = -1;
    m_frameSize = QSize();
    m_decodeCount = 0;
}

bool WebpPlayer::load(const QByteArray& data)
{
    // Must come before m_data is replaced, because the old decoder still points into those bytes.
    reset();
    if (data.isEmpty()) {
        GLIM_ERROR(lcImgAnim) << "empty webp data";
        return false;
    }
    // The decoder keeps a pointer to the bytes rather than a copy, so the member holds them for as
    // long as it lives.
    m_data = data;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        GLIM_ERROR(lcImgAnim) << "cannot init webp anim decoder options";
        reset();
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    WebPData wd{reinterpret_cast<const uint8_t*>(m_data.constData()), size_t(m_data.size())};
    m_decoder = WebPAnimDecoderNew(&wd, &options);
    if (!m_decoder) {
        GLIM_ERROR(lcImgAnim) << "cannot create webp anim decoder";
        reset();
        return false;
    }
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(m_decoder, &info)) {
        GLIM_ERROR(lcImgAnim) << "cannot get webp anim info";
        reset();
        return false;
    }
    m_frameSize = QSize(int(info.canvas_width), int(info.canvas_height));
    m_frameCount = int(std::min<uint32_t>(info.frame_count, glim_image::anim::kMaxFrames));
    if (m_frameCount < 1 || m_frameSize.isEmpty() ||
        glim_image::anim::canvasTooLarge(info.canvas_width, info.canvas_height)) {
        GLIM_ERROR(lcImgAnim) << "no frames or empty size" << m_frameSize << m_frameCount;
        reset();
        return false;
    }
    const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(m_decoder);
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    // The file stores 0 for endless repetition, which is carried as -1; a count of 3 stays 3.
    if (flags & ANIMATION_FLAG)
        m_loopCount = info.loop_count == 0 ? -1 : int(info.loop_count);
    else
        m_loopCount = 1;
    m_hasTransparency = flags & ALPHA_FLAG;
    // The demuxer's iterator finds each frame by walking its list from the start, which is quadratic over the
    // frames; the frame headers are read here in one pass instead.
    const FrameWalk walk = walkFrames(m_data, m_frameCount);
    m_delays = walk.delays;
    m_hasTransparency = m_hasTransparency || walk.anyAlpha;
    // The walk may find fewer frames than libwebp reports; padding gives every index a delay.
    while (m_delays.size() < m_frameCount)
        m_delays.append(100);
    if (!decodeFrame(0)) {
        GLIM_ERROR(lcImgAnim) << "cannot decode frame 0";
        reset();
        return false;
    }
    emit sigFrameChanged(m_currentImage);
    if (m_frameCount > 1)
        play();
    return true;
}

bool WebpPlayer::decodeFrame(int index)
{
    if (index < 0 || index >= m_frameCount || !m_decoder)
        return false;
    if (index == m_currentIndex && !m_currentImage.isNull())
        return true;
    const QImage cached = takeCachedFrame(index);
    // A cache hit leaves the decoder where it was, so m_decodedIndex is deliberately not touched.
    if (!cached.isNull()) {
        m_currentImage = cached;
        m_currentIndex = index;
        return true;
    }
    // The decoder can't step back: with frame 7 decoded, a request for frame 3 starts over and
    // decodes 0 to 3.
    if (m_decodedIndex >= index) {
        WebPAnimDecoderReset(m_decoder);
        m_decodedIndex = -1;
    }
    const int w = m_frameSize.width();
    const int h = m_frameSize.height();
    // Frames merely passed on the way are cached only if the whole animation fits; otherwise they
    // would push out one another. At 500x400 a frame takes 800,000 bytes, so 80 frames fit and 90
    // do not.
    const bool keepAll = qint64(w) * h * 4 * m_frameCount <= kCacheLimit;
    while (m_decodedIndex < index) {
        uint8_t* buf = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(m_decoder, &buf, &timestamp) || !buf)
            return false;
        ++m_decodedIndex;
        ++m_decodeCount;
        // This only wraps the decoder's own buffer, which the next decoding step overwrites, so
        // whatever is kept must be a copy.
        const QImage view(buf, w, h, w * 4, QImage::Format_RGBA8888);
        if (m_decodedIndex == index) {
            m_currentImage = m_buffers.screenReadyCopy(view);
            cacheFrame(m_decodedIndex, m_currentImage);
            m_currentIndex = index;
            return true;
        }
        if (keepAll)
            cacheFrame(m_decodedIndex,
                       glim_image::anim::screenReady(view.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    return false;
}

// Keeps the total within the limit by dropping the least recently used frames. An index already
// present is skipped, so it stands in m_recency once and its bytes are counted once.
void WebpPlayer::cacheFrame(int index, const QImage& image)
{
    if (image.isNull() || m_cache.contains(index))
        return;
    const qint64 bytes = image.sizeInBytes();
    if (bytes > kCacheLimit)
        return;
    // With 16 MiB frames four fit, and adding a fifth drops the one at the front of the list.
    while (!m_recency.isEmpty() && m_cacheBytes + bytes > kCacheLimit) {
        const int old = m_recency.takeFirst();
        auto it = m_cache.find(old);
        if (it != m_cache.end()) {
            m_cacheBytes -= it->sizeInBytes();
            m_cache.erase(it);
        }
    }
    m_cache.insert(index, image);
    m_recency.append(index);
    m_cacheBytes += bytes;
}

// The frame stays in the cache despite the name; it only moves to the end of m_recency, making it
// the last to be evicted. A null image means it is not cached.
QImage WebpPlayer::takeCachedFrame(int index)
{
    auto it = m_cache.constFind(index);
    if (it == m_cache.constEnd())
        return {};
    m_recency.removeOne(index);
    m_recency.append(index);
    return *it;
}

bool WebpPlayer::showFrame(int index)
{
    if (!decodeFrame(index))
        return false;
    emit sigFrameChanged(m_currentImage);
    return true;
}

bool WebpPlayer::restartAtFirstFrame()
{
    // Going through the cache means a new loop needs no decoder restart while frame 0 is still
    // held.
    return showFrame(0);
}

void WebpPlayer::jumpToFrame(int index)
{
    if (index < 0 || index >= m_frameCount || index == m_currentIndex || !decodeFrame(index))
        return;
    emit sigFrameChanged(m_currentImage);
    // The deadline is counted from now, so the frame jumped to gets its full delay instead of the
    // remainder of the previous one's.
    if (m_playing) {
        const int d = frameDelay(index);
        m_deadline = m_clock.elapsed() + d;
        startFrameTimer(d);
    }
}

int WebpPlayer::frameDelay(int index) const
{
    if (index < 0 || index >= m_frameCount || index >= m_delays.size())
        return 100;
    return m_delays[index];
}
