#pragma once
// Apple icon files: image-stream elements and run-length colour planes with 8-bit masks.

#include "viewers/picture/pictureimagelist.h"

#include <QByteArray>
#include <QImage>
#include <QList>

struct IcnsElementType {
    char code[5];
    int width;
    int height;
    enum Kind { NotDecoded, ImageStream, ColorPlanes } kind;
};

namespace glim_image {

const QList<IcnsElementType>& icnsElementTypes();
bool readIcnsImages(PictureImageList& out, const QString& path);
// Same reading over bytes already in memory (the path only fills the items' source). The pictures kept hold at most
// `pixelBudget` pixels together; an element that would pass it is left out.
bool readIcnsData(PictureImageList& out, const QByteArray& data, const QString& path,
                  qint64 pixelBudget = kMaxContainerPixels);
QImage decodeIcnsRgbElement(const QByteArray& payload, int width, int height, bool skipPrefix, const QByteArray& mask);
bool unpackIcnsChannels(const QByteArray& data, int pixelCount, QByteArray& r, QByteArray& g, QByteArray& b);
// Unpacks one channel from data[pos...]; `consumed` gets the input bytes used. True when exactly `expected` came out.
bool unpackIcnsChannel(const QByteArray& data, qsizetype pos, int expected, QByteArray& out, qsizetype& consumed);
int chooseCurrentIcnsImage(const QList<PictureImageItem>& items);

} // namespace glim_image
