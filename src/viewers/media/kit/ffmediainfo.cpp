/*
 * Fills a KitMediaInfo record from an FFmpeg input and then test-decodes packets to learn whether
 * the tracks hold frames. Both read functions open a local FFInput, copy the header data out of
 * it, and only then run the decode probe. The copying only reads the format context, while the
 * probe changes the streams' discard settings and consumes packets. Everything kept in the record
 * is copied, because the FFmpeg context ends with the local input. A failed open leaves an empty
 * record and returns false.
 */
#include "viewers/media/kit/ffmediainfo.h"

#include "viewers/media/kit/ffinput.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace glim_media {

namespace {

// Rescales a timestamp to milliseconds, rounding to the nearest: 1001 ticks of 1/30000 s become
// 33. An unset timestamp becomes 0, so a caller cannot tell it from a real zero.
qint64 toMs(int64_t value, AVRational base)
{
    if (value == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(value, base, AVRational{1, 1000});
}

KitMetadata readDictionary(const AVDictionary* dict)
{
    KitMetadata out;
    const AVDictionaryEntry* e = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back continues the walk. Repeated keys therefore stay as separate pairs, in dictionary
    // order.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) && int(out.size()) < kMaxMetadata) {
        std::string key = e->key ? e->key : "";
        std::string value = e->value ? e->value : "";
        if (key.size() > kMaxMetadataText)
            key.resize(kMaxMetadataText);
        if (value.size() > kMaxMetadataText)
            value.resize(kMaxMetadataText);
        out.emplace_back(std::move(key), std::move(value));
    }
    return out;
}

int streamRotation(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers, 36 bytes; shorter side data would be read past its
    // end.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted yields NaN, which must not reach lround.
    if (!std::isfinite(angle))
        return 0;
    return int(std::lround(angle));
}

} // namespace

void collectMediaInfo(const FFInput& input, KitMediaInfo* info)
{
    *info = KitMediaInfo{};
    const AVFormatContext* fmt = input.context();
    if (!fmt)
        return;
    // Container-level times count in microseconds, so a duration of 2,500,000 becomes 2500 ms.
    const AVRational us{1, AV_TIME_BASE};
    info->startTime = toMs(fmt->start_time, us);
    info->duration = fmt->duration == AV_NOPTS_VALUE ? 0 : toMs(fmt->duration, us);
    info->bitRate = fmt->bit_rate;
    info->format = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    info->metadata = readDictionary(fmt->metadata);
    for (unsigned i = 0; i < fmt->nb_chapters && int(i) < kMaxChapters; ++i) {
        const AVChapter* ch = fmt->chapters[i];
        KitChapter c;
        // Each chapter carries its own time base, unlike the container times above.
        c.startMs = toMs(ch->start, ch->time_base);
        c.endMs = toMs(ch->end, ch->time_base);
        if (const AVDictionaryEntry* t = av_dict_get(ch->metadata, "title", nullptr, 0)) {
            c.title = t->value ? t->value : "";
            if (c.title.size() > kMaxMetadataText)
                c.title.resize(kMaxMetadataText);
        }
        info->chapters.push_back(std::move(c));
    }
    for (unsigned i = 0; i < fmt->nb_streams && int(i) < kMaxStreams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            KitVideoStream v;
            v.width = par->width;
            v.height = par->height;
            v.rotation = streamRotation(st);
            v.metadata = readDictionary(st->metadata);
            // The size is tested as positive before the cast, since a negative int would turn into
            // a huge size_t. Cover art that is empty or over the limit leaves picture null, but
            // the stream is still listed.
            if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.data && st->attached_pic.size > 0 &&
                size_t(st->attached_pic.size) <= kMaxCoverBytes)
                v.picture = std::make_shared<const std::string>(reinterpret_cast<const char*>(st->attached_pic.data),
                                                                size_t(st->attached_pic.size));
            info->video.push_back(std::move(v));
            break;
        }
        case AVMEDIA_TYPE_AUDIO: {
            KitAudioStream a;
            a.sampleRate = par->sample_rate;
            a.channels = par->ch_layout.nb_channels;
            a.frameSize = par->frame_size;
            a.metadata = readDictionary(st->metadata);
            info->audio.push_back(std::move(a));
            break;
        }
        case AVMEDIA_TYPE_SUBTITLE: {
            KitSubtitleStream s;
            s.metadata = readDictionary(st->metadata);
            if (par->codec_id != AV_CODEC_ID_NONE)
                s.codec = avcodec_get_name(par->codec_id);
            info->subtitles.push_back(std::move(s));
            break;
        }
        // Data and attachment streams are left out, though they count towards kMaxStreams.
        // Positions in the per-type lists are thus not container stream indexes.
        default:
            break;
        }
    }
}

