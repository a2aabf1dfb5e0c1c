// One X error handler for the whole process. Threads asking about window ids that are gone, all at once, each learn
// their own error; a global hot key set and cleared meanwhile keeps its own answer; and the process, whose Xlib
// default handler would end it at the first BadWindow, goes on.
#include "support/testsupport.h"

#include "platform/foreground.h"
#include "platform/hotkey_x11.h"
#include "platform/owndisplay.h"

#include <QKeySequence>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace glim::platform;

namespace {

// X ids have 29 bits; none of these is a window of the test's server.
constexpr unsigned long kGone = 0x1ffff000;

// A request that fails on a window that is gone: what it must meet (Xlib's request and error codes), and making it
// on a connection (true when it was answered without an error).
struct Failing {
    int request;
    int error;
    bool (*make)(Display*, unsigned long);
};
// Three of them, each with its own codes. (Xlib's headers come at the end: their macros would break Qt's.)
std::vector<Failing> failingRequests();
// Puts Xlib's own error handler in place, the one that ends the process.
void useXlibDefaultErrorHandler();

} // namespace

class TestXErrors : public QObject {
    Q_OBJECT
private slots:
    void concurrentQueriesKeepTheirErrors()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        // As in a program whose toolkit is not on X (a Wayland platform with XWayland beside it): Xlib's own
        // handler, which ends the process at the first error, is the one in place before the layer's first connection.
        useXlibDefaultErrorHandler();
        GlobalHotKey holder;
        QVERIFY(holder.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F12"))));

        std::atomic<bool> stop{false};
        std::atomic<int> found{0}, asked{0}, trapped{0}, mistrapped{0};
        std::vector<std::thread> threads;
        // The layer's own queries about ids a file manager might send: nothing found, and no end of the process.
        for (unsigned long i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                while (!stop.load()) {
                    const unsigned long id = kGone + i;
                    if (xWindowRect(id) || xWindowFrameRect(id) || parentWindowRect(QStringLiteral("%1").arg(id)) ||
                        windowForXid(id))
                        ++found;
                    ++asked;
                }
            });
        }
        // Threads on connections of their own, each with its own failing request: each trap holds its own error.
        for (const Failing& f : failingRequests()) {
            threads.emplace_back([&, f] {
                Display* d = openOwnDisplay();
                if (!d) {
                    ++mistrapped;
                    return;
                }
                while (!stop.load()) {
                    XErrorTrap trap(d);
                    const bool answered = f.make(d, kGone + 7);
                    if (!answered && trap.error() == f.error && trap.failedRequest() == f.request)
                        ++trapped;
                    else
                        ++mistrapped;
                }
                closeOwnDisplay(d);
            });
        }
        // Meanwhile, on this thread, a hot key is set and cleared: a free combination is taken and a held one
        // refused (BadAccess), every time, whatever the others meet.
        int wrongHotKey = 0;
        GlobalHotKey key;
        for (int round = 0; round < 300; ++round) {
            if (!key.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F11"))))
                ++wrongHotKey;
            if (key.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F12"))))
                ++wrongHotKey;
            key.setShortcut(QKeySequence());
        }
        stop.store(true);
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(wrongHotKey, 0);
        QCOMPARE(found.load(), 0);
        QCOMPARE(mistrapped.load(), 0);
        QVERIFY(asked.load() > 0);
        QVERIFY(trapped.load() > 0);
    }
};

GLIM_TEST_CLASS(TestXErrors)
#include "tst_xerrors.moc"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

bool getAttributes(Display* d, unsigned long w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) != 0;
}

bool getGeometry(Display* d, unsigned long w)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    return XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

bool queryTree(Display* d, unsigned long w)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    const bool ok = XQueryTree(d, w, &root, &parent, &children, &n) != 0;
    if (children)
        XFree(children);
    return ok;
}

std::vector<Failing> failingRequests()
{
    return {{X_GetWindowAttributes, BadWindow, &getAttributes},
            {X_GetGeometry, BadDrawable, &getGeometry},
            {X_QueryTree, BadWindow, &queryTree}};
}

void useXlibDefaultErrorHandler()
{
    XSetErrorHandler(nullptr);
}

} // namespace
