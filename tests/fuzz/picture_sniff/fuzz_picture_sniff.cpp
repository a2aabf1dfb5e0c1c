// The heads of PNG and WebP files that decide whether a picture is animated: the chunk walk and the VP8X flag.

#include "viewers/picture/imgvar.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ranOut = false;
    const bool apng = glim_image::scanApngChunks(head, &ranOut);
    // A decision and running out of data exclude each other.
    if (apng && ranOut)
        __builtin_trap();
    glim_image::isAnimatedWebpHeader(head);
    return 0;
}