// Opens a decoder for each wanted stream, feeds packets until a real frame comes out, and drains
// the decoders at the end of the input. True also stands for "no verdict"; false needs either no
// wanted stream at all or a complete read without a frame.
bool decodesAFrame(FFInput& input, std::chrono::milliseconds timeout)
{
    AVFormatContext* fmt = input.context();
    if (!fmt)
        return false;
    std::vector<AVCodecContext*> decoders(fmt->nb_streams, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Every return from here on goes through this, or the decoders, frame and packet leak. The
    // FFmpeg free functions accept null, so it also works when only some of them were allocated.
    auto finish = [&](bool result) {
        for (AVCodecContext*& d : decoders)
            avcodec_free_context(&d);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        return result;
    };
    if (!pkt || !frame)
        return finish(true);
    bool anyStream = false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        // Cover art is excluded because its picture would decode and hide that the actual tracks
        // are empty.
        const bool wanted = int(i) < kMaxStreams && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) &&
                            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        // Lets the demuxer skip unwanted streams. Any of their packets that still arrive find no
        // decoder below and are dropped.
        st->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        if (!wanted)
            continue;
        anyStream = true;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!dec)
            return finish(true);
        decoders[i] = dec;
        // Frame threading would delay output by several packets; a single thread gives the first
        // frame sooner.
        dec->thread_count = 1;
        if (avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
            return finish(true);
    }
    if (!anyStream)
        return finish(false);
    auto frameOut = [&](AVCodecContext* dec) {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            // Judged before the unref, which resets these fields. An empty frame does not count,
            // and the loop goes on to the next one.
            const bool real = dec->codec_type == AVMEDIA_TYPE_AUDIO ? frame->nb_samples > 0 : frame->width > 0;
            av_frame_unref(frame);
            if (real)
                return true;
        }
        return false;
    };
    bool ended = false;
    // Armed once, so all reads of the loop share one timeout instead of getting one each.
    input.armDeadline(timeout);
    for (int n = 0; n < kMaxProbePackets && !ended; ++n) {
        const int ret = av_read_frame(fmt, pkt);
        if (ret == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (ret < 0)
            return finish(true); // out of time or a read error: no verdict
        const int index = pkt->stream_index;
        AVCodecContext* dec = index >= 0 && size_t(index) < decoders.size() ? decoders[size_t(index)] : nullptr;
        // A damaged packet may be followed by good ones: its error is no verdict.
        const bool decoded = dec && avcodec_send_packet(dec, pkt) >= 0 && frameOut(dec);
        // Released after each packet, decoded or not, since the next read overwrites it without
        // freeing.
        av_packet_unref(pkt);
        if (decoded)
            return finish(true);
    }
    // The packet bound was reached first, so the unread rest may still hold frames.
    if (!ended)
        return finish(true);
    for (AVCodecContext* dec : decoders) {
        if (!dec)
            continue;
        // A null packet starts draining. Decoders that reorder frames may hold back the only frame
        // of a very short file until then.
        avcodec_send_packet(dec, nullptr);
        if (frameOut(dec))
            return finish(true);
    }
    return finish(false);
}

bool readMediaInfo(const std::string& url, KitMediaInfo* info, std::string* error, std::chrono::milliseconds timeout,
                   const std::atomic<bool>* abort)
{
    FFInput input;
    if (!input.open(url, timeout, abort)) {
        if (error)
            *error = input.error();
        *info = KitMediaInfo{};
        return false;
    }
    collectMediaInfo(input, info);
    // The probe gets the time limit afresh after opening, so the whole call can outlast timeout.
    // Running out of time here leaves holdsFrames true and the call still succeeds.
    info->holdsFrames = decodesAFrame(input, timeout);
    return true;
}

bool readMediaInfoFromBytes(const uint8_t* data, size_t size, KitMediaInfo* info, std::chrono::milliseconds timeout)
{
    FFInput input;
    if (!input.openBytes(data, size, timeout)) {
        *info = KitMediaInfo{};
        return false;
    }
    collectMediaInfo(input, info);
    info->holdsFrames = decodesAFrame(input, timeout);
    return true;
}

} // namespace glim_media
