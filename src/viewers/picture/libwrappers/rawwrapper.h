#pragma once
// Camera raw files through LibRaw over a read-only mapping of the file.

#include "utilities/sharedreadfile.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class LibRaw;

class RawImageReader : public MapReadFile {
public:
    explicit RawImageReader(const QString& path);
    ~RawImageReader() override;

    bool resetFile();
    QMap<QString, QString> getInfo(bool withSize);
    QSize getSize();
    // The embedded thumbnail when it covers the target, else a half-size or full decode; an invalid target decodes
    // in full.
    QImage readImage(const QSize& target);
    QImage readThumbnail(const QSize& target);
    QImage readHelper(bool thumbnail, const QSize& target);

private:
    std::unique_ptr<LibRaw> m_raw;
    QString m_path;
};

namespace glim_image {
QStringList rawSuffixes();
QMap<QString, QString> rawInfo(const QString& path, bool withSize);
} // namespace glim_image
