/*
 * Creates the mpv players and serves what they share: the reader for media information, which can
 * be swapped process-wide, and the log level, passed on to the attached log relays when the option
 * changes.
 */
#include "viewers/media/kit/mpvmediakit.h"

#include "viewers/media/kit/ffmediainfo.h"
#include "viewers/media/kit/mpvlogrelay.h"
#include "viewers/media/kit/mpvplayer.h"

#include <mutex>

#include <mpv/client.h>

namespace glim_media {

namespace {
std::mutex g_readerLock;
MpvMediaKit::InfoReader g_reader;
} // namespace

bool MpvMediaKit::readInfo(const std::string& url, KitMediaInfo* info, const std::atomic<bool>* abort,
                           std::chrono::milliseconds timeout)
{
    InfoReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerLock);
        // The reader is copied so that the probe, which may take until its timeout, runs without
        // the lock; setInfoReader never waits for it.
        reader = g_reader;
    }
    if (reader)
        return reader(url, info, abort, timeout);
    return readMediaInfo(url, info, nullptr, timeout, abort);
}

void MpvMediaKit::setInfoReader(InfoReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_reader = std::move(reader);
}

MpvMediaKit::MpvMediaKit() = default;
MpvMediaKit::~MpvMediaKit() = default;

int MpvMediaKit::version() const
{
    return int(mpv_client_api_version());
}

std::unique_ptr<KitPlayer> MpvMediaKit::createPlayer()
{
    auto player = std::make_unique<MpvPlayer>(this);
    // A player whose mpv could not be set up is destroyed here, and the caller gets null instead.
    if (!player->valid())
        return nullptr;
    return player;
}

void MpvMediaKit::globalOptionChanged(const std::string& name)
{
    int level = 0;
    if (name != "logLevel" || !globalOption("logLevel", &level))
        return;
    MpvLogRelay::applyLevelToAll(level);
}

void MpvMediaKit::foreignGLContextDestroyed()
{
    // mpv keeps nothing in a context it did not render into through a render context; those are freed by the
    // player when its surface detaches.
}

} // namespace glim_media
