// The trigger grab of the X key source against the test's X server: a plain window of another connection, keys typed
// through XTest from a third, a stand-in for the decision. What the window gets is read on its own connection.
#include "platform/core/processes.h"
#include "platform/keysource_x11.h"
#include "platform/owndisplay.h"
#include "support/testsupport.h"

#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace glim::platform;

namespace {

// The key source on a thread of its own, waiting as the hook's thread waits: on the source's descriptor and an inbox,
// and nothing else (no time-out that would read the connection anyway). pause() stands in for a stopped process:
// the thread stops reading its connection, which is all the X server can tell of a process that stopped.
class SourceThread {
public:
    SourceThread()
    {
        m_inbox = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::promise<bool> installed;
        std::future<bool> ok = installed.get_future();
        m_thread = std::thread([this, &installed] { run(installed); });
        m_installed = ok.get();
    }
    ~SourceThread()
    {
        resume();
        call([this] { m_quit = true; });
        m_thread.join();
        ::close(m_inbox);
    }
    bool installed() const { return m_installed; }

    // Runs `f` on the thread with the source, and returns once it ran.
    void call(std::function<void()> f)
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        post([&f, &done] {
            f();
            done.set_value();
        });
        ran.wait();
    }
    void setGrab(const TriggerGrab& grab)
    {
        call([this, grab] { m_source->setTriggerGrab(grab); });
    }
    KeySource::GrabCounts counts()
    {
        KeySource::GrabCounts c;
        call([this, &c] { c = m_source->grabCounts(); });
        return c;
    }
    KeySource& source() { return *m_source; }
    // Returns once the thread stopped reading.
    void pause()
    {
        std::promise<void> stopped;
        std::future<void> hasStopped = stopped.get_future();
        {
            std::lock_guard lock(m_lock);
            m_paused = true;
        }
        post([this, &stopped] {
            stopped.set_value();
            std::unique_lock lock(m_lock);
            m_pausedCv.wait(lock, [this] { return !m_paused; });
        });
        hasStopped.wait();
    }
    void resume()
    {
        std::lock_guard lock(m_lock);
        m_paused = false;
        m_pausedCv.notify_all();
    }

private:
    void post(std::function<void()> f)
    {
        {
            std::lock_guard lock(m_lock);
            m_calls.push_back(std::move(f));
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_inbox, &one, sizeof one);
    }

    void run(std::promise<bool>& installed)
    {
        m_source = createSystemKeySource();
        quint32 code = 0;
        QString error;
        installed.set_value(m_source->install(&code, &error));
        while (!m_quit) {
            pollfd fds[2] = {{m_inbox, POLLIN, 0}, {m_source->fd(), POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[0].revents & POLLIN) {
                quint64 n = 0;
                [[maybe_unused]] const ssize_t r = ::read(m_inbox, &n, sizeof n);
                for (;;) {
                    std::function<void()> f;
                    {
                        std::lock_guard lock(m_lock);
                        if (m_calls.empty())
                            break;
                        f = std::move(m_calls.front());
                        m_calls.pop_front();
                    }
                    f();
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                m_source->processPending([](const KeyEvent&) {});
        }
        m_source->setTriggerGrab({});
        m_source->uninstall();
        m_source.reset();
    }

    std::thread m_thread;
    int m_inbox = -1;
    bool m_installed = false;
    bool m_quit = false; // on the thread only
    std::unique_ptr<KeySource> m_source;
    std::mutex m_lock;
    std::condition_variable m_pausedCv;
    bool m_paused = false;
    std::deque<std::function<void()>> m_calls;
};

// A plain top-level window of a connection of its own, with the keyboard's focus, and the keys it got.
class PlainWindow {
public:
    PlainWindow()
    {
        m_display = openOwnDisplay();
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0xffffff);
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~PlainWindow()
    {
        if (m_display)
            closeOwnDisplay(m_display);
    }
    Window window() const { return m_window; }

    // Mapped, and given the focus.
    bool focus()
    {
        if (!m_display)
            return false;
        read();
        if (!m_mapped)
            return false;
        const XErrorTrap trap(m_display);
        XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        return trap.error() == 0;
    }
    void destroy()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // Somebody else holds a plain Space on this window: this connection's own grab of it is refused.
    bool spaceHeldByAnother()
    {
        const KeyCode space = XKeysymToKeycode(m_display, XK_space);
        const XErrorTrap trap(m_display);
        XGrabKey(m_display, space, 0, m_window, False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        const bool refused = trap.error() == BadAccess;
        if (!refused) {
            XUngrabKey(m_display, space, 0, m_window);
            XSync(m_display, False);
        }
        return refused;
    }
    // The keys pressed there so far, by name, in order ("space a").
    QString presses()
    {
        read();
        return m_presses.join(QLatin1Char(' '));
    }
    // Every key it got pressed was let go there too.
    bool allUp()
    {
        read();
        return m_down.isEmpty();
    }

private:
    void read()
    {
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == MapNotify)
                m_mapped = true;
            if (e.type != KeyPress && e.type != KeyRelease)
                continue;
            const QString name = QString::fromLatin1(XKeysymToString(XkbKeycodeToKeysym(m_display, KeyCode(e.xkey.keycode), 0, 0)));
            if (e.type == KeyPress) {
                m_presses << name;
                m_down.insert(name);
            } else {
                m_down.remove(name);
            }
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_mapped = false;
    QStringList m_presses;
    QSet<QString> m_down;
};

// Keys as a person types them, through XTest on a connection of its own.
class Typist {
public:
    Typist() : m_display(openOwnDisplay()) {}
    ~Typist()
    {
        if (m_display)
            closeOwnDisplay(m_display);
    }
    void key(const char* name, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XStringToKeysym(name)), down, 0);
        XSync(m_display, False);
    }
    void tap(const char* name)
    {
        key(name, true);
        key(name, false);
    }
    Display* display() const { return m_display; }

private:
    Display* m_display;
};

enum class Row {
    Taken,
    HandedOn,
    OtherKeyWhileHeld,
    DestroyedWhileHeld,
    OtherClientHolds,
    EventDuringChange,
    Stopped,
    HolderKilled
};

// The grab's holder this process started, found by its parent and name; 0 for none.
ProcessInfo holder()
{
    for (const ProcessInfo& p : listProcesses()) {
        if (p.parentPid == ::getpid() && p.name == "glimkeygrab")
            return p;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Row)

class TriggerGrabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!sessionHasDisplay() || qgetenv("DISPLAY").isEmpty())
            QSKIP("needs an X display (the test runs on an Xvfb of its own)");
    }

