/*
 * Routes the kit's messages into a spdlog file logger that the whole process shares. forward()
 * makes the logger through setup() and then installs a handler, which fetches the logger anew for
 * each message under the same mutex.
 */
#include "viewers/media/mediakitlog.h"

#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"

#include <memory>
#include <mutex>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

using namespace glim_media;

namespace {
std::shared_ptr<spdlog::logger> g_kitLogger;
std::mutex g_kitLoggerLock;

// Returns a copy of the shared pointer, so the caller writes without holding the lock and the
// logger lives until that write ends.
std::shared_ptr<spdlog::logger> kitLogger()
{
    std::lock_guard<std::mutex> lock(g_kitLoggerLock);
    return g_kitLogger;
}
} // namespace

bool MediaKitLog::setup(const QString& logFile)
{
    std::lock_guard<std::mutex> lock(g_kitLoggerLock);
    if (g_kitLogger)
        return true;
    try {
        auto sink =
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFile.toLocal8Bit().toStdString(), 10485760, 1);
        auto logger = std::make_shared<spdlog::logger>("app_mdk", sink);
        logger->set_pattern("[%Y/%m/%d %H:%M:%S.%e]  %v", spdlog::pattern_time_type::local);
        logger->set_level(spdlog::level::debug);
        // Lines are logged at debug level, so each one is flushed at once and is in the file even
        // if the process dies next.
        logger->flush_on(spdlog::level::debug);
        g_kitLogger = logger;
        return true;
    } catch (const std::exception& e) {
        GLIM_ERROR(lcMedia) << "mdk log failed to create" << logFile << e.what();
        return false;
    }
}

void MediaKitLog::forward(const QString& logFile)
{
    if (logFile.isEmpty())
        return;
    setup(logFile);
    MediaKit& kit = MediaKit::instance();
    kit.setGlobalOption("logLevel", 5);
    kit.setLogHandler([](int, const char* text) {
        auto logger = kitLogger();
        if (!logger || !text)
            return;
        std::string line(text);
        // Keeps one message on one line of the file: "a\nb" is written as "a b".
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        logger->debug(line);
    });
}
