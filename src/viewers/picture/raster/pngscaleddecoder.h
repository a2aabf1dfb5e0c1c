#pragma once
// PNG pictures too large to decode whole: rows are read one at a time and averaged into a smaller picture, so a
// 20000 x 20000 PNG shows at the viewer's size while never more than a row of the original is held.

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

class PngScaledDecoder {
public:
    // Decodes from the device's current position into a picture of `target` size (premultiplied ARGB32), or a null
    // picture with `error` set. Interlaced pictures are refused: their rows come in passes over the whole.
    static QImage decode(QIODevice* device, const QSize& target, QString* error);
};
