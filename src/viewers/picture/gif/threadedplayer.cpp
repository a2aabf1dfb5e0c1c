/*
 * Forwards commands to a player living on a private thread and brings its results back as
 * snapshots. Commands travel as queued calls through m_context, so they run in the order they were
 * issued. Results return through Shared: publish() updates the pending snapshot under the mutex
 * and queues takeSnapshot() on the host, which copies it into m_shown and emits the signals. The
 * getters answer from m_shown, so they may lag behind the player.
 */
#include "viewers/picture/gif/threadedplayer.h"

#include "viewers/picture/picturelog.h"

#include <QDeadlineTimer>
#include <QThread>

// The host and the queued lambdas hold this by shared_ptr, so it outlives a host destroyed while a
// decode is still running.
struct ThreadedPlayer::Shared {
    QMutex mutex;
    ThreadedPlayer* host = nullptr; // cleared by the host's destructor, under the mutex
    Snapshot pending;
    bool notifyPosted = false;
    bool loadDone = false;
    quint64 serial = 0;
    AnimatedFrameSource* player = nullptr; // used on the player's thread only
};

namespace {

// Runs on the player's thread: records what the player shows and wakes the host unless a wake-up is still pending.
void publish(const std::shared_ptr<ThreadedPlayer::Shared>& shared, const QImage& frame, bool failed)
{
    AnimatedFrameSource* p = shared->player;
    QMutexLocker lock(&shared->mutex);
    ThreadedPlayer::Snapshot& s = shared->pending;
    // After a failed load there is no player left, and the descriptive fields keep their previous
    // values.
    if (p) {
        s.size = p->frameSize();
        s.index = p->currentIndex();
        s.count = p->frameCount();
        s.loops = p->loopCount();
        s.transparency = p->hasTransparency();
        s.playing = p->isPlaying();
    }
    // A state change arrives with a null image; it must not wipe out a frame the host has yet to
    // collect.
    if (!frame.isNull()) {
        s.frame = frame;
        s.frameSerial = ++shared->serial;
    }
    s.failed = failed;
    s.loaded = shared->loadDone;
    // Frames shown while load() is still running are recorded but not announced; load() publishes
    // once itself when it has finished.
    if (!(shared->loadDone || failed) || shared->notifyPosted || !shared->host)
        return;
    shared->notifyPosted = true;
    // The host cannot go away while the mutex is held; once gone, Qt drops the posted call with it.
    ThreadedPlayer* host = shared->host;
    QMetaObject::invokeMethod(
        host, [host] { host->takeSnapshot(); }, Qt::QueuedConnection);
}

} // namespace

ThreadedPlayer::ThreadedPlayer(Factory factory, QObject* parent)
    : AnimatedFrameSource(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->host = this;
    // Created without a parent because the thread may have to outlive this object.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("glim-animation"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_context,
        [shared, factory = std::move(factory)] {
            // Made here rather than in the constructor so that the player, and the timers it
            // starts, belong to this thread.
            shared->player = factory();
            if (!shared->player)
                return;
            QObject::connect(shared->player, &AnimatedFrameSource::sigFrameChanged, shared->player,
                             [shared](const QImage& frame) { publish(shared, frame, false); });
            QObject::connect(shared->player, &AnimatedFrameSource::sigStateChanged, shared->player,
                             [shared](bool) { publish(shared, QImage(), false); });
        },
        Qt::QueuedConnection);
}

ThreadedPlayer::~ThreadedPlayer()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->host = nullptr;
    }
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_context,
        [shared] {
            // The player is deleted on the thread it lives on, after the commands queued earlier,
            // and only then is the event loop told to stop.
            delete shared->player;
            shared->player = nullptr;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A frame being decoded is not waited for long: the thread then finishes and deletes itself.
    if (m_thread->wait(QDeadlineTimer(20))) {
        delete m_thread;
    } else {
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
}

bool ThreadedPlayer::load(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_context,
        [shared, data] {
            AnimatedFrameSource* p = shared->player;
            const bool ok = p && p->load(data);
            {
                QMutexLocker lock(&shared->mutex);
                // Has to be set before publish() below, which stays silent until it sees loadDone
                // or a failure.
                shared->loadDone = ok;
            }
            if (ok) {
                publish(shared, p->currentImage(), false);
                return;
            }
            // Without a player, commands posted later do nothing, and another load() on this
            // object fails as well.
            delete shared->player;
            shared->player = nullptr;
            publish(shared, QImage(), true);
        },
        Qt::QueuedConnection);
    return true;
}

void ThreadedPlayer::post(std::function<void(AnimatedFrameSource*)> command)
{
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_context,
        [shared, command = std::move(command)] {
            if (shared->player)
                command(shared->player);
        },
        Qt::QueuedConnection);
}

void ThreadedPlayer::takeSnapshot()
{
    Snapshot s;
    {
        QMutexLocker lock(&m_shared->mutex);
        s = m_shared->pending;
        // Emptied so that a later state-only update does not deliver the same picture again.
        m_shared->pending.frame = QImage();
        // Cleared under the same lock as the copy: whatever is published after this point posts a
        // new wake-up, so no update is stranded.
        m_shared->notifyPosted = false;
    }
    if (s.failed) {
        m_shown = Snapshot();
        emit sigLoadFailed();
        return; // the receiver may have deleted this object
    }
    const bool newFrame = !s.frame.isNull() && s.frameSerial != m_shown.frameSerial;
    const bool wasPlaying = m_shown.playing;
    // A state-only snapshot has no image, so the shown one is carried over; otherwise
    // currentImage() would turn null on every pause.
    if (!newFrame) {
        s.frame = m_shown.frame;
        s.frameSerial = m_shown.frameSerial;
    }
    m_shown = s;
    // A slot connected to the first signal may delete this object, so it is checked before m_shown
    // is read again.
    QPointer<ThreadedPlayer> self(this);
    if (newFrame)
        emit sigFrameChanged(m_shown.frame);
    if (self && m_shown.playing != wasPlaying)
        emit sigStateChanged(m_shown.playing);
}

void ThreadedPlayer::play()
{
    post([](AnimatedFrameSource* p) { p->play(); });
}

void ThreadedPlayer::pause()
{
    post([](AnimatedFrameSource* p) { p->pause(); });
}

void ThreadedPlayer::step(int delta)
{
    post([delta](AnimatedFrameSource* p) { p->step(delta); });
}

void ThreadedPlayer::jumpToFrame(int index)
{
    post([index](AnimatedFrameSource* p) { p->jumpToFrame(index); });
}

int ThreadedPlayer::frameDelay(int) const
{
    // The delays stay with the player on its thread; this side never times frames.
    return 100;
}
