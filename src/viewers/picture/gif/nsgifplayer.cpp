/*
 * Plays a GIF by driving the decoder's cursor from a timer and handing on copies of the composed
 * canvas. load() scans the data, shows frame 0 and starts playing if there is more than one
 * displayable frame; onTick() then asks the decoder for the next frame, shows it and sets the next
 * deadline. The shown frame and the decoder's cursor are separate: showFrame() never moves the
 * cursor, so positionDecoder() has to align it after a jump, and m_pendingSeek notes an alignment
 * still to be done. Deadlines are milliseconds on m_clock, which play() restarts.
 */
#include "viewers/picture/gif/nsgifplayer.h"

#include "viewers/picture/picturelog.h"

NsGifPlayer::NsGifPlayer(QObject* parent) : AnimatedPlayerBase(parent) {}

NsGifPlayer::~NsGifPlayer()
{
    reset();
}

void NsGifPlayer::reset()
{
    resetPlayback();
    // This is the smart pointer's reset and frees the decoder; m_decoder->reset() elsewhere only
    // rewinds the animation cursor.
    m_decoder.reset();
    m_cache.clear();
    m_recency.clear();
    m_cacheBytes = 0;
    m_buffers.clear();
    m_preparedIndex = -1;
    m_pendingSeek = -1;
    m_prepareErrors = 0;
    m_lastShownAt = -1;
}

bool NsGifPlayer::load(const QByteArray& data)
{
    reset();
    if (data.isEmpty()) {
        GLIM_ERROR(lcImgAnim) << "empty gif data";
        return false;
    }
    m_data = data;
    m_decoder = std::make_unique<GifDecoder>();
    // Delays of 0 become 10 centiseconds. frameDelay() repeats this rule, so the two must be
    // changed together.
    m_decoder->setFrameDelayBehaviour(1, 10);
    const GifDecoder::Result scan = m_decoder->scan(m_data);
    // Logged but not fatal: a damaged file may still have usable frames, and the frame count below
    // decides.
    if (scan != GifDecoder::Ok)
        GLIM_ERROR(lcImgAnim) << "nsgif_data_scan" << GifDecoder::errorText(scan);
    const GifDecoder::Info& info = m_decoder->info();
    if (info.frameCount <= 0) {
        GLIM_ERROR(lcImgAnim) << "no frames";
        reset();
        return false;
    }
    m_frameCount = info.frameCount;
    int displayable = 0;
    for (int i = 0; i < info.frameCount; ++i) {
        const GifDecoder::FrameInfo* fi = m_decoder->frameInfo(i);
        if (fi && fi->display)
            ++displayable;
        if (fi && fi->transparency)
            m_hasTransparency = true;
    }
    if (displayable == 0) {
        GLIM_ERROR(lcImgAnim) << "no displayable frames";
        reset();
        return false;
    }
    if (!showFrame(0) || m_currentImage.isNull()) {
        GLIM_ERROR(lcImgAnim) << "failed to decode initial frame";
        reset();
        return false;
    }
    // Frame 0 is on show but the cursor has not been moved yet. Without this, the first tick would
    // prepare frame 0 again instead of frame 1.
    m_pendingSeek = 0;
    if (displayable > 1)
        play();
    return true;
}

bool NsGifPlayer::showFrame(int index)
{
    if (!m_decoder || index < 0)
        return false;
    auto it = m_cache.constFind(index);
    if (it != m_cache.constEnd()) {
        m_currentIndex = index;
        m_currentImage = it->first;
        // m_recency runs from the oldest use to the latest, so a hit moves the index to the end.
        m_recency.removeOne(index);
        m_recency.append(index);
        emit sigFrameChanged(m_currentImage);
        return true;
    }
    const QImage* bitmap = nullptr;
    const GifDecoder::Result r = m_decoder->frameDecode(index, &bitmap);
    if (r == GifDecoder::Ok && bitmap) {
        // The copy is made in the format the screen paints from, so showing it needs no conversion.
        const QImage image = m_buffers.screenReadyCopy(*bitmap);
        cacheFrame(index, image);
        m_currentIndex = index;
        m_currentImage = image;
        emit sigFrameChanged(m_currentImage);
        return true;
    }
    GLIM_ERROR(lcImgAnim) << "nsgif_frame_decode" << index << GifDecoder::errorText(r);
    return false;
}

