#pragma once
// The kit's media information, read with FFmpeg: container, metadata, chapters and the streams with their sizes,
// rotation, cover bytes and audio layout. Bounded: at most kMaxMetadata pairs per dictionary, kMaxChapters chapters,
// kMaxStreams streams and kMaxCoverBytes of cover art, and the probe stops after its time limit.

#include "viewers/media/kit/mediakit.h"

#include <atomic>
#include <chrono>

namespace glim_media {

inline constexpr int kMaxMetadata = 256;
inline constexpr size_t kMaxMetadataText = 4096;
inline constexpr int kMaxChapters = 4096;
inline constexpr int kMaxStreams = 256;
inline constexpr size_t kMaxCoverBytes = 32u * 1024 * 1024;
inline constexpr int kMaxProbePackets = 1024;

class FFInput;

// abort, when given, stops the read as soon as it turns true.
bool readMediaInfo(const std::string& url, KitMediaInfo* info, std::string* error,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10),
                   const std::atomic<bool>* abort = nullptr);
bool readMediaInfoFromBytes(const uint8_t* data, size_t size, KitMediaInfo* info,
                            std::chrono::milliseconds timeout = std::chrono::seconds(2));
// The information of an opened input.
void collectMediaInfo(const FFInput& input, KitMediaInfo* info);
// Reads the input's audio and video packets (at most kMaxProbePackets, all within timeout) until one decodes to a
// frame. False only when the input ended first; a stream without a decoder, a read that failed or timed out, or the
// packet bound leave the answer to the player.
bool decodesAFrame(FFInput& input, std::chrono::milliseconds timeout);

} // namespace glim_media
