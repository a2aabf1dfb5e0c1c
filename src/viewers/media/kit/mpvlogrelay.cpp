/*
 * Ties each player's mpv log to the kit. A global set of attached relays, guarded by one lock,
 * lets a level change reach running players, while messages travel the other way through forward
 * into the kit's log.
 */
#include "viewers/media/kit/mpvlogrelay.h"

#include <mutex>
#include <set>
#include <string>

#include <mpv/client.h>

namespace glim_media {

namespace {

// Live players, so that a change of the kit's log level reaches them at once.
std::mutex g_relaysLock;
std::set<MpvLogRelay*> g_relays;

const char* mpvLogLevel(int level)
{
    return level >= 5   ? "debug"
           : level >= 4 ? "v"
           : level >= 3 ? "info"
           : level >= 2 ? "warn"
           : level >= 1 ? "error"
                        : "no";
}

} // namespace

void MpvLogRelay::applyLevelToAll(int level)
{
    std::lock_guard<std::mutex> lock(g_relaysLock);
    // The lock is held through the whole loop, so detach waits for a level change in progress and
    // no relay is called here once its detach has returned.
    for (MpvLogRelay* r : g_relays)
        r->applyLevel(level);
}

MpvLogRelay::MpvLogRelay(MediaKit* kit) : m_kit(kit) {}

MpvLogRelay::~MpvLogRelay()
{
    detach();
}

void MpvLogRelay::requestKitLevel(mpv_handle* mpv)
{
    int level = 0;
    // A kit without a logLevel leaves mpv at its own setting; 0 or below asks for "no", which
    // turns messages off.
    if (m_kit->globalOption("logLevel", &level))
        mpv_request_log_messages(mpv, mpvLogLevel(level));
}

void MpvLogRelay::attach(mpv_handle* mpv)
{
    std::lock_guard<std::mutex> lock(g_relaysLock);
    m_mpv = mpv;
    g_relays.insert(this);
}

void MpvLogRelay::detach()
{
    std::lock_guard<std::mutex> lock(g_relaysLock);
    g_relays.erase(this);
}

void MpvLogRelay::applyLevel(int level)
{
    if (m_mpv)
        mpv_request_log_messages(m_mpv, mpvLogLevel(level));
}

void MpvLogRelay::forward(const mpv_event_log_message* msg)
{
    std::string line = std::string("[") + msg->prefix + "] " + msg->text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    m_kit->log(int(msg->log_level), line.c_str());
}

} // namespace glim_media