void NsGifPlayer::cacheFrame(int index, const QImage& image)
{
    const qint64 bytes = image.sizeInBytes();
    // Such a frame would push out all the others and still not fit, so it is decoded anew whenever
    // it is needed.
    if (bytes > kCacheLimit)
        return;
    auto it = m_cache.find(index);
    if (it != m_cache.end()) {
        m_cacheBytes -= it->second;
        m_recency.removeOne(index);
    }
    m_cache.insert(index, {image, bytes});
    m_cacheBytes += bytes;
    m_recency.append(index);
    // Evicts the least recently used frames but never the one just added. If the limit were 100,
    // adding 40 to entries of 60 and 30 gives 130, and dropping the 60 leaves 70.
    while (m_cacheBytes > kCacheLimit && m_recency.size() > 1) {
        const int old = m_recency.takeFirst();
        auto o = m_cache.find(old);
        if (o != m_cache.end()) {
            m_cacheBytes -= o->second;
            m_cache.erase(o);
        }
    }
}

// Steps the cursor until the frame prepared last is target, or the first displayable one after it,
// and returns that index or -1. The next framePrepare() then yields its successor.
int NsGifPlayer::positionDecoder(int target)
{
    if (!m_decoder)
        return -1;
    // Going from the last frame to the first is a normal forward step, so it is not rewound and
    // the loop count goes on.
    const bool wrap = target == 0 && m_preparedIndex == m_frameCount - 1;
    // The cursor only moves forward, so other targets at or before it need a rewind, which also
    // clears the loop count. With five frames, going from 4 to 2 rewinds and prepares 0, 1 and 2;
    // going from 1 to 4 prepares 2, 3 and 4.
    if (m_preparedIndex < 0 || (target <= m_preparedIndex && !wrap)) {
        m_decoder->reset();
        m_preparedIndex = -1;
    }
    const int tries = std::max(1, m_frameCount);
    for (int i = 0; i < tries; ++i) {
        int frame = -1;
        quint32 delay = 0;
        if (m_decoder->framePrepare(&frame, &delay) != GifDecoder::Ok)
            return -1;
        m_preparedIndex = frame;
        if (frame >= target)
            return frame;
    }
    return -1;
}

void NsGifPlayer::play()
{
    if (!m_decoder || m_playing || m_frameCount <= 1)
        return;
    m_prepareErrors = 0;
    if (m_ended) {
        m_ended = false;
        if (!showFrame(0)) {
            // Puts the ended state back, so a later play() tries the restart again.
            m_ended = true;
            return;
        }
        // Replay counts its loops from the start again.
        m_decoder->reset();
        // Follows the rewound cursor. Without that rewind, positionDecoder(0) would get
        // ErrAnimationEnd, as the loop count of a finished animation is used up.
        m_preparedIndex = -1;
        positionDecoder(0);
        m_pendingSeek = -1;
    } else if (m_pendingSeek >= 0) {
        positionDecoder(m_pendingSeek);
        m_pendingSeek = -1;
    }
    const int d = frameDelay(m_currentIndex);
    m_playing = true;
    m_clock.restart();
    // The clock has just been restarted, so a time from the previous run would mean nothing.
    m_lastShownAt = -1;
    m_deadline = d;
    emit sigStateChanged(true);
    startFrameTimer(d);
}

