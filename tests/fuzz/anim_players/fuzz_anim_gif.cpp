// The GIF player's frame walk: the record scan, composition with disposal, the animation cursor and the cache.

#include "animwalk.h"
#include "viewers/picture/gif/nsgifplayer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensurePictureFuzzApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 10) {
        const qint64 w = data[6] | (data[7] << 8), h = data[8] | (data[9] << 8);
        if (w * h > kFuzzMaxCanvas)
            return 0;
    }
    NsGifPlayer player;
    walkFrames(player, bytes);
    return 0;
}
