/*
 * Implements what all kits share: filtered global options, a log handler and the choice of the
 * process-wide instance. Options and logging each have their own mutex, and the installed kit is
 * an atomic pointer.
 */
#include "viewers/media/kit/mediakit.h"

#include "viewers/media/kit/mpvmediakit.h"

#include <atomic>

namespace glim_media {

namespace {
std::atomic<MediaKit*> g_installed{nullptr};
} // namespace

MediaKit::~MediaKit() = default;

bool MediaKit::isKnownGlobalOption(const std::string& name)
{
    static const std::set<std::string> known = {"logLevel", "plugins.dir", "R3DSDK_DIR", "BRAWSDK_DIR", "plugins"};
    return known.count(name) != 0;
}

template <class T>
bool MediaKit::storeOption(std::map<std::string, T>& options, const std::string& name, const T& value)
{
    if (!isKnownGlobalOption(name))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_optionLock);
        options[name] = value;
    }
    // Runs after the lock is released, so an override can read the option back without deadlocking
    // on the non-recursive mutex.
    globalOptionChanged(name);
    return true;
}

template <class T>
bool MediaKit::readOption(const std::map<std::string, T>& options, const std::string& name, T* value) const
{
    std::lock_guard<std::mutex> lock(m_optionLock);
    const auto it = options.find(name);
    if (it == options.end())
        return false;
    // A null value turns the call into a mere test of presence; a missing option leaves *value
    // untouched.
    if (value)
        *value = it->second;
    return true;
}

bool MediaKit::setGlobalOption(const std::string& name, const std::string& value)
{
    return storeOption(m_stringOptions, name, value);
}

bool MediaKit::setGlobalOption(const std::string& name, int value)
{
    return storeOption(m_intOptions, name, value);
}

bool MediaKit::globalOption(const std::string& name, std::string* value) const
{
    return readOption(m_stringOptions, name, value);
}

bool MediaKit::globalOption(const std::string& name, int* value) const
{
    return readOption(m_intOptions, name, value);
}

void MediaKit::setLogHandler(LogHandler handler)
{
    std::lock_guard<std::mutex> lock(m_logLock);
    m_logHandler = std::move(handler);
}

void MediaKit::log(int level, const char* text)
{
    // The handler runs under this lock, so it must not call log or setLogHandler itself. In
    // return, a replaced handler is no longer running once setLogHandler returns.
    std::lock_guard<std::mutex> lock(m_logLock);
    if (m_logHandler && text)
        m_logHandler(level, text);
}

MediaKit& MediaKit::instance()
{
    if (MediaKit* kit = g_installed.load())
        return *kit;
    // Built on first use, so a kit installed beforehand keeps it from being created. Installing
    // null brings it back.
    static MpvMediaKit mpvKit;
    return mpvKit;
}

void MediaKit::setInstance(MediaKit* kit)
{
    g_installed.store(kit);
}

} // namespace glim_media
