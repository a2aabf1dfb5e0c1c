// ICNS elements: masks, run-length colour planes and image streams.

#include "../picturefuzz.h"
#include "viewers/picture/icnsreader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PictureImageList list;
    glim_image::readIcnsData(list, bytes, "fuzz.icns");
    // The colour planes alone, as a 16 x 16 element with and without the prefix.
    glim_image::decodeIcnsRgbElement(bytes, 16, 16, false, bytes);
    glim_image::decodeIcnsRgbElement(bytes, 16, 16, true, QByteArray());
    return 0;
}
