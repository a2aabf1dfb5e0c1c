#pragma once
// Plays animated WebP through libwebp's animation decoder, with random access by restarting it and a 64 MiB cache.

#include "viewers/picture/gif/animatedframesource.h"

#include <QHash>
#include <QList>

struct WebPAnimDecoder;

class WebpPlayer : public AnimatedPlayerBase {
    Q_OBJECT
public:
    explicit WebpPlayer(QObject* parent = nullptr);
    ~WebpPlayer() override;

    bool load(const QByteArray& data) override;
    void jumpToFrame(int index) override;
    QSize frameSize() const override { return m_frameSize; }
    int frameDelay(int index) const override;

    static constexpr qint64 kCacheLimit = 67108864;

    // Frame delays and whether any frame has alpha, read from the frame headers in one pass.
    struct FrameWalk {
        QList<int> delays;
        bool anyAlpha = false;
    };
    static FrameWalk walkFrames(const QByteArray& data, int maxFrames);
    QList<int> cachedFrames() const { return m_recency; }
    // Frames the decoder produced since loading (for tests of the cache).
    int decodeCount() const { return m_decodeCount; }

protected:
    bool isLoaded() const override { return m_decoder != nullptr; }
    bool showFrame(int index) override;
    bool restartAtFirstFrame() override;

private:
    void reset();
    bool decodeFrame(int index);
    void cacheFrame(int index, const QImage& image);
    QImage takeCachedFrame(int index);

    WebPAnimDecoder* m_decoder = nullptr;
    QList<int> m_delays;
    int m_decodedIndex = -1;
    QHash<int, QImage> m_cache;
    glim_image::anim::FrameBuffers m_buffers;
    QList<int> m_recency;
    qint64 m_cacheBytes = 0;
    QSize m_frameSize;
    int m_decodeCount = 0;
};
