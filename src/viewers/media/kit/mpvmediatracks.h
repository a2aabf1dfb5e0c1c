#pragma once
// What a player knows of its file's streams: the media information and the external subtitle files added to it,
// each read on a thread of its own, and those subtitles given to mpv once each (with the load, or once loaded).

#include "viewers/media/kit/mediakit.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct mpv_handle;

namespace glim_media {

class MpvMediaTracks {
public:
    // loaded: whether mpv has the file open (the player's flag).
    explicit MpvMediaTracks(const std::atomic<bool>& loaded);
    ~MpvMediaTracks();
    MpvMediaTracks(const MpvMediaTracks&) = delete;
    MpvMediaTracks& operator=(const MpvMediaTracks&) = delete;

    // The mpv the subtitles go to; none until it is initialised.
    void setHandle(mpv_handle* mpv) { m_mpv = mpv; }
    // Forgets what was known and reads the information of a new file.
    void setMedia(const std::string& url);
    void addSubtitle(const std::string& url);
    KitMediaInfo mediaInfo() const;
    bool mediaInfoReady() const;
    void onMediaInfo(KitPlayer::InfoHandler handler);
    void onExternalSubtitle(KitPlayer::SubtitleHandler handler);
    // The subtitles the load can take as options; they count as given.
    std::vector<std::string> takeSubtitlesForLoad();
    // Gives mpv the external subtitles recorded since the load began (mpv takes them only once a file is loaded).
    void addPendingSubtitles();
    // Drops the handlers and ends the reads: those still running stop at their next check, and are joined.
    void stop();

private:
    // Runs a job that reads a file on a thread of its own; joined when the player goes.
    void startWorker(std::function<void()> job);
    void readInfo(uint64_t generation, const std::string& url);
    void addSubtitleFile(const std::string& url);

    const std::atomic<bool>& m_loaded;
    mpv_handle* m_mpv = nullptr;

    mutable std::mutex m_lock; // handlers, info, tracks
    KitPlayer::InfoHandler m_infoHandler;
    KitPlayer::SubtitleHandler m_subtitleHandler;
    bool m_infoRead = false;
    uint64_t m_infoGeneration = 0;
    KitMediaInfo m_info;
    std::vector<std::pair<std::string, KitSubtitleStream>> m_externalSubtitles;
    std::set<std::string> m_subtitlesGiven; // external subtitles mpv already has

    std::mutex m_workersLock;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_abort{false};
};

} // namespace glim_media
