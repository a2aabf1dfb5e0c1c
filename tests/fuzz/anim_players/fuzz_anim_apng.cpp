// The APNG player's frame walk: the chunk scan that counts frames, the "apng" reader's composition and the fallback
// to the default image, and the plan for reading an oversized default image reduced.

#include "animwalk.h"
#include "viewers/picture/gif/apngplayer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensurePictureFuzzApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ApngHeaderInfo info = ApngPlayer::scanApngHeader(bytes);
    // The reduced read of an oversized default image: what it promises stays within the canvas bound.
    const ApngPlayer::DefaultImagePlan plan = ApngPlayer::planDefaultImage(bytes);
    if (plan.decodable &&
        (plan.size.isEmpty() || qint64(plan.size.width()) * plan.size.height() > glim_image::anim::kMaxCanvasPixels))
        __builtin_trap();
    if (info.width * info.height > kFuzzMaxCanvas)
        return 0;
    ApngPlayer player;
    walkFrames(player, bytes);
    return 0;
}
