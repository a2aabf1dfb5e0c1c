/*
 * Runs a second decoder on its own thread and hands its frames to a handler in step with a clock
 * supplied by the caller. start() launches run(), which opens the input, sets up the decoder and
 * then loops: read the clock, re-seek if it jumped, decode one frame, hold it until due, deliver
 * it. stop() and poke() talk to that thread through m_stop, m_poked and the condition variable,
 * which cut its waits short.
 */
#include "viewers/media/kit/ffaudiotap.h"

#include "viewers/media/kit/ffinput.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace glim_media {

namespace {
// Frames are handed out this far ahead of the clock, and a clock this far from the tap's position re-seeks it.
constexpr double kLead = 0.04;
// Must stay well above kLead, since the tap normally runs slightly ahead of the clock and would
// otherwise re-seek during plain playback.
constexpr double kJump = 0.5;
constexpr auto kOpenTimeout = std::chrono::seconds(10);
constexpr auto kReadTimeout = std::chrono::seconds(5);
} // namespace

FFAudioTap::FFAudioTap() = default;

FFAudioTap::~FFAudioTap()
{
    stop();
}

// Returns 0 for a format without a counterpart; run() then skips the handler but still moves its
// position past the frame.
int FFAudioTap::kitSampleFormat(int f)
{
    switch (f) {
    case AV_SAMPLE_FMT_U8:
        return kit::SampleU8;
    case AV_SAMPLE_FMT_U8P:
        return kit::SampleU8P;
    case AV_SAMPLE_FMT_S16:
        return kit::SampleS16;
    case AV_SAMPLE_FMT_S16P:
        return kit::SampleS16P;
    case AV_SAMPLE_FMT_S32:
        return kit::SampleS32;
    case AV_SAMPLE_FMT_S32P:
        return kit::SampleS32P;
    case AV_SAMPLE_FMT_FLT:
        return kit::SampleF32;
    case AV_SAMPLE_FMT_FLTP:
        return kit::SampleF32P;
    case AV_SAMPLE_FMT_DBL:
        return kit::SampleF64;
    case AV_SAMPLE_FMT_DBLP:
        return kit::SampleF64P;
    default:
        return 0;
    }
}

void FFAudioTap::start(const std::string& url, Clock clock, KitPlayer::AudioFrameHandler handler)
{
    // Joins a previous thread first: assigning to a std::thread that is still joinable terminates
    // the program.
    stop();
    // stop() leaves the flag set, so it has to be cleared before the new thread starts or run()
    // would quit at once.
    m_stop = false;
    m_thread = std::thread(&FFAudioTap::run, this, url, std::move(clock), std::move(handler));
}

// Returns only after the thread has ended, so the handler isn't called afterwards. Calling it
// again is harmless, but it must not be called from the clock or the handler, because the thread
// would then join itself.
void FFAudioTap::stop()
{
    m_stop = true;
    poke();
    if (m_thread.joinable())
        m_thread.join();
}

void FFAudioTap::poke()
{
    {
        // Setting the flag under the lock means a poke that arrives just before the wait isn't
        // lost: the predicate sees it and the wait returns at once.
        std::lock_guard<std::mutex> lock(m_lock);
        m_poked = true;
    }
    m_wake.notify_all();
}

// Sleeps for the given time or until poked, and uses up the poke. False means the tap is stopping
// and the caller must leave its loop.
bool FFAudioTap::waitFor(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, time, [this] { return m_poked || m_stop.load(); });
    m_poked = false;
    return !m_stop;
}

