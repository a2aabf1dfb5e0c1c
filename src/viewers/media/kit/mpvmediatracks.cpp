/*
 * Reads media information and external subtitle files on worker threads and hands the subtitles on
 * to mpv. setMedia and addSubtitle start workers, which store their result under m_lock and then
 * call a copy of the handler with the lock released. A generation number keeps a slow read from
 * overwriting the data of a newer file. Stopping raises m_abort and joins the workers, so it must
 * happen while the mpv handle is still alive.
 */
#include "viewers/media/kit/mpvmediatracks.h"

#include "viewers/media/kit/mpvmediakit.h"

#include <filesystem>

#include <mpv/client.h>

namespace glim_media {

MpvMediaTracks::MpvMediaTracks(const std::atomic<bool>& loaded) : m_loaded(loaded) {}

MpvMediaTracks::~MpvMediaTracks()
{
    stop();
}

void MpvMediaTracks::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_infoHandler = nullptr;
        m_subtitleHandler = nullptr;
    }
    // Reads still running stop at their next check; none outlives mpv or the mapping it reads.
    m_abort = true;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        // The threads are moved out so that joining happens without the lock. As startWorker tests
        // m_abort under the same lock, a job either got into this list or sees the flag and never
        // starts.
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
}

void MpvMediaTracks::startWorker(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (!m_abort)
        m_workers.emplace_back(std::move(job));
}

void MpvMediaTracks::setMedia(const std::string& url)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty url has nothing to read, so its information counts as ready at once and no
        // handler is called.
        m_infoRead = url.empty();
        m_info = KitMediaInfo{};
        m_externalSubtitles.clear();
        m_subtitlesGiven.clear();
        // Workers of earlier files keep their old number: if file A started with 1 and file B
        // makes this 2, A's late result fails the comparison in readInfo and is dropped.
        generation = ++m_infoGeneration;
    }
    if (!url.empty())
        startWorker([this, generation, url] { readInfo(generation, url); });
}

void MpvMediaTracks::readInfo(uint64_t generation, const std::string& url)
{
    // The probe and the frame check take up to their time limit; no lock is held meanwhile.
    KitMediaInfo info;
    // A failed probe still counts as read: the information is emptied, and the handler is called
    // so that nobody waits forever.
    if (!MpvMediaKit::readInfo(url, &info, &m_abort, std::chrono::seconds(10)))
        info = KitMediaInfo{};
    KitPlayer::InfoHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (generation != m_infoGeneration || m_abort)
            return;
        m_info = std::move(info);
        m_infoRead = true;
        handler = m_infoHandler;
    }
    if (handler)
        handler();
}

bool MpvMediaTracks::mediaInfoReady() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_infoRead;
}

void MpvMediaTracks::onMediaInfo(KitPlayer::InfoHandler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_infoHandler = std::move(handler);
}

void MpvMediaTracks::onExternalSubtitle(KitPlayer::SubtitleHandler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_subtitleHandler = std::move(handler);
}

void MpvMediaTracks::addSubtitle(const std::string& url)
{
    startWorker([this, url] { addSubtitleFile(url); });
}

void MpvMediaTracks::addSubtitleFile(const std::string& url)
{
    // Read off the caller's thread, and only a file of subtitle size: mpv would hold the whole of it in memory.
    int result = kit::SubtitleUnreadable;
    int track = -1;
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(url, error);
    const uintmax_t size = regular && !error ? std::filesystem::file_size(url, error) : 0;
    KitMediaInfo info;
    // The checks run from cheap to costly: file type and size come from the file system, and only
    // a regular file within the limit is opened by the probe.
    if (!regular || error) {
        result = kit::SubtitleUnreadable;
    } else if (size > uintmax_t(kit::MaxSubtitleBytes)) {
        result = kit::SubtitleTooLarge;
    } else if (MpvMediaKit::readInfo(url, &info, &m_abort, std::chrono::seconds(5)) && !info.subtitles.empty()) {
        std::lock_guard<std::mutex> lock(m_lock);
        bool known = false;
        for (const auto& s : m_externalSubtitles)
            known = known || s.first == url;
        if (!known) {
            m_externalSubtitles.emplace_back(url, info.subtitles.front());
            // External subtitles are numbered after the file's own: with 2 embedded streams, the
            // first external one gets 2 + 1 - 1 = 2, its index in the list that mediaInfo returns.
            track = int(m_info.subtitles.size() + m_externalSubtitles.size()) - 1;
            result = kit::SubtitleAdded;
        }
    }
    // mpv gets it now when the media has loaded, else with the load.
    if (result == kit::SubtitleAdded)
        addPendingSubtitles();
    KitPlayer::SubtitleHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_subtitleHandler;
    }
    if (handler)
        handler(url, track, result);
}

void MpvMediaTracks::addPendingSubtitles()
{
    std::vector<std::string> urls;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_mpv || !m_loaded)
            return;
        for (const auto& s : m_externalSubtitles)
            if (m_subtitlesGiven.insert(s.first).second)
                urls.push_back(s.first);
    }
    for (const std::string& url : urls) {
        const char* cmd[] = {"sub-add", url.c_str(), "auto", nullptr};
        mpv_command_async(m_mpv, 0, cmd);
    }
}

std::vector<std::string> MpvMediaTracks::takeSubtitlesForLoad()
{
    std::vector<std::string> subs;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& s : m_externalSubtitles) {
        // sub-files-append takes a path list; paths with a separator are added once the file has loaded.
        if (s.first.find(',') == std::string::npos && s.first.find(':') == std::string::npos) {
            subs.push_back(s.first);
            // Marked as given here, so that addPendingSubtitles does not add it a second time
            // after the load.
            m_subtitlesGiven.insert(s.first);
        }
    }
    return subs;
}

KitMediaInfo MpvMediaTracks::mediaInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    KitMediaInfo info = m_info;
    for (const auto& s : m_externalSubtitles)
        info.subtitles.push_back(s.second);
    return info;
}

} // namespace glim_media
