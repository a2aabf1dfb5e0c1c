// The keyboard with Glim stopped (SIGSTOP, as Ctrl+Z or a debugger stops it) while it holds the trigger on a real
// Thunar's view: Space is pressed in Thunar, then a key is typed into another program (a window of this benchmark's
// own); how long until the server gives that program its key. Rounds alternate a stopped Glim and no Glim at all, the
// same keys through XTest from this process, in a session of its own (Xvfb, openbox, a session bus). Space is held
// 80 ms, as a person holds it, and timed to Thunar's view: a stopped Glim misses the preview, and the press goes to
// the window.
//   bench_stoppedglim [--rounds R] [--keys N]
#include "benchstats.h"
#include "desktopdriver.h"
#include "platform/core/heldprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <vector>

using namespace glim_bench;

namespace {

int g_xError = 0;
int noteXError(Display*, XErrorEvent* e)
{
    g_xError = e->error_code;
    return 0;
}

// Whether another client holds a passive grab of Space on `w`: this client's own grab of it is then refused.
bool spaceGrabbedByAnother(Display* d, Window w)
{
    g_xError = 0;
    XErrorHandler before = XSetErrorHandler(noteXError);
    const int space = XKeysymToKeycode(d, XK_space);
    XGrabKey(d, space, 0, w, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const bool refused = g_xError == BadAccess;
    if (!refused)
        XUngrabKey(d, space, 0, w);
    XSync(d, False);
    XSetErrorHandler(before);
    return refused;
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
    const int rounds = intOption(args, QStringLiteral("--rounds"), 2);
    const int keys = intOption(args, QStringLiteral("--keys"), 25);
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        std::printf("thunar is not installed\n");
        return 1;
    }
    QProcess wm;
    startWindowManager(wm);
    // One text file, whose default program does nothing: what Thunar opens on Space in a round without Glim (or on
    // a press given back) shows no window.
    const QString folder = QDir::homePath() + QStringLiteral("/shown");
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(apps);
    QFile entry(apps + QStringLiteral("/glimbench-nothing.desktop"));
    if (entry.open(QIODevice::WriteOnly))
        entry.write("[Desktop Entry]\nType=Application\nName=Nothing\nExec=true %f\nMimeType=text/plain;\n");
    entry.close();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile defaults(config + QStringLiteral("/mimeapps.list"));
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write("[Default Applications]\ntext/plain=glimbench-nothing.desktop\n");
    defaults.close();
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1599"), QStringLiteral("999")});

    // A first Glim switches the accessibility bus on: Thunar started after it shows Glim where its focus is.
    {
        QProcess first;
        startGlimQuietly(first);
        quitGlim(first);
    }
    QProcess thunar;
    const Window thunarWindow = Window(startThunar(thunar, folder));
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
    int held = 0; // rounds where Glim was seen holding the trigger before it stopped
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool withGlim = round % 2 == 1;
        QProcess glim;
        if (withGlim) {
            startGlimQuietly(glim);
        }
        // Thunar's view has the focus: a running Glim holds the trigger there once it has read where the focus is
        // (a Space's reading does).
        activate(thunarWindow);
        keyDirect(QStringLiteral("Home"));
        pause(1500);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (withGlim) {
            keyDirect(QStringLiteral("space"));
            if (!waitFor([&] { return spaceGrabbedByAnother(d, focus) || spaceGrabbedByAnother(d, thunarWindow); },
                         10000)) {
                std::printf("Glim did not take the trigger from Thunar: nothing to measure\n");
                return 1;
            }
            ++held;
        }
        selectKeyPresses(d, focus);
        // Held by its descriptor, opened while it runs: the signals reach this Glim or, once it has ended, nobody.
        // (QProcess says "Starting" until an event loop runs, which this benchmark has none of.)
        glim::platform::HeldProcess held;
        if (withGlim && glim.state() != QProcess::NotRunning)
            held = glim::platform::HeldProcess::child(pid_t(glim.processId()));
        if (withGlim && !held.signal(SIGSTOP)) {
            std::printf("Glim could not be stopped\n");
            return 1;
        }
        for (int k = 0; k < keys; ++k) {
            activate(thunarWindow);
            const double s = typeAndTime(d, focus, QStringLiteral("space"), 200, 80);
            if (s < 0)
                ++spaceLost[withGlim];
            else
                space[withGlim].push_back(s);
            activate(own);
            const double o = typeAndTime(d, own, QStringLiteral("a"), 1000);
            if (o < 0)
                ++otherLost[withGlim];
            else
                other[withGlim].push_back(o);
        }
        if (withGlim) {
            held.signal(SIGCONT);
            quitGlim(glim);
        }
    }
    std::printf("Glim stopped while it holds the trigger on Thunar's view (seen holding it in %d of %d rounds): %d "
                "rounds each way, %d keys a round\n",
                held, rounds, rounds, keys);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    print("another program's key after Space, no Glim", other[0], otherLost[0]);
    print("another program's key after Space, Glim stopped", other[1], otherLost[1]);
    print("Space in Thunar, no Glim", space[0], spaceLost[0]);
    print("Space in Thunar, Glim stopped", space[1], spaceLost[1]);
    std::printf("  another program, stopped Glim against none: p50 %+.3f ms, max %+.3f ms\n",
                quantile(other[1], 0.5) - quantile(other[0], 0.5), quantile(other[1], 1) - quantile(other[0], 1));
    std::printf("  Space in Thunar, stopped Glim against none: p50 %+.3f ms, max %+.3f ms\n",
                quantile(space[1], 0.5) - quantile(space[0], 0.5), quantile(space[1], 1) - quantile(space[0], 1));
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
