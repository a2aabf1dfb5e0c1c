#include "platform/displayloss.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace glim::platform {

namespace {

// Other threads may log while the handler is being put in place.
std::atomic<QtMessageHandler> g_previous{nullptr};
void (*g_lastWords)() = nullptr;
std::atomic<bool> g_ending{false};

// Both of Qt's forms: the event reader's ("… (error N). Did the X11 server die?") and Xlib's I/O error handler's.
bool reportsBrokenDisplay(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QtMessageHandler previous = g_previous.load();
    if (previous)
        previous(type, context, message);
    if (!reportsBrokenDisplay(message) || g_ending.exchange(true))
        return;
    if (previous)
        previous(QtWarningMsg, context, QStringLiteral("[platform] the display is gone: ending at once"));
    if (g_lastWords)
        g_lastWords();
    std::fflush(nullptr);
    std::_Exit(1);
}

void onBrokenPipe(int) {}

// A write to the server's socket once the server has closed it raises SIGPIPE, whose default ends the process there
// and then, without the last words. Caught, the write fails instead, and the connection's error takes the path above.
// Caught rather than ignored: an ignored signal would stay ignored in the programs started from here. A disposition
// someone else chose is kept.
void catchBrokenPipe()
{
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction caught {};
    caught.sa_handler = onBrokenPipe;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &caught, nullptr);
}

} // namespace

void endAtOnceWhenDisplayBreaks(void (*lastWords)())
{
    g_lastWords = lastWords;
    catchBrokenPipe();
    const QtMessageHandler previous = qInstallMessageHandler(onMessage);
    if (previous != onMessage)
        g_previous.store(previous);
}

} // namespace glim::platform
