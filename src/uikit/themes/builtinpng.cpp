/*
 * Reads one PNG with format detection switched off before the read.
 */
#include "builtinpng.h"

#include <QImageReader>

QImage readBuiltInPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
