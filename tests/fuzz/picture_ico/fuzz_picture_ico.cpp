// ICO and CUR directories with their pictures.

#include "../picturefuzz.h"
#include "viewers/picture/pictureimagelist.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureImageList list;
    glim_image::readIcoData(list, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "fuzz.ico");
    return 0;
}
