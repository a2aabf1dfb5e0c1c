#pragma once
// JPEG through libjpeg-turbo, decoded straight into the picture's final buffer (32-bit, no conversion pass after), and
// at a DCT-scaled size when a smaller picture is asked for: a preview of a 150-megapixel photo never holds the whole.

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

class JpegDecoder {
public:
    enum class Status { Ok, Unsupported, Failed };

    // The stored size from the header, or an invalid size.
    static QSize readSize(QIODevice* device);
    // Decodes from the device's current position. `target`: the size wanted (invalid: the stored size); the decoder
    // scales by m/8 while decoding and smooths the rest. `maxPixels` bounds what is allocated.
    // Unsupported: a colour model this path does not take (CMYK); the caller uses another decoder.
    static Status decode(QIODevice* device, const QSize& target, qint64 maxPixels, QImage* out, QString* error);
    // The smallest m (1 to 8) at which m/8 of a stored size still covers `target` on both sides.
    static int scaleNumerator(const QSize& stored, const QSize& target);
};
