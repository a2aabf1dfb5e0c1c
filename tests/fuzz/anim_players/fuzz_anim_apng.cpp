// The APNG player's frame walk: the chunk scan that counts frames, the "apng" reader's composition and the fallback
// to the default image.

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
    if (info.width * info.height > kFuzzMaxCanvas)
        return 0;
    ApngPlayer player;
    walkFrames(player, bytes);
    return 0;
}
