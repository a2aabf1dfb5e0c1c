#include "platform/displayloss.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace glim::platform {

namespace {

QtMessageHandler g_previous = nullptr;
void (*g_lastWords)() = nullptr;
std::atomic<bool> g_ending{false};

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (!reportsBrokenDisplay(message) || g_ending.exchange(true))
        return;
    if (g_previous)
        g_previous(QtWarningMsg, context, QStringLiteral("[platform] the display is gone: ending at once"));
    if (g_lastWords)
        g_lastWords();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

bool reportsBrokenDisplay(QStringView message)
{
    // Both of Qt's forms: the event reader's ("… (error N). Did the X11 server die?") and Xlib's I/O error handler's.
    return message.startsWith(u"The X11 connection broke");
}

void endAtOnceWhenDisplayBreaks(void (*lastWords)())
{
    g_lastWords = lastWords;
    const QtMessageHandler previous = qInstallMessageHandler(onMessage);
    if (previous != onMessage)
        g_previous = previous;
}

} // namespace glim::platform