void FFAudioTap::run(std::string url, Clock clock, KitPlayer::AudioFrameHandler handler)
{
    FFInput input;
    // Passing m_stop lets stop() interrupt a slow open or read instead of waiting out the timeout.
    if (!input.open(url, kOpenTimeout, &m_stop))
        return;
    AVFormatContext* fmt = input.context();
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return;
    AVStream* st = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Frees whatever was allocated; the FFmpeg free functions accept null pointers. The input is a
    // local declared earlier, so it closes after the decoder is gone.
    auto cleanup = [&] {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
    };
    if (!dec || !pkt || !frame || avcodec_parameters_to_context(dec, st->codecpar) < 0) {
        cleanup();
        return;
    }
    dec->thread_count = 1;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        cleanup();
        return;
    }
    // Tells the demuxer to drop the packets of the other streams, such as video, so they cost
    // little to pass over.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const double base = av_q2d(st->time_base);
    double tapPos = 0;     // end of the last frame handed out, in seconds
    double skipUntil = -1; // after a seek: frames ending before this are dropped
    bool eof = false;
    bool haveFrame = false; // a decoded frame waits to be handed out

    // Seeks to a keyframe at or before the target, then lets skipUntil drop what precedes it. With
    // a time base of 1/1000, 12.5 s becomes timestamp 12500. The decoder must be flushed, or it
    // would go on with data from the old position. Setting tapPos to the target keeps the next
    // pass from seeing the same jump again.
    auto seekTo = [&](double seconds) {
        const int64_t ts = int64_t(std::max(0.0, seconds) / base);
        input.armDeadline(kReadTimeout);
        av_seek_frame(fmt, index, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(dec);
        tapPos = seconds;
        skipUntil = seconds;
        eof = false;
        // A frame still held is given up here; avcodec_receive_frame unreferences it before reuse.
        haveFrame = false;
    };

    while (!m_stop) {
        double now = 0;
        if (!clock(&now)) {
            if (!waitFor(std::chrono::milliseconds(30)))
                break;
            continue;
        }
        // With tapPos 11.9 and the clock at 12.0 the gap is 0.1 and decoding goes on; a clock at
        // 42.0 triggers a seek. This is also the way out of eof, for instance when playback loops
        // to the start.
        if (std::fabs(now - tapPos) > kJump)
            seekTo(now);
        if (!haveFrame) {
            if (eof) {
                if (!waitFor(std::chrono::milliseconds(30)))
                    break;
                continue;
            }
            const int rc = avcodec_receive_frame(dec, frame);
            if (rc == 0) {
                haveFrame = true;
            } else if (rc == AVERROR(EAGAIN)) {
                // Armed anew for each read, because the time spent waiting on the clock would
                // otherwise count against it.
                input.armDeadline(kReadTimeout);
                const int rr = av_read_frame(fmt, pkt);
                if (rr < 0) {
                    avcodec_send_packet(dec, nullptr);
                    eof = true; // a read error ends the tap's stream like its end
                    continue;
                }
                if (pkt->stream_index == index)
                    avcodec_send_packet(dec, pkt);
                av_packet_unref(pkt);
                continue;
            } else {
                eof = true;
                continue;
            }
        }
        const int64_t pts = frame->best_effort_timestamp;
        // A frame without a timestamp is taken to follow directly on the previous one.
        const double start = pts == AV_NOPTS_VALUE ? tapPos : pts * base;
        const double length = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0.0;
        // After a seek to 12.5, a frame covering 12.40 to 12.42 is dropped, while one covering
        // 12.49 to 12.51 is kept.
        if (skipUntil >= 0 && start + length < skipUntil) {
            av_frame_unref(frame);
            haveFrame = false;
            continue;
        }
        skipUntil = -1;
        // Not due yet. With the clock at 10.0 and a frame at 10.1, the wait is min(0.05, 0.06), so
        // 50 ms. The frame stays held through haveFrame, and the clock is read again after the
        // wait because it may have paused or jumped.
        if (start > now + kLead) {
            const double wait = std::min(0.05, start - now - kLead);
            if (!waitFor(std::chrono::milliseconds(std::max(1, int(wait * 1000)))))
                break;
            continue;
        }
        const int kitFormat = kitSampleFormat(frame->format);
        if (kitFormat != 0 && frame->nb_samples > 0) {
            KitAudioFrame out;
            out.channels = frame->ch_layout.nb_channels;
            out.samples = frame->nb_samples;
            out.sampleRate = frame->sample_rate;
            out.format = kitFormat;
            out.planeCount = av_sample_fmt_is_planar(AVSampleFormat(frame->format)) ? out.channels : 1;
            // Borrowed from the frame and released by the unref below, so the handler must copy
            // what it wants to keep. extended_data covers all planes, even with more channels than
            // the data array holds.
            out.planes = frame->extended_data;
            handler(out);
        }
        tapPos = start + length;
        av_frame_unref(frame);
        haveFrame = false;
    }
    cleanup();
}

} // namespace glim_media
