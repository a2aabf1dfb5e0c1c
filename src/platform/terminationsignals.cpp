#include "platform/terminationsignals.h"
#include "platform/platformlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace glim::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

void onSignal(int sig)
{
    const int saved = errno;
    if (g_received.exchange(sig) != 0) {
        // Already ending: let this one act as it would have.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool quitEventLoopOnTermination()
{
    if (g_pipe[0] >= 0)
        return true;
    if (!QCoreApplication::instance() || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) {
        }
        const int sig = g_received.load();
        qCDebug(lcPlatform) << "[app]"
                            << "ending on signal" << sig;
        QCoreApplication::exit(128 + sig);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int sig : kSignals)
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

int terminationSignal()
{
    return g_received.load();
}

} // namespace glim::platform
