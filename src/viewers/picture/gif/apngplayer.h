#pragma once
// Plays animated PNG through the "apng" image reader, falling back to Qt's "png" reader for the default image.

#include "viewers/picture/gif/animatedframesource.h"

#include <QBuffer>
#include <QHash>

#include <memory>

class QImageReader;

struct ApngHeaderInfo {
    qint64 width = 0;
    qint64 height = 0;
    int frameCount = 1;
    int loopCount = 1;
};

class ApngPlayer : public AnimatedPlayerBase {
    Q_OBJECT
public:
    explicit ApngPlayer(QObject* parent = nullptr);
    ~ApngPlayer() override;

    bool load(const QByteArray& data) override;
    QSize frameSize() const override { return m_frameSize; }
    int frameDelay(int index) const override;

    static ApngHeaderInfo scanApngHeader(const QByteArray& data);
    static qint64 estimateDecodedBytes(const ApngHeaderInfo& info);
    static constexpr qint64 kMaxDecodedBytes = 268435456;

    // How the default image of a canvas over the bound is read: at a reduced size that fits the canvas bound, or not
    // at all when even the reduced read would hold more than the bound (Qt's png reader scales 8-bit, non-interlaced
    // colour rows as it reads them; other kinds are decoded whole first).
    struct DefaultImagePlan {
        QSize size;
        bool decodable = false;
    };
    static DefaultImagePlan planDefaultImage(const QByteArray& data);
    // More pixels than this are not read even row by row: the time would be too long.
    static constexpr qint64 kMaxDefaultImagePixels = 536870912;

protected:
    bool isLoaded() const override { return m_reader != nullptr; }
    bool showFrame(int index) override;
    bool restartAtFirstFrame() override;

private:
    void reset();

    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    QHash<int, int> m_delays;
    bool m_singleImage = false;
    QSize m_frameSize;
};
