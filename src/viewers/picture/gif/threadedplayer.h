#pragma once
// Runs an animation player on a thread of its own: the player decodes and times its frames there, and the
// user-interface side receives only the newest finished frame. Frames that arrive while the previous one is still
// unclaimed replace it, so at most one frame waits between the threads however slow the receiver is.

#include "viewers/picture/gif/animatedframesource.h"

#include <QMutex>
#include <QPointer>

#include <functional>
#include <memory>

class QThread;

class ThreadedPlayer : public AnimatedFrameSource {
    Q_OBJECT
public:
    using Factory = std::function<AnimatedFrameSource*()>;

    // `factory` makes the player; it runs on the player's thread.
    explicit ThreadedPlayer(Factory factory, QObject* parent = nullptr);
    ~ThreadedPlayer() override;

    // Starts loading on the player's thread and returns at once: false only for empty data. The first frame arrives
    // through sigFrameChanged, a failure through sigLoadFailed.
    bool load(const QByteArray& data) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_shown.playing; }
    void step(int delta) override;
    void jumpToFrame(int index) override;
    QImage currentImage() const override { return m_shown.frame; }
    QSize frameSize() const override { return m_shown.size; }
    int frameCount() const override { return m_shown.count; }
    int currentIndex() const override { return m_shown.index; }
    int frameDelay(int index) const override;
    int loopCount() const override { return m_shown.loops; }
    bool hasTransparency() const override { return m_shown.transparency; }

    // What the player reported last, taken over by the user-interface side as one piece.
    struct Snapshot {
        QImage frame;
        QSize size;
        int index = -1;
        int count = 0;
        int loops = 0;
        bool transparency = false;
        bool playing = false;
        bool loaded = false;
        bool failed = false;
        quint64 frameSerial = 0;
    };

    // The state both threads share, and the user-interface side's pick-up of the newest snapshot.
    struct Shared;
    void takeSnapshot();

signals:
    // Loading failed on the player's thread; the receiver may delete this object.
    void sigLoadFailed();

private:
    void post(std::function<void(AnimatedFrameSource*)> command);

    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread; commands run through it
    Snapshot m_shown;
};
