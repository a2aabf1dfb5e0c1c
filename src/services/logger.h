#pragma once
// The process log: Qt's message output routed into one asynchronous rotating file ("glim.log" in the temporary
// folder). Everything else in the program logs through its categories; only start-up and the application object's
// destructor touch these functions.

#include <QString>
#include <QtGlobal>

#include <memory>

namespace spdlog {
class logger;
}

// Largest size of the log file before it rotates, and the number of backups kept.
inline constexpr std::size_t kLogMaxFileSize = 0x300000;
inline constexpr std::size_t kLogBackupFiles = 1;

// Empty path: Qt's default output. Otherwise file logging through createAppLogger, with the Qt handler installed
// when the logger could be made.
void setupLogger(const QString& path);

// Starts making the logging thread and its queue on a thread of its own, early in main, so that the work overlaps
// the rest of start-up; the next createAppLogger takes them instead of making its own. Later calls change nothing.
void prepareLogQueue();

// Makes the asynchronous logger "app" over the rotating file; empty on failure (the reason goes to stderr).
std::shared_ptr<spdlog::logger> createAppLogger(const QString& path);

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Writes out the queue, ends the logging thread and gives Qt its default output back. Safe to call twice.
void shutdownLogger();

// True for the framework's noisy messages that never reach the file.
bool isFilteredLogMessage(const QString& message);

// The logger currently receiving Qt messages (empty when file logging is off).
std::shared_ptr<spdlog::logger> appLogger();

// From now on this thread's messages go through a queue of their own that never makes it wait for the writer: when
// full, its oldest lines are dropped and counted. For threads no key may wait on.
void logNeverWaitsOnThisThread();
// Lines such threads dropped so far.
std::size_t droppedLogLines();
