// The WebP player's frame walk: the one-pass frame header walk, libwebp's animation decoder with restarts for
// random access, and the frame cache.

#include "animwalk.h"
#include "viewers/picture/gif/webpplayer.h"
#include "viewers/picture/picloadresult.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensurePictureFuzzApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    WebpPlayer::walkFrames(bytes, 1000);
    const QSize canvas = glim_image::webpCanvasSize(bytes);
    if (qint64(canvas.width()) * canvas.height() > kFuzzMaxCanvas)
        return 0;
    WebpPlayer player;
    walkFrames(player, bytes);
    return 0;
}
