#pragma once
// The interface of the animation players, and the deadline timing the players share.

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

namespace glim_image::anim {
// What a player may hold decoded at once: the decoder's canvas, the frame being handed on, the frame on screen and a
// saved area for disposal. The canvas is bounded so that these together stay within kMaxHeldBytes, whatever the
// file's header or frame count says.
constexpr int kFramesHeld = 4;
constexpr qint64 kMaxHeldBytes = 268435456;                          // 256 MiB
constexpr qint64 kMaxCanvasPixels = kMaxHeldBytes / 4 / kFramesHeld; // 16 MP, e.g. 4096 x 4096
// More frames than this are not played (the rest of a longer file is ignored).
constexpr int kMaxFrames = 100000;

inline bool canvasTooLarge(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return false;
    return width > kMaxCanvasPixels || height > kMaxCanvasPixels || width * height > kMaxCanvasPixels;
}
// Handing a frame on costs work in proportion to its canvas (the copy made for the screen, its scaling to the view),
// so frames are handed on no more often than this, whatever the file's delays ask: kShownPixelsPerSecond canvas
// pixels a second, about one core. The frames between are passed over on the animation's own timeline (GIF, WebP;
// an APNG's delays are known only once read, so it mostly waits). A 4096 x 4096 canvas gets about 10 frames a
// second, 1920 x 1080 about 77; a small one is never held back.
constexpr qint64 kShownPixelsPerSecond = 160000000;
int minShownIntervalMs(const QSize& canvas);
// A frame in the form the screen paints from without converting or scanning it again on the user-interface thread:
// premultiplied, and RGB32 when no pixel is transparent. Made on the player's thread; converts in place when the
// frame is not shared.
QImage screenReady(QImage frame);

// Two images a player copies its frames into for the screen: a slot is written again once nothing else holds it
// (the screen took a later frame), so that playing large frames does not map, fault in and free a canvas-sized
// buffer for each one. While both are held, a fresh image takes the place of the older, as each frame had before.
class FrameBuffers {
public:
    // `frame`, of any format, in the form screenReady gives.
    QImage screenReadyCopy(const QImage& frame);
    void clear();

private:
    QImage m_slots[2];
    int m_last = 0; // the slot returned last
};
} // namespace glim_image::anim

class AnimatedFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool load(const QByteArray& data) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void step(int delta) = 0;
    virtual void jumpToFrame(int index) = 0;
    virtual QImage currentImage() const = 0;
    virtual QSize frameSize() const = 0;
    virtual int frameCount() const = 0;
    virtual int currentIndex() const = 0;
    virtual int frameDelay(int index) const = 0;
    virtual int loopCount() const = 0;
    virtual bool hasTransparency() const = 0;

signals:
    void sigFrameChanged(QImage frame);
    void sigStateChanged(bool playing);
};

// Playback state and the deadline rules shared by the players. A frame is due at a deadline on the elapsed clock
// that advances by each frame's delay, so timer latency never accumulates into drift.
class AnimatedPlayerBase : public AnimatedFrameSource {
    Q_OBJECT
public:
    explicit AnimatedPlayerBase(QObject* parent = nullptr);

    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    void step(int delta) override;
    void jumpToFrame(int index) override;
    QImage currentImage() const override { return m_currentImage; }
    int frameCount() const override { return m_frameCount; }
    int currentIndex() const override { return m_currentIndex; }
    int loopCount() const override { return m_loopCount; }
    bool hasTransparency() const override { return m_hasTransparency; }

public slots:
    virtual void onTick();

protected:
    virtual bool isLoaded() const = 0;
    // Makes a frame current and emits sigFrameChanged; false leaves the previous frame current.
    virtual bool showFrame(int index) = 0;
    // Shows frame 0 again when play starts after the end; false cancels the play.
    virtual bool restartAtFirstFrame() { return showFrame(0); }

    void startFrameTimer(int ms);
    void finishPlayback();
    void resetPlayback();

    QByteArray m_data;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_deadline = 0;
    bool m_playing = false;
    bool m_ended = false;
    int m_currentIndex = -1;
    int m_frameCount = 0;
    int m_loopCount = 1;
    int m_completedLoops = 0;
    QImage m_currentImage;
    bool m_hasTransparency = false;
    qint64 m_lastShownAt = -1; // on m_clock, when the last frame was handed on; -1 before the first of a play
};
