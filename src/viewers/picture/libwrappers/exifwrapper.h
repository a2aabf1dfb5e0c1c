#pragma once
// EXIF tags of a picture file through libexif, as tag name -> value text.

#include <QMap>
#include <QString>

namespace exifwrapper {
// maxSize 0 means no limit; a larger file is not parsed.
void getImgExifInfo(const QString& path, QMap<QString, QString>& out, quint64 maxSize);
// The same over bytes in memory.
void getExifInfoFromData(const QByteArray& data, QMap<QString, QString>& out);
} // namespace exifwrapper
