#include "services/logger.h"
#include "services/serviceslog.h"

#include "platform/helperplacement.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QDebug>

namespace {

// Read by the message handler on any thread without a lock; a copy keeps a logger alive while a late message is
// being handed to it during shutdown.
std::atomic<std::shared_ptr<spdlog::logger>> g_logger;

constexpr const char* kLoggerName = "app";
// Each entry is about 400 bytes, all of them touched when the queue is made and resident from then on: 8,192 were
// 3.3 MiB of a text viewer's 49. A burst past the queue waits for the writer (the policy is to block, so that no line
// is lost), which a start-up's few hundred lines never meet.
constexpr std::size_t kQueueEntries = 1024;
// A thread that must never wait for the writer (the key source's: no key may wait on a disk) logs through a queue and
// writer of its own over the same file, which drop its oldest lines, counted, when full.
constexpr std::size_t kNeverWaitEntries = 128;
thread_local bool t_neverWaits = false;
std::atomic<std::shared_ptr<spdlog::logger>> g_neverWaitLogger;
std::atomic<std::shared_ptr<spdlog::details::thread_pool>> g_neverWaitPool;
constexpr const char* kPattern = "[%Y/%m/%d %H:%M:%S.%e]  %v";

// The logging thread and its queue made ahead by prepareLogQueue: the queue's entries are fresh memory to touch,
// which a start-up can do beside its other work.
struct PreparedQueue {
    std::mutex mutex;
    std::thread maker;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    bool started = false;

    // A queue nobody took (logging off) goes with the process; its thread is ended with it.
    ~PreparedQueue() { take(); }

    std::shared_ptr<spdlog::details::thread_pool> take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (maker.joinable())
            maker.join();
        return std::move(pool);
    }
};

PreparedQueue& preparedQueue()
{
    static PreparedQueue instance;
    return instance;
}

// The writer keeps off the processor of the thread that asked for the queue, where given.
std::shared_ptr<spdlog::details::thread_pool> makeQueue(int starter = -1)
{
    return std::make_shared<spdlog::details::thread_pool>(kQueueEntries, 1,
                                                          [starter] { glim::platform::leaveProcessor(starter); });
}

// Lines the full queue dropped are told in the log once the writer catches up, as a count.
std::atomic<std::size_t> g_droppedTold{0};

// The same file as `logger`, through the queue of the threads that never wait.
std::shared_ptr<spdlog::logger> makeNeverWaitLogger(const spdlog::logger& logger)
{
    std::shared_ptr<spdlog::details::thread_pool> pool = g_neverWaitPool.load();
    if (!pool) {
        pool = std::make_shared<spdlog::details::thread_pool>(kNeverWaitEntries, 1);
        g_neverWaitPool.store(pool);
    }
    auto neverWait = std::make_shared<spdlog::async_logger>(kLoggerName, logger.sinks().begin(), logger.sinks().end(),
                                                            pool, spdlog::async_overflow_policy::overrun_oldest);
    neverWait->set_pattern(kPattern, spdlog::pattern_time_type::local);
    neverWait->set_level(spdlog::level::debug);
    neverWait->flush_on(spdlog::level::debug);
    return neverWait;
}

void noteDroppedLines(spdlog::logger& logger)
{
    const std::size_t dropped = droppedLogLines();
    std::size_t told = g_droppedTold.load(std::memory_order_relaxed);
    if (dropped <= told || !g_droppedTold.compare_exchange_strong(told, dropped))
        return;
    logger.info("log: {} lines dropped, the writer fell behind", dropped - told);
}

} // namespace

void prepareLogQueue()
{
    PreparedQueue& q = preparedQueue();
    const std::lock_guard<std::mutex> lock(q.mutex);
    if (q.started)
        return;
    q.started = true;
    try {
        q.maker = std::thread([&q, starter = glim::platform::currentProcessor()] {
            glim::platform::leaveProcessor(starter);
            try {
                q.pool = makeQueue(starter);
            } catch (...) {
                // Left to createAppLogger, which makes its own and reports what fails.
            }
        });
    } catch (const std::system_error&) {
        // No thread: createAppLogger makes the queue itself.
    }
}

