#include "viewers/picture/rasterformat.h"

#include <QIODevice>
#include <QImageReader>

namespace glim_image {

bool isDrawingFormat(const QByteArray& format)
{
    const QByteArray f = format.toLower();
    return f == "svg" || f == "svgz";
}

QByteArray signatureFormatOf(const QByteArray& head)
{
    // No plug-in here claims these bytes before Qt's own PNG reader or its JPEG plug-in would.
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

QByteArray rasterFormatOf(QIODevice* device)
{
    if (!device)
        return {};
    // Asking the plug-ins loads every one of them (a few milliseconds before the first picture); the formats most
    // pictures come in are told from their signature.
    if (QByteArray format = signatureFormatOf(device->peek(8)); !format.isEmpty())
        return format;
    const qint64 at = device->pos();
    // The plug-ins only peek at the first bytes here; nothing is parsed.
    const QByteArray format = QImageReader::imageFormat(device);
    if (device->pos() != at)
        device->seek(at);
    return isDrawingFormat(format) ? QByteArray() : format;
}

} // namespace glim_image
