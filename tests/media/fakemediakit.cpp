/*
 * Calls arriving through the player interface are written as short texts into `calls`, while
 * handlers are stored rather than run. A test then plays the other side: the fire functions and
 * completeSeek look up the stored handler and run it on the test's own thread. The kit creates the
 * players and takes over a player's call list when that player is destroyed.
 */
#include "media/fakemediakit.h"

using namespace glim_media;

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

FakeKitPlayer::~FakeKitPlayer()
{
    // Copied to the kit so a test can still read the calls after the player is gone. The kit must
    // therefore outlive its players; a player made without a kit has a null owner and skips this.
    if (owner)
        owner->lastDestroyedCalls = calls;
}

void FakeKitPlayer::setDecoders(int type, const std::vector<std::string>& names)
{
    QStringList n;
    for (const auto& s : names)
        n << q(s);
    // Type 1 with names A and B is recorded as "setDecoders(1,A,B)".
    calls << QStringLiteral("setDecoders(%1,%2)").arg(type).arg(n.join(QLatin1Char(',')));
}

void FakeKitPlayer::setMedia(const std::string& url)
{
    calls << QStringLiteral("setMedia(%1)").arg(q(url));
}

void FakeKitPlayer::setMediaForType(const std::string& url, int type)
{
    calls << QStringLiteral("setMediaForType(%1,%2)").arg(q(url)).arg(type);
    // Stays -1 when the url is not in acceptedSubtitles. With one stream already in `info`, an
    // accepted url is appended as the second and reported as track 1.
    int track = -1;
    for (const auto& [u, s] : acceptedSubtitles) {
        if (u == url) {
            info.subtitles.push_back(s);
            track = int(info.subtitles.size()) - 1;
        }
    }
    // Runs before setMediaForType returns, on the caller's thread.
    if (subtitleHandler)
        subtitleHandler(url, track, track >= 0 ? kit::SubtitleAdded : kit::SubtitleUnreadable);
}

void FakeKitPlayer::setNextMedia(const char*, qint64 startPosition)
{
    calls << QStringLiteral("setNextMedia(%1)").arg(startPosition);
}

void FakeKitPlayer::prepare(qint64 startMs, std::function<bool(qint64, bool*)>, int flags)
{
    calls << QStringLiteral("prepare(%1,%2)").arg(startMs).arg(flags);
}

void FakeKitPlayer::setState(int s)
{
    calls << QStringLiteral("setState(%1)").arg(s);
    // Only stores the state; the state handler runs when the test calls fireState.
    m_state = s;
}

bool FakeKitPlayer::waitFor(int s, long)
{
    calls << QStringLiteral("waitFor(%1)").arg(s);
    // Answers at once from the stored state and never blocks.
    return m_state == s;
}

void FakeKitPlayer::onStateChanged(StateHandler handler)
{
    calls << (handler ? QStringLiteral("onStateChanged") : QStringLiteral("onStateChanged(none)"));
    stateHandler = std::move(handler);
}

void FakeKitPlayer::onMediaStatus(StatusHandler handler)
{
    calls << (handler ? QStringLiteral("onMediaStatus") : QStringLiteral("onMediaStatus(none)"));
    statusHandler = std::move(handler);
}

KitMediaInfo FakeKitPlayer::mediaInfo() const
{
    return info;
}

void FakeKitPlayer::setActiveTracks(int type, const std::set<int>& tracks)
{
    QStringList t;
    // A std::set iterates in ascending order, so tracks 2 and 0 are recorded as "{0,2}" and an
    // empty set as "{}".
    for (int i : tracks)
        t << QString::number(i);
    calls << QStringLiteral("setActiveTracks(%1,{%2})").arg(type).arg(t.join(QLatin1Char(',')));
}

bool FakeKitPlayer::seek(qint64 position, int flags, SeekHandler handler)
{
    calls << QStringLiteral("seek(%1,0x%2)").arg(position).arg(flags, 0, 16);
    // A refused seek still shows up in `calls`, but its handler is dropped and `seeks` stays
    // unchanged.
    if (refuseSeeks)
        return false;
    std::lock_guard<std::mutex> g(lock);
    seekHandlers.push_back(std::move(handler));
    seeks.push_back(position);
    seekFlags.push_back(flags);
    return true;
}