bool isFilteredLogMessage(const QString& message)
{
    return message.startsWith(QLatin1String("QWindowsWindow::setGeometry")) ||
           message.contains(QLatin1String("Qt WebEngine locales")) ||
           message.contains(QLatin1String("QProcess: Destroyed while")) ||
           message.startsWith(QLatin1String("CodeSyntaxHighlighter"));
}

std::shared_ptr<spdlog::logger> createAppLogger(const QString& path)
{
    try {
        std::shared_ptr<spdlog::details::thread_pool> pool = preparedQueue().take();
        spdlog::details::registry::instance().set_tp(pool ? std::move(pool) : makeQueue());
        const QByteArray local = path.toLocal8Bit();
        std::fprintf(stdout, "%s\n", local.constData());
        std::fflush(stdout);
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(local.toStdString(), kLogMaxFileSize,
                                                                           kLogBackupFiles, false);
        auto logger = std::make_shared<spdlog::async_logger>(kLoggerName, std::move(sink), spdlog::thread_pool(),
                                                             spdlog::async_overflow_policy::block);
        spdlog::register_logger(logger);
        // Blank lines between runs; queued before the pattern is set on purpose.
        logger->info("\n\n");
        logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
        logger->set_level(spdlog::level::debug);
        logger->flush_on(spdlog::level::debug);
        logger->info("log: \"{}\"", path.toUtf8().toStdString());
        return logger;
    } catch (const spdlog::spdlog_ex& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        spdlog::drop(kLoggerName);
        return {};
    }
}

void setupLogger(const QString& path)
{
    if (path.isEmpty()) {
        qInstallMessageHandler(nullptr);
        qCDebug(lcServices) << "console output" << path;
        return;
    }
    g_logger.store(createAppLogger(path));
    if (const std::shared_ptr<spdlog::logger> logger = g_logger.load()) {
        try {
            g_neverWaitLogger.store(makeNeverWaitLogger(*logger));
        } catch (...) {
            // Those threads then share the ordinary queue.
        }
        qInstallMessageHandler(qtMessageHandler);
        // A process that ends through exit() (for example after "-v") must close the log before the logging
        // library's own statics go; messages from later destructors then use Qt's default output.
        static const bool atExitRegistered = [] { return std::atexit(shutdownLogger) == 0; }();
        Q_UNUSED(atExitRegistered);
    }
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::shared_ptr<spdlog::logger> logger = g_logger.load();
    if (!logger)
        return;
    if (t_neverWaits) {
        if (std::shared_ptr<spdlog::logger> neverWait = g_neverWaitLogger.load())
            logger = std::move(neverWait);
    }
    if (isFilteredLogMessage(message))
        return;
    const QByteArray utf8 = message.toUtf8();
    const spdlog::string_view_t text(utf8.constData(), size_t(utf8.size()));
    try {
        logger->log(type == QtDebugMsg ? spdlog::level::info : spdlog::level::critical, text);
        noteDroppedLines(*logger);
    } catch (...) {
        // A message must never take the process down.
    }
}

void logNeverWaitsOnThisThread()
{
    t_neverWaits = true;
}

std::size_t droppedLogLines()
{
    const std::shared_ptr<spdlog::details::thread_pool> pool = g_neverWaitPool.load();
    return pool ? pool->overrun_counter() : 0;
}

void shutdownLogger()
{
    if (!g_logger.load())
        return;
    // Qt's default output first, so that no new message reaches a logger being taken down; a message already inside
    // the handler holds its own reference.
    qInstallMessageHandler(nullptr);
    g_logger.store(nullptr);
    g_neverWaitLogger.store(nullptr);
    spdlog::shutdown();
    // Its writer ends once it has written what was queued.
    g_neverWaitPool.store(nullptr);
}

std::shared_ptr<spdlog::logger> appLogger()
{
    return g_logger.load();
}
