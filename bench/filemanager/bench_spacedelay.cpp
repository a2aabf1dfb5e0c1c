// The delay Glim adds to a Space typed where it does not act: in a file manager's text field (Thunar's location bar;
// Glim takes the trigger from Thunar's window only while its view has the focus) and in another program (a window of
// this benchmark's own). The real Glim and the real Thunar under Xvfb and openbox in a session of their own; rounds
// alternate Glim running and no Glim, the same keys through XTest from this process. A key's arrival is seen by this
// process as the X server delivers it to the focused window (key events selected on that window too): a key Glim's
// grab held would arrive only once Glim let it go. Run without arguments it makes the session and runs itself there.
//   bench_spacedelay [--rounds R] [--keys N]
#include "benchstats.h"
#include "desktopdriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <vector>

using namespace glim_bench;

namespace {

void print(const char* what, const std::vector<double>& v)
{
    std::printf("  %-38s n %3zu  p50 %6.3f ms  [q1 %6.3f q3 %6.3f]  max %6.3f\n", what, v.size(), quantile(v, 0.5),
                quantile(v, 0.25), quantile(v, 0.75), quantile(v, 1));
}

void pause(int ms)
{
    QThread::msleep(ulong(ms)); // a benchmark, not a test: the programs settle
}

int inside(const QStringList& args)
{
    const int rounds = intOption(args, QStringLiteral("--rounds"), 4);
    const int keys = intOption(args, QStringLiteral("--keys"), 25);
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        std::printf("thunar is not installed\n");
        return 1;
    }
    QProcess wm;
    startWindowManager(wm);
    const QString folder = QDir::homePath() + QStringLiteral("/shown");
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    // The pointer where no window is: keys go to the focused window itself.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1599"), QStringLiteral("999")});

    QProcess thunar;
    const Window thunarWindow = Window(startThunar(thunar, folder));

    Display* d = XOpenDisplay(nullptr);
    if (!d || !thunarWindow) {
        std::printf("no display or no Thunar window\n");
        return 1;
    }
    // Another program: a window of this process's own.
    const Window own = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 300, 60, 0, 0, 0xffffff);
    XStoreName(d, own, "another program");
    XSelectInput(d, own, KeyPressMask);
    XMapWindow(d, own);
    XSync(d, False);
    pause(3000);
    auto activate = [](Window w) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w)});
        pause(300);
    };

    // [with Glim][where]: 0 another program, 1 Thunar's location bar.
    std::vector<double> samples[2][2];
    int lost = 0;
    QProcess glim;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool withGlim = round % 2 == 1;
        if (withGlim) {
            startGlimQuietly(glim);
        }
        // Thunar's view first, where Glim takes the trigger; then its location bar, where it must not.
        activate(thunarWindow);
        keyDirect(QStringLiteral("Home"));
        pause(1500);
        keyDirectHalf(QStringLiteral("Control_L"), true);
        keyDirect(QStringLiteral("l"));
        keyDirectHalf(QStringLiteral("Control_L"), false);
        pause(1000);
        // The window X gives the keys: Thunar's, or the focus window GTK keeps inside it.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        selectKeyPresses(d, focus);
        for (int k = 0; k < keys; ++k) {
            const double ms = typeAndTime(d, focus, QStringLiteral("space"));
            if (ms < 0)
                ++lost;
            else
                samples[withGlim][1].push_back(ms);
            keyDirect(QStringLiteral("BackSpace"));
            pause(60);
        }
        keyDirect(QStringLiteral("Escape"));
        activate(own);
        for (int k = 0; k < keys; ++k) {
            const double ms = typeAndTime(d, own, QStringLiteral("space"));
            if (ms < 0)
                ++lost;
            else
                samples[withGlim][0].push_back(ms);
            pause(60);
        }
        if (withGlim)
            quitGlim(glim);
    }
    std::printf("Space typed where Glim does not act, XTest to the window: %d rounds each way, %d keys a round (%d "
                "lost)\n",
                rounds, keys, lost);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    print("Thunar's location bar, no Glim", samples[0][1]);
    print("Thunar's location bar, Glim running", samples[1][1]);
    print("another program, no Glim", samples[0][0]);
    print("another program, Glim running", samples[1][0]);
    std::printf("  added delay (p50 with Glim - p50 without): location bar %+.3f ms, another program %+.3f ms\n",
                quantile(samples[1][1], 0.5) - quantile(samples[0][1], 0.5),
                quantile(samples[1][0], 0.5) - quantile(samples[0][0], 0.5));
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
