/*
 * Offers the "apng" format to Qt's image reader and makes an ApngHandler for each request.
 */
#include "viewers/picture/apng/apngimageplugin.h"

#include "viewers/picture/apng/apnghandler.h"

QImageIOPlugin::Capabilities ApngImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    // Only on request by name: content detection keeps choosing Qt's own "png".
    if (format != "apng")
        return {};
    // Without an open device the question is about the format in general, so the content is not
    // checked.
    if (!device || !device->isOpen())
        return CanRead;
    return ApngHandler::canRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* ApngImagePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new ApngHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
