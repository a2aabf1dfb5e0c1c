#pragma once
// The pictures of an icon container (ICO, CUR, ICNS) with the current one and a metadata map.

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSize>
#include <QString>

#include "viewers/picture/picturelog.h"

struct PictureImageItem {
    QImage image;
    QSize declaredSize;
    int bitDepth = 0;
    int colorCount = 0;
    int index = -1;
    QString sourcePath;
    QString label;
    bool isCurrent = false;

    // The declared size when it is valid and not empty, else the picture's own.
    QSize displaySize() const;
};

struct PictureImageList {
    QList<PictureImageItem> images;
    int currentIndex = 0;
    QMap<QString, QString> meta;

    bool hasCurrent() const { return !images.isEmpty() && currentItem() != nullptr; }
    const PictureImageItem* currentItem() const { return itemAt(currentIndex); }
    const PictureImageItem* itemAt(int index) const
    {
        return index >= 0 && index < images.size() ? &images[index] : nullptr;
    }
};

Q_DECLARE_METATYPE(PictureImageList)

struct IcoDirEntry {
    quint8 width = 0;
    quint8 height = 0;
    quint8 colorCount = 0;
    quint16 bitCount = 0;
};

namespace glim_image {

PictureImageList loadPictureImageList(const QString& path);
bool readIcoImages(PictureImageList& out, const QString& path);
// Same reading over bytes already in memory (the path only fills the items' source). The pictures kept hold at most
// `pixelBudget` pixels together; an entry that would pass it ends the reading.
bool readIcoData(PictureImageList& out, const QByteArray& data, const QString& path,
                 qint64 pixelBudget = kMaxContainerPixels);
// The size an ICO entry's own data claims (PNG header or bitmap header), or an invalid size.
QSize icoEntryDataSize(const QByteArray& data, int entry);
int chooseCurrentIcoImage(const QList<PictureImageItem>& items);

} // namespace glim_image
