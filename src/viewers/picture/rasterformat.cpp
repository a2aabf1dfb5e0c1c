#include "viewers/picture/rasterformat.h"

#include <QIODevice>
#include <QImageReader>

namespace glim_image {

bool isDrawingFormat(const QByteArray& format)
{
    const QByteArray f = format.toLower();
    return f == "svg" || f == "svgz";
}

QByteArray rasterFormatOf(QIODevice* device)
{
    if (!device)
        return {};
    const qint64 at = device->pos();
    // The plug-ins only peek at the first bytes here; nothing is parsed.
    const QByteArray format = QImageReader::imageFormat(device);
    if (device->pos() != at)
        device->seek(at);
    return isDrawingFormat(format) ? QByteArray() : format;
}

} // namespace glim_image