    void keys_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<bool>("answer");    // what the stand-in decision says
        QTest::addColumn<int>("asked");      // how often it was asked; -1: either way
        QTest::addColumn<QString>("window"); // the keys the window got
        QTest::newRow("taken: neither the press nor its release reaches the window")
            << Row::Taken << true << 1 << QStringLiteral("a");
        QTest::newRow("handed on: the window gets it, and the next press is asked again")
            << Row::HandedOn << false << 2 << QStringLiteral("space a space a");
        QTest::newRow("another key while the taken one is held goes to the window")
            << Row::OtherKeyWhileHeld << true << 1 << QStringLiteral("a b");
        QTest::newRow("the window destroyed while held: the next press is asked again")
            << Row::DestroyedWhileHeld << true << 2 << QStringLiteral("a");
        QTest::newRow("another client holds the key: it gets it, nothing is asked")
            << Row::OtherClientHolds << true << 0 << QStringLiteral("a");
        QTest::newRow("a press arriving while the grab is being changed is answered at once")
            << Row::EventDuringChange << true << 1 << QStringLiteral("a");
        QTest::newRow("the grabbing side stopped: the press goes to the window unanswered, and every key after it")
            << Row::Stopped << true << 0 << QStringLiteral("space a b c");
        QTest::newRow("the holder killed: it is started again, grabs again, and the next press is asked")
            << Row::HolderKilled << true << 1 << QStringLiteral("a");
    }
    void keys()
    {
        QFETCH(Row, row);
        QFETCH(bool, answer);
        QFETCH(int, asked);
        QFETCH(QString, window);

        auto plain = std::make_unique<PlainWindow>();
        QTRY_VERIFY(plain->focus());
        Typist typist;
        QVERIFY(typist.display());
        Display* other = nullptr;
        const auto closeOther = qScopeGuard([&other] {
            if (other)
                closeOwnDisplay(other);
        });
        if (row == Row::OtherClientHolds) {
            other = openOwnDisplay();
            XGrabKey(other, XKeysymToKeycode(other, XK_space), AnyModifier, plain->window(), False, GrabModeAsync,
                     GrabModeAsync);
            XSync(other, False);
        }

        SourceThread thread;
        QVERIFY(thread.installed());
        std::atomic<int> calls{0};
        auto grabOf = [&calls, answer](Window w) {
            TriggerGrab g;
            g.window = w;
            g.chords = {TriggerGrab::Chord{}};
            g.take = [&calls, answer](bool, int) {
                ++calls;
                return answer;
            };
            return g;
        };
        thread.setGrab(grabOf(plain->window()));
        // The grab is made by the holder process, a moment after it is asked for.
        if (row != Row::OtherClientHolds)
            QTRY_COMPARE(thread.counts().grabbedWindow, quint64(plain->window()));

        switch (row) {
        case Row::Taken:
            typist.tap("space");
            QTRY_COMPARE(calls.load(), 1);
            typist.tap("a");
            break;
        case Row::HandedOn:
            for (int i = 0; i < 2; ++i) {
                // The grab lifted for the press handed on is back once that key came up.
                QTRY_VERIFY(plain->spaceHeldByAnother());
                typist.tap("space");
                QTRY_COMPARE(calls.load(), i + 1);
                QTRY_VERIFY2(plain->presses().endsWith(QLatin1String("space")), qPrintable(plain->presses()));
                typist.tap("a");
                QTRY_VERIFY2(plain->presses().endsWith(QLatin1String("space a")), qPrintable(plain->presses()));
            }
            QCOMPARE(thread.counts().handedOn, 2);
            break;
        case Row::OtherKeyWhileHeld:
            typist.key("space", true);
            QTRY_COMPARE(calls.load(), 1);
            typist.tap("a");
            QTRY_COMPARE(plain->presses(), QStringLiteral("a"));
            typist.key("space", false);
            typist.tap("b");
            break;
        case Row::DestroyedWhileHeld: {
            typist.key("space", true);
            QTRY_COMPARE(calls.load(), 1);
            plain->destroy();
            plain = std::make_unique<PlainWindow>();
            QTRY_VERIFY(plain->focus());
            thread.setGrab(grabOf(plain->window()));
            QTRY_COMPARE(thread.counts().grabbedWindow, quint64(plain->window()));
            typist.key("space", false);
            typist.tap("space");
            QTRY_COMPARE(calls.load(), 2);
            typist.tap("a");
            break;
        }
        case Row::OtherClientHolds: {
            typist.tap("space");
            typist.tap("a");
            QTRY_COMPARE(plain->presses(), window);
            bool otherGotIt = false;
            QTRY_VERIFY([&] {
                while (XPending(other) > 0) {
                    XEvent e;
                    XNextEvent(other, &e);
                    otherGotIt = otherGotIt || e.type == KeyPress;
                }
                return otherGotIt;
            }());
            break;
        }
        case Row::EventDuringChange:
            // The press reaches this side's connection while the grab's change waits for the server's replies.
            thread.call([&thread, &grabOf, &plain] {
                Display* d = openOwnDisplay();
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_space), True, 0);
                XSync(d, False);
                closeOwnDisplay(d);
                TriggerGrab g = grabOf(plain->window());
                g.chords.push_back({true, false, false});
                thread.source().setTriggerGrab(g);
            });
            // Nothing more comes from the server until it is answered.
            QTRY_COMPARE(calls.load(), 1);
            typist.key("space", false);
            typist.tap("a");
            break;
        case Row::HolderKilled:
        {
            const ProcessInfo killed = holder();
            QVERIFY(killed.pid > 0);
            // Killed only while still that process (its start time).
            QVERIFY(killProcess(killed));
            QTRY_VERIFY(holder().pid > 0 && holder().startTime != killed.startTime);
            QTRY_COMPARE(thread.counts().grabbedWindow, quint64(plain->window()));
        }
            typist.tap("space");
            QTRY_COMPARE(calls.load(), 1);
            typist.tap("a");
            break;
        case Row::Stopped:
            thread.pause();
            // Held as a person holds it: the window has it before it comes up.
            typist.key("space", true);
            QTRY_COMPARE(plain->presses(), QStringLiteral("space"));
            typist.key("space", false);
            typist.tap("a");
            typist.tap("b");
            QTRY_COMPARE(plain->presses(), QStringLiteral("space a b"));
            // Going on, it takes nothing late: the press the window got is not asked about again.
            thread.resume();
            typist.tap("c");
            QTRY_COMPARE(plain->presses(), window);
            QCOMPARE(thread.counts().taken, 0);
            break;
        }
        QTRY_COMPARE(plain->presses(), window);
        QTRY_VERIFY(plain->allUp());
        if (asked >= 0)
            QCOMPARE(calls.load(), asked);
    }
};

GLIM_TEST_CLASS(TriggerGrabTest)
#include "tst_triggergrab.moc"
