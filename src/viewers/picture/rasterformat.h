#pragma once
// Which of Qt's image plug-ins may decode outside input. Qt's SVG plug-in loads any local file an <image> names, so a
// drawing under a raster name (or inside an icon container) must never reach it: drawings go through our own SVG
// reader only, whose rules keep references inside the file's folder.

#include <QByteArray>

class QIODevice;

namespace glim_image {

// True for the formats of drawings ("svg", "svgz"), which the raster readers refuse.
bool isDrawingFormat(const QByteArray& format);
// "png" or "jpeg" for content that starts with that format's signature, else empty.
QByteArray signatureFormatOf(const QByteArray& head);
// The format the plug-ins recognise in the content (the device's position is kept); empty when none does, or when the
// content is a drawing.
QByteArray rasterFormatOf(QIODevice* device);

} // namespace glim_image
