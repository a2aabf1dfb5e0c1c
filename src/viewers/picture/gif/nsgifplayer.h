/*
 * Declares a GIF player that counts as loaded exactly while it owns a decoder, and that supplies
 * frames, sizes and delays to the playback logic inherited from AnimatedPlayerBase. Its cache is
 * spread over the image table, the index list and the byte total, so a change to one has to be
 * matched in the others.
 */
#pragma once
// Plays GIF files: frames from the GIF decoder, a 64 MiB frame cache and the shared deadline timing.

#include "viewers/picture/gif/animatedframesource.h"
#include "viewers/picture/gif/gifdecoder.h"

#include <QHash>
#include <QList>

#include <memory>

class NsGifPlayer : public AnimatedPlayerBase {
    Q_OBJECT
public:
    explicit NsGifPlayer(QObject* parent = nullptr);
    ~NsGifPlayer() override;

    bool load(const QByteArray& data) override;
    void play() override;
    void jumpToFrame(int index) override;
    QSize frameSize() const override;
    int frameCount() const override;
    int frameDelay(int index) const override;
    int loopCount() const override;

    // Counted in bytes: a 1000x1000 frame at four bytes per pixel takes 4,000,000, so sixteen such
    // frames fit.
    static constexpr qint64 kCacheLimit = 67108864;
    // For tests: which frames are cached and their total size.
    QList<int> cachedFrames() const { return m_recency; }
    qint64 cacheBytes() const { return m_cacheBytes; }
    const GifDecoder* decoder() const { return m_decoder.get(); }

public slots:
    void onTick() override;

protected:
    bool isLoaded() const override { return m_decoder != nullptr; }
    bool showFrame(int index) override;

private:
    void reset();
    int positionDecoder(int target);
    void cacheFrame(int index, const QImage& image);

    std::unique_ptr<GifDecoder> m_decoder;
    int m_preparedIndex = -1;
    int m_pendingSeek = -1;
    int m_prepareErrors = 0;
    QHash<int, QPair<QImage, qint64>> m_cache;
    glim_image::anim::FrameBuffers m_buffers;
    QList<int> m_recency;
    qint64 m_cacheBytes = 0;
};
