#include "platform/fontpreload.h"
#include "platform/helperplacement.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace glim::platform {

namespace {

struct Preload {
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    std::atomic<bool> running{false};

    ~Preload() { join(); }

    void join()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable())
            thread.join();
    }
};

Preload& preload()
{
    static Preload instance;
    return instance;
}

} // namespace

void preloadFontConfiguration()
{
    Preload& p = preload();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.started)
        return;
    p.started = true;
    try {
        // The same default configuration the font database reads; once loaded it is the process's current one.
        p.running.store(true);
        p.thread = std::thread([&p, starter = currentProcessor()] {
            leaveProcessor(starter);
            FcInit();
            p.running.store(false);
        });
    } catch (const std::system_error&) {
        p.running.store(false);
        // No thread: the font database reads the configuration itself when it needs it.
    }
}

void awaitFontConfiguration()
{
    preload().join();
}

bool fontConfigurationReady()
{
    return !preload().running.load();
}

} // namespace glim::platform
