// EXIF blocks, bare or inside a JPEG.

#include "viewers/picture/libwrappers/exifwrapper.h"

#include <QMap>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QMap<QString, QString> out;
    exifwrapper::getExifInfoFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), out);
    return 0;
}
