#pragma once
// Reads animated PNG: each frame is rebuilt as a plain PNG and decoded by Qt's own reader, then composed on the
// canvas with its dispose and blend operations. Going back recomposes from the nearest key frame.

#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QRect>

class ApngHandler : public QImageIOHandler {
public:
    ApngHandler() = default;

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;
    int imageCount() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    int currentImageNumber() const override;
    int nextImageDelay() const override;
    int loopCount() const override;

    static bool canRead(QIODevice* device);

    // Largest input read into memory.
    static constexpr qint64 kMaxInputBytes = 512ll * 1024 * 1024;

private:
    struct Frame {
        QRect rect;
        int delayMs = 100;
        int dispose = 0;        // 0 none, 1 background, 2 previous
        int blend = 0;          // 0 source, 1 over
        QList<QByteArray> data; // zlib stream pieces (IDAT or fdAT payloads without sequence numbers)
    };
    bool parse() const;
    QImage decodeFrame(int index) const;
    bool isKeyFrame(int index) const;
    QImage::Format canvasFormat() const;
    bool compose(int index);

    mutable bool m_parsed = false;
    mutable bool m_valid = false;
    mutable QByteArray m_ihdr;         // IHDR payload
    mutable QList<QByteArray> m_extra; // chunks before the image data that every frame needs (PLTE, tRNS, ...)
    mutable QList<Frame> m_frames;
    mutable QSize m_size;
    mutable int m_plays = 0;
    mutable bool m_animated = false;
    mutable bool m_opaque = false; // no frame can show a transparent pixel: compose without alpha
    mutable QByteArray m_plain;    // the whole file, for a PNG without animation

    QImage m_canvas;
    int m_composed = -1;
    QImage m_saved;
    int m_next = 0;
    int m_lastRead = -1;
};
