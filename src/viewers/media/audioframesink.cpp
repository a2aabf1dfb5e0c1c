/*
 * Builds the callback that turns one decoded audio frame into interleaved floats and pushes them
 * to the visualiser state. Frames it can't use are dropped, and every path returns 0.
 */
#include "viewers/media/audioframesink.h"

#include "viewers/media/visualizerstate.h"

#include <vector>

namespace glim_media {

KitPlayer::AudioFrameHandler visualizerFrameHandler(std::shared_ptr<VisualizerState> state)
{
    // The captured shared_ptr keeps the state alive for as long as the handler exists.
    return [state](const KitAudioFrame& frame) -> int {
        const int channels = frame.channels;
        const int samples = frame.samples;
        const int rate = frame.sampleRate;
        if (channels <= 0 || samples <= 0 || rate <= 0)
            return 0;
        const std::optional<SampleKind> kind = toSampleKind(frame.format);
        if (!kind || !frame.planes)
            return 0;
        const bool planar = isPlanarFormat(frame.format);
        if (planar && frame.planeCount <= 0)
            return 0;
        const int bps = bytesPerSample(*kind);
        // Bytes from one sample of a channel to its next. Interleaved 16-bit stereo gives 2 * 2 =
        // 4, with channels starting at offsets 0 and 2; planar 16-bit gives 2.
        const int strideBytes = planar ? bps : channels * bps;
        // Kept per thread, so its capacity is reused from frame to frame without a lock.
        thread_local std::vector<float> buffer;
        buffer.resize(size_t(samples) * size_t(channels));
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane;
            int offset;
            if (planar) {
                if (c >= frame.planeCount)
                    continue;
                plane = frame.planes[c];
                offset = 0;
            } else {
                plane = frame.planes[0];
                offset = c * bps;
            }
            if (!plane)
                continue;
            convertChannel(plane, *kind, strideBytes, offset, samples, channels, buffer.data() + c);
        }
        state->push(buffer.data(), channels, samples, rate);
        return 0;
    };
}

} // namespace glim_media
