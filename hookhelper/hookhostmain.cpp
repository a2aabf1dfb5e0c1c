// glimhookhelper: the hook host. Runs the 32-bit build of the hook library for callers of the other word size: it
// owns the hidden "GlimHookClass" window that receives their requests and the two mappings that carry the answers.
// "-kill" stops the running host. Exit codes: 1 after "-kill", -1 when another host runs, 0 when the host ends.

#include "hookexports.h"
#include "hookprotocol.h"

#include "platform/core/messagewindow.h"
#include "platform/core/namedmutex.h"
#include "platform/core/processes.h"
#include "platform/core/sharedmapping.h"
#include "platform/core/windowregistry.h"
#include "platform/core/utf8.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using namespace glim_hook;
using namespace glim::platform;

namespace {

volatile std::sig_atomic_t g_signalled = 0;

void onSignal(int)
{
    g_signalled = 1;
}

void out(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string utf8(const std::u16string& s)
{
    return glim::platform::utf16ToUtf8(s);
}

// Tells the running host to quit and waits a moment for it to end, so that a host started right afterwards is not
// turned away by the old one's guard.
int killRunningHost()
{
    const WindowHandle host = findWindow(std::string(kHostClass));
    if (host == 0)
        return 1;
    const pid_t pid = windowPid(host);
    sendMessage(host, WM_DESTROY, 0, 0, {}, kSendTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (pid > 0 && isOwnProcess(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

class HookHost {
public:
    bool quit = false;

    void createWindow()
    {
        MessageWindow::Options options;
        options.className = std::string(kHostClass);
        options.bits = 32;
        std::string error;
        m_window = MessageWindow::create(
            options, [this](const WindowMessage& m) { return hookHostWndProc(m); }, &error);
        if (!m_window)
            out("error CreateWindowEx " + error);
    }

    void createMappings()
    {
        std::uint32_t code = 0;
        m_mapEv = SharedMapping::create(kMappingPathEverything, kAnswerBytes, &code);
        if (!m_mapEv)
            out("error CreateFileMapping g_map_ev " + std::to_string(code));
        m_mapDlg = SharedMapping::create(kMappingPath, kAnswerBytes, &code);
        if (!m_mapDlg)
            out("error CreateFileMapping g_map_dlg " + std::to_string(code));
    }

    void closeMappings()
    {
        m_mapEv.reset();
        m_mapDlg.reset();
    }

    void destroyWindow() { m_window.reset(); }

private:
    std::int64_t hookHostWndProc(const WindowMessage& m)
    {
        if (m.msg == WM_DESTROY) {
            quit = true;
            return 0;
        }
        if (m.msg != WM_COPYDATA || (m.lParam != kRequestEverything && m.lParam != kRequestFileDialog))
            return 0;
        // The library's queries wait for their targets, and while they wait this thread serves this window again:
        // a request that arrives meanwhile is turned away rather than interleaved with the one under way.
        if (m_busy)
            return 0;
        m_busy = true;
        const bool everything = m.lParam == kRequestEverything;
        SharedMapping* mapping = everything ? m_mapEv.get() : m_mapDlg.get();
        // Cleared first: a failed query must never leave the previous answer to be read as this one's.
        if (mapping)
            std::memset(mapping->data(), 0, kAnswerBytes);
        std::wstring path;
        const bool ok = everything ? GetFileSelected4Everything(path) : GetFileSelected(path);
        std::int64_t result = 0;
        if (!ok) {
            out(everything ? "error ev" : "error dlg");
        } else if (!mapping) {
            out("error mapping view of file");
        } else {
            const std::u16string text = utf16FromWide(path);
            if (writeUtf16(static_cast<unsigned char*>(mapping->data()), kAnswerUnits, text)) {
                out(utf8(text));
                result = 1;
            } else {
                out(std::string(everything ? "error ev" : "error dlg") + " path too long");
            }
        }
        m_busy = false;
        return result;
    }

    std::unique_ptr<MessageWindow> m_window;
    std::unique_ptr<SharedMapping> m_mapEv;
    std::unique_ptr<SharedMapping> m_mapDlg;
    bool m_busy = false;
};

int hookHostMain(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == kKillArgument)
        return killRunningHost();

    NamedMutex guard(kHostMutex);
    if (!guard.tryLock()) {
        if (!guard.error().empty())
            out("error mutex " + guard.error());
        return -1;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);

    HookHost host;
    host.createWindow();
    host.createMappings();
    MessageDispatcher& dispatcher = MessageDispatcher::current();
    while (!host.quit && !g_signalled)
        dispatcher.waitAndProcess(250);
    host.destroyWindow();
    host.closeMappings();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return hookHostMain(argc, argv);
}