void NsGifPlayer::onTick()
{
    if (!m_decoder || !m_playing)
        return;
    const qint64 now = m_clock.elapsed();
    // A timer that fires early is set again for the rest of the time.
    if (now < m_deadline) {
        startFrameTimer(int(m_deadline - now));
        return;
    }
    // Not sooner after the last frame handed on than its canvas allows.
    const qint64 earliest = m_lastShownAt < 0 ? now : m_lastShownAt + glim_image::anim::minShownIntervalMs(frameSize());
    if (now < earliest) {
        startFrameTimer(int(earliest - now));
        return;
    }
    // Must precede framePrepare(), so that the frame prepared is the one after the frame on show.
    if (m_pendingSeek >= 0) {
        positionDecoder(m_pendingSeek);
        m_pendingSeek = -1;
    }
    int frame = -1;
    quint32 delay = 0;
    const GifDecoder::Result r = m_decoder->framePrepare(&frame, &delay);
    if (r == GifDecoder::ErrAnimationEnd) {
        finishPlayback();
        return;
    }
    if (r != GifDecoder::Ok) {
        // Only the first failure in a row is logged. Retries come 100 ms apart, and the tenth
        // failure ends playback.
        if (++m_prepareErrors == 1)
            GLIM_ERROR(lcImgAnim) << "nsgif_frame_prepare" << GifDecoder::errorText(r);
        if (m_prepareErrors >= 10) {
            finishPlayback();
            return;
        }
        m_deadline = now + 100;
        startFrameTimer(100);
        return;
    }
    m_prepareErrors = 0;
    m_preparedIndex = frame;
    // Frames whose whole time has passed meanwhile are passed over: drawn into the canvas by the next decode,
    // never handed on.
    for (int passed = 0; delay != GifDecoder::kInfinite && m_deadline + qint64(delay) * 10 <= now &&
                         passed < m_frameCount;
         ++passed) {
        int nextFrame = -1;
        quint32 nextDelay = 0;
        if (m_decoder->framePrepare(&nextFrame, &nextDelay) != GifDecoder::Ok)
            break;
        // With a deadline of 1000, now at 1250 and delays of 10 centiseconds, two frames are
        // passed over and the deadline becomes 1200; the third would last until 1300, so it is
        // shown. The loop bound limits one tick to a single round of frames.
        m_deadline += qint64(delay) * 10;
        frame = nextFrame;
        delay = nextDelay;
        m_preparedIndex = frame;
    }
    if (!showFrame(frame)) {
        finishPlayback();
        return;
    }
    // kInfinite is a marker, not a time, so it is caught before the delay is added to the
    // deadline. The last frame stays visible.
    if (delay == GifDecoder::kInfinite) {
        finishPlayback();
        return;
    }
    m_lastShownAt = now;
    m_deadline += qint64(delay) * 10;
    // Drops any lag that is left, so that playback goes on from now and doesn't rush to catch up.
    if (m_deadline <= now)
        m_deadline = now;
    // The clock is read again, so time spent decoding counts as part of the delay.
    startFrameTimer(int(m_deadline - m_clock.elapsed()));
}

void NsGifPlayer::jumpToFrame(int index)
{
    if (!m_decoder || index < 0 || index >= m_frameCount || index == m_currentIndex)
        return;
    if (!showFrame(index))
        return;
    const int d = positionDecoder(index);
    // A different index means the requested frame is not displayable and the cursor went on to a
    // later one; the picture follows it.
    if (d >= 0 && d != index)
        showFrame(d);
    m_pendingSeek = -1;
    if (m_playing) {
        const int e = frameDelay(m_currentIndex);
        // The frame jumped to gets its full delay, counted from now.
        m_deadline = m_clock.elapsed() + e;
        startFrameTimer(e);
    }
}

QSize NsGifPlayer::frameSize() const
{
    if (!m_decoder)
        return {};
    return QSize(m_decoder->info().width, m_decoder->info().height);
}

int NsGifPlayer::frameCount() const
{
    return m_decoder ? m_decoder->info().frameCount : 0;
}

int NsGifPlayer::frameDelay(int index) const
{
    if (!m_decoder || index < 0 || index >= frameCount())
        return 100;
    const GifDecoder::FrameInfo* fi = m_decoder->frameInfo(index);
    if (!fi)
        return 100;
    // Centiseconds to milliseconds: 4 gives 40, and 0 is taken as 10 and gives 100.
    return int(fi->delayCs == 0 ? 10 : fi->delayCs) * 10;
}

int NsGifPlayer::loopCount() const
{
    if (!m_decoder)
        return 0;
    // The decoder uses 0 for endless play; here that becomes -1, as 0 stands for no file loaded.
    return m_decoder->info().loopMax == 0 ? -1 : m_decoder->info().loopMax;
}
