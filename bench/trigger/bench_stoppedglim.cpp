// The keyboard with Glim stopped (SIGSTOP, as Ctrl+Z or a debugger stops it) while it holds the trigger on a real
// Thunar's view: Space is pressed in Thunar, then a key is typed into another program (a window of this benchmark's
// own); how long until the server gives that program its key. Rounds alternate a stopped Glim and no Glim at all, the
// same keys through XTest from this process, in a session of its own (Xvfb, openbox, a session bus). Whether Thunar
// got its Space is counted too: a stopped Glim may miss the preview, and with it the press it took.
//   bench_stoppedglim [--rounds R] [--keys N]
#include "benchstats.h"
#include "desktopdriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <vector>

using namespace glim_bench;

namespace {

double nowMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void drain(Display* d)
{
    while (XPending(d) > 0) {
        XEvent stale;
        XNextEvent(d, &stale);
        if (stale.xcookie.type == GenericEvent && XGetEventData(d, &stale.xcookie))
            XFreeEventData(d, &stale.xcookie);
    }
}

// Types `key` and waits until the server delivered its press to `window` (core or XInput 2 events, both selected
// there); the delay in ms, or -1 after `limitMs`.
double typeAndWait(Display* d, Window window, const char* key, const QElapsedTimer& clock, double limitMs)
{
    drain(d);
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key));
    const double sent = nowMs(clock);
    keyDirect(QString::fromLatin1(key));
    while (nowMs(clock) - sent < limitMs) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress && e.xkey.keycode == code && e.xkey.window == window)
                return nowMs(clock) - sent;
            XGenericEventCookie* c = &e.xcookie;
            if (c->type == GenericEvent && XGetEventData(d, c)) {
                const auto* k = static_cast<const XIDeviceEvent*>(c->data);
                const bool arrived = c->evtype == XI_KeyPress && k->detail == code && k->event == window;
                XFreeEventData(d, c);
                if (arrived)
                    return nowMs(clock) - sent;
            }
        }
        QThread::usleep(50);
    }
    return -1;
}

void selectKeys(Display* d, Window w)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, w, &mask, 1);
    XSync(d, False);
}

void print(const char* what, const std::vector<double>& v, int lost)
{
    std::printf("  %-44s n %3zu  p50 %7.3f ms  max %7.3f ms  (not within the limit: %d)\n", what, v.size(),
                quantile(v, 0.5), quantile(v, 1), lost);
}

void pause(int ms)
{
    QThread::msleep(ulong(ms)); // a benchmark, not a test: the programs settle
}

int inside(const QStringList& args)
{
    auto option = [&](const QString& name, int fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int rounds = option(QStringLiteral("--rounds"), 2);
    const int keys = option(QStringLiteral("--keys"), 25);
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        std::printf("thunar is not installed\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    QProcess wm;
    startWindowManager(wm);
    // An empty folder: Space in Thunar's view has nothing to open, in either kind of round.
    const QString folder = QDir::homePath() + QStringLiteral("/empty");
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1599"), QStringLiteral("999")});

    QProcess thunar;
    thunar.setStandardOutputFile(QProcess::nullDevice());
    thunar.setStandardErrorFile(QProcess::nullDevice());
    thunar.start(QStringLiteral("thunar"), {folder});
    const Window thunarWindow = Window(windowOf(thunar.processId()).toULong());
    Display* d = XOpenDisplay(nullptr);
    if (!d || !thunarWindow) {
        std::printf("no display or no Thunar window\n");
        return 1;
    }
    const Window own = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 300, 60, 0, 0, 0xffffff);
    XStoreName(d, own, "another program");
    XSelectInput(d, own, KeyPressMask);
    XMapWindow(d, own);
    XSync(d, False);
    pause(3000);
    auto activate = [](Window w) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w)});
        pause(150);
    };

    // [stopped Glim]: the other program's key after Space in Thunar; Thunar's Space.
    std::vector<double> other[2], space[2];
    int otherLost[2] = {}, spaceLost[2] = {};
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool withGlim = round % 2 == 1;
        QProcess glim;
        if (withGlim) {
            glim.setStandardOutputFile(QProcess::nullDevice());
            glim.setStandardErrorFile(QProcess::nullDevice());
            glim.start(QStringLiteral(GLIM_BIN_DIR "/Glim"), {});
            waitFor([] { return previewVisible() >= 0; }, 30000);
            pause(1500); // the first start's help picture
            hidePreview();
        }
        // Thunar's view has the focus: a running Glim holds the trigger there.
        activate(thunarWindow);
        keyDirect(QStringLiteral("Home"));
        pause(1500);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        selectKeys(d, focus);
        // Held while not reaped: the signal goes to this Glim and no other process.
        if (withGlim && glim.state() == QProcess::Running)
            ::kill(pid_t(glim.processId()), SIGSTOP);
        for (int k = 0; k < keys; ++k) {
            activate(thunarWindow);
            const double s = typeAndWait(d, focus, "space", clock, 200);
            if (s < 0)
                ++spaceLost[withGlim];
            else
                space[withGlim].push_back(s);
            activate(own);
            const double o = typeAndWait(d, own, "a", clock, 1000);
            if (o < 0)
                ++otherLost[withGlim];
            else
                other[withGlim].push_back(o);
        }
        if (withGlim) {
            if (glim.state() == QProcess::Running)
                ::kill(pid_t(glim.processId()), SIGCONT);
            quitGlim(glim);
        }
    }
    std::printf("Glim stopped while it holds the trigger on Thunar's view: %d rounds each way, %d keys a round\n",
                rounds, keys);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    print("another program's key after Space, no Glim", other[0], otherLost[0]);
    print("another program's key after Space, Glim stopped", other[1], otherLost[1]);
    print("Space in Thunar, no Glim", space[0], spaceLost[0]);
    print("Space in Thunar, Glim stopped", space[1], spaceLost[1]);
    std::printf("  another program, stopped Glim against none: p50 %+.3f ms, max %+.3f ms\n",
                quantile(other[1], 0.5) - quantile(other[0], 0.5), quantile(other[1], 1) - quantile(other[0], 1));
    XCloseDisplay(d);
    thunar.kill();
    thunar.waitForFinished(5000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchMain(argc, argv, inside);
}
