#pragma once
// A camera raw file read for ImgReader: its size and texts, then the preview and the full picture in the view style
// the reader is set to, told through the reader's signals.

#include "viewers/picture/raster/imgreader.h"

class QElapsedTimer;
class RawImageReader;

class ImgRawRead {
public:
    ImgRawRead(ImgReader& reader, const QSize& viewerSize, const ImgReader::ReaderConfig& config)
        : m_reader(reader), m_viewerSize(viewerSize), m_config(config)
    {
    }

    void run(const QString& path, qint64 fileSize);

private:
    QImage readFull(RawImageReader& raw, qint64 fileSize, qint64 limit, QElapsedTimer& timer);

    ImgReader& m_reader;
    const QSize& m_viewerSize;
    const ImgReader::ReaderConfig& m_config;
};
