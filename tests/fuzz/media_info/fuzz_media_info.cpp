// Fuzz target: the kit's media-information reader over arbitrary bytes, and the "mem:" URL parser over the same bytes
// as text.
#include "viewers/media/kit/ffinput.h"
#include "viewers/media/kit/ffmediainfo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)glim_media::parseMemoryUrl(std::string_view(reinterpret_cast<const char*>(data), size));
    glim_media::KitMediaInfo info;
    if (glim_media::readMediaInfoFromBytes(data, size, &info, std::chrono::milliseconds(500))) {
        // Whatever the input, the reader keeps to its bounds.
        if (info.metadata.size() > size_t(glim_media::kMaxMetadata) ||
            info.chapters.size() > size_t(glim_media::kMaxChapters))
            __builtin_trap();
        for (const auto& v : info.video)
            if (v.picture && v.picture->size() > glim_media::kMaxCoverBytes)
                __builtin_trap();
    }
    return 0;
}