void FakeKitPlayer::setPlaybackRate(float r)
{
    rate = r;
    calls << QStringLiteral("setPlaybackRate(%1)").arg(double(r));
}

void FakeKitPlayer::setLoop(int count)
{
    calls << QStringLiteral("setLoop(%1)").arg(count);
}

void FakeKitPlayer::setVolume(float v)
{
    volume = v;
    calls << QStringLiteral("setVolume(%1)").arg(double(v));
}

void FakeKitPlayer::setVideoSurfaceSize(int width, int height, void*)
{
    calls << QStringLiteral("setVideoSurfaceSize(%1,%2)").arg(width).arg(height);
}

void FakeKitPlayer::setRenderCallback(RenderHandler handler)
{
    calls << (handler ? QStringLiteral("setRenderCallback") : QStringLiteral("setRenderCallback(none)"));
    renderHandler = std::move(handler);
}

double FakeKitPlayer::renderVideo(void*)
{
    calls << QStringLiteral("renderVideo");
    return 1.0;
}

void FakeKitPlayer::setBackgroundColor(float, float, float, float, void*)
{
    calls << QStringLiteral("setBackgroundColor");
}

void FakeKitPlayer::rotate(int degrees, void*)
{
    calls << QStringLiteral("rotate(%1)").arg(degrees);
}

void FakeKitPlayer::setRenderAPI(const KitRenderAPI*, void*)
{
    calls << QStringLiteral("setRenderAPI");
}

void FakeKitPlayer::snapshot(KitSnapshot*, SnapshotHandler handler, void*)
{
    // Counted instead of being added to `calls`; a newer request replaces the stored handler.
    ++snapshotRequests;
    snapshotHandler = std::move(handler);
}

void FakeKitPlayer::onAudioFrame(AudioFrameHandler handler)
{
    calls << (handler ? QStringLiteral("onAudioFrame") : QStringLiteral("onAudioFrame(none)"));
    audioHandler = std::move(handler);
}

void FakeKitPlayer::completeSeek(qint64 ret)
{
    SeekHandler h;
    {
        // The lock covers only the queue. The handler runs after it is released, because a handler
        // that calls seek() would otherwise block on the same mutex.
        std::lock_guard<std::mutex> g(lock);
        if (seekHandlers.empty())
            return;
        // Oldest first: after seeks to 100 and 200, the first completeSeek answers the seek to
        // 100.
        h = seekHandlers.front();
        seekHandlers.erase(seekHandlers.begin());
    }
    if (h)
        h(ret);
}

void FakeKitPlayer::fireState(int s)
{
    // Stored before the handler runs, so state() called from inside it returns the new value.
    m_state = s;
    // A copy keeps the running function alive if the handler replaces itself through
    // onStateChanged.
    const StateHandler handler = stateHandler;
    if (handler)
        handler(s);
}

void FakeKitPlayer::fireStatus(uint32_t s)
{
    // The handler gets both values: going from 0 to 4 calls it with (0, 4).
    const uint32_t old = status;
    status = s;
    const StatusHandler handler = statusHandler;
    if (handler)
        handler(old, s);
}

std::string FakeKitPlayer::fireSnapshot(const KitSnapshot* result)
{
    return snapshotHandler ? snapshotHandler(result, 0.0) : std::string("no handler");
}

int FakeKitPlayer::fireAudio(const KitAudioFrame& frame)
{
    return audioHandler ? audioHandler(frame) : -1;
}

FakeMediaKit::FakeMediaKit() = default;
FakeMediaKit::~FakeMediaKit() = default;

std::unique_ptr<KitPlayer> FakeMediaKit::createPlayer()
{
    auto p = std::make_unique<FakeKitPlayer>();
    // Taken at creation; changing the kit's flag later does not affect existing players.
    p->audioEntry = audioEntry;
    p->owner = this;
    last = p.get();
    ++created;
    return p;
}
