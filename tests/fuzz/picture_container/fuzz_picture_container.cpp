// The animated containers: signatures and size fields, the GIF record scan and frame composition, the PNG chunk
// header scan and the "apng" reader.

#include "../picturefuzz.h"
#include "viewers/picture/apng/apnghandler.h"
#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/gif/gifdecoder.h"
#include "viewers/picture/picloadresult.h"

#include <QBuffer>
#include <QImage>

// Runs each input through several independent readers in turn: header checks, GifDecoder by frame
// index and then in sequence, and ApngHandler over a buffer. Their results are discarded, so only
// a crash, a sanitizer report or a time-out marks an input as bad. The application object is made
// here, before the first input arrives.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    glim_image::animatedContainerCode(bytes);
    glim_image::webpCanvasSize(bytes);
    ApngPlayer::estimateDecodedBytes(ApngPlayer::scanApngHeader(bytes));

    GifDecoder gif;
    gif.scan(bytes);
    // The cap bounds the time spent on one input: with 40 frames, only 0 to 15 are decoded.
    for (int i = 0; i < std::min(gif.info().frameCount, 16); ++i) {
        const QImage* canvas = nullptr;
        gif.frameDecode(i, &canvas);
    }
    int frame = 0;
    quint32 delay = 0;
    for (int i = 0; i < 20 && gif.framePrepare(&frame, &delay) == GifDecoder::Ok; ++i) {
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ApngHandler apng;
    apng.setDevice(&buffer);
    if (apng.canRead()) {
        const int n = std::min(apng.imageCount(), 16);
        // Runs backwards, so each jump goes to an earlier image: 4, 3, 2, 1, 0 for five.
        for (int i = n - 1; i >= 0; --i) {
            QImage img;
            if (apng.jumpToImage(i))
                apng.read(&img);
            apng.nextImageDelay();
        }
    }
    return 0;
}
