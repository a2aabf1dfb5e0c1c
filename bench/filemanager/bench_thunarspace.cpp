// Space in Thunar to Glim's preview settled on screen, warm: Glim resident, the file already in the page cache. The
// real Glim and the real Thunar under Xvfb and openbox, in a session bus of their own; Glim reads Thunar's
// accessibility tree when the key goes up. From the moment Space goes to the X server (down and up at once, through
// XTest from this process) the screen is watched with ScreenWatch: the first change and the settled frame (the last
// change before the screen stayed unchanged for the settle period); Glim gets no question until then. Run without
// arguments it makes the session and runs itself inside it.
//   bench_thunarspace [--presses N] [--settle MS] [--trace] [--frames DIR] [--glim PATH] [--versus PATH]
//                     [--rounds R] [--xdotool] [--hold MS]
// --trace prints each press's changes (in screen coordinates) and, once settled, where the preview window is.
// --xdotool sends Space as before, through a fresh xdotool, its process start inside the figures.
// --hold holds Space down MS milliseconds, as a hand does, and times from its release (Glim's trigger): what the
// file manager does on the key going down (Thunar opens the item) is then over, or under way, when Glim asks it.
// --glim runs another Glim binary (one built before a change, copied beside the programs so it finds its modules).
// --versus adds a second Glim binary: R rounds (4) alternate the two, each a Glim of its own with N presses (8), and
// the ratio of their figures comes last.
// The first press also finds the preview window; later presses watch only its part of the screen.
#include "desktopdriver.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "screenwatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using glim_bench::ScreenTimes;
using glim_bench::ScreenWatch;

using namespace glim_bench;

namespace {

// One Glim build's presses.
struct Build {
    QString path;
    std::vector<double> first, settled;
    int missed = 0;
    double grab = 0;
};

void printBuild(const Build& b, int settle, bool viaXdotool, int holdMs)
{
    std::printf("Thunar Space to Glim's preview, warm: %zu presses (no preview: %d), settle %d ms, key through %s%s\n",
                b.settled.size(), b.missed, settle, viaXdotool ? "xdotool" : "XTest",
                holdMs > 0 ? qPrintable(QStringLiteral(", held %1 ms, timed from its release").arg(holdMs)) : "");
    std::printf("  Glim %s\n", qPrintable(b.path));
    std::printf("  first change   p50 %.1f ms  [q1 %.1f q3 %.1f]\n", quantile(b.first, 0.5), quantile(b.first, 0.25),
                quantile(b.first, 0.75));
    std::printf("  settled frame  p50 %.1f ms  [q1 %.1f q3 %.1f]  max %.1f\n", quantile(b.settled, 0.5),
                quantile(b.settled, 0.25), quantile(b.settled, 0.75), quantile(b.settled, 1));
    std::printf("  one grab %.1f ms\n", b.settled.empty() ? 0.0 : b.grab / double(b.settled.size()));
}

int inside(const QStringList& args)
{
    auto option = [&](const QString& name, const QString& fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString versus = option(QStringLiteral("--versus"), QString());
    const int rounds = option(QStringLiteral("--rounds"), versus.isEmpty() ? QStringLiteral("1") : QStringLiteral("4")).toInt();
    const int presses =
        option(QStringLiteral("--presses"), versus.isEmpty() ? QStringLiteral("25") : QStringLiteral("8")).toInt();
    const int settle = option(QStringLiteral("--settle"), QStringLiteral("600")).toInt();
    const bool trace = args.contains(QStringLiteral("--trace")) || args.contains(QStringLiteral("--frames"));
    const bool viaXdotool = args.contains(QStringLiteral("--xdotool"));
    const int holdMs = option(QStringLiteral("--hold"), QStringLiteral("0")).toInt();
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        std::printf("thunar is not installed\n");
        return 1;
    }
    std::vector<Build> builds(1);
    builds[0].path = option(QStringLiteral("--glim"), QStringLiteral(GLIM_BIN_DIR "/Glim"));
    if (!versus.isEmpty()) {
        builds.emplace_back();
        builds[1].path = versus;
    }
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/shown");
    QDir().mkpath(folder);
    // The file of the start-up benchmarks, first in the folder, then two more.
    QFile::copy(QStringLiteral("/usr/share/common-licenses/GPL-3"), folder + QStringLiteral("/a.txt"));
    for (const char* n : {"b.txt", "c.txt"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(n));
        f.open(QIODevice::WriteOnly);
        f.write("some text\n");
    }
    // Thunar's icon view opens the item under the cursor on Space as well: with the system's default for text (a
    // terminal editor where no terminal is installed) it puts up an error dialog that takes the focus, and the
    // presses after it read no folder. A default of the session's own that opens nothing keeps Thunar's launch and
    // shows no window.
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(apps);
        QDir().mkpath(config);
        QFile entry(apps + QStringLiteral("/bench-open-nothing.desktop"));
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Open nothing\nExec=true %f\n"
                        "MimeType=text/plain;\nNoDisplay=true\n");
        QFile defaults(config + QStringLiteral("/mimeapps.list"));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write("[Default Applications]\ntext/plain=bench-open-nothing.desktop\n");
    }
    QProcess wm;
    startWindowManager(wm);
    // The pointer rests in a corner no window covers: over the preview it would start the hover fades of what it
    // shows, frames the key did not ask for.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1599"), QStringLiteral("999")});

    QProcess fm;
    QString xid;
    auto activate = [&] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid});
    };
    QProcess glim;
    auto startGlim = [&](const QString& path) {
        glim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        glim.setStandardOutputFile(QProcess::nullDevice());
        glim.start(path, {});
        waitFor([] { return previewVisible() >= 0; }, 30000);
        QThread::msleep(1500); // the first start's help picture
        hidePreview();
        std::fprintf(stderr, "Glim %lld up\n", qint64(glim.processId()));
        if (fm.state() == QProcess::NotRunning) {
            fm.setStandardOutputFile(QProcess::nullDevice());
            fm.setStandardErrorFile(QProcess::nullDevice());
            fm.start(QStringLiteral("thunar"), {folder});
            xid = windowOf(fm.processId());
            activate();
            QThread::msleep(3000); // the folder loads and Glim's reader walks the window once
            key(QStringLiteral("Home"));
        } else {
            activate();
        }
        QThread::msleep(1000);
    };
    auto stopGlim = [&] {
        const auto h = glim::platform::findWindow("GlimWindowClass");
        glim::platform::sendMessage(h, 0x0401, 0, 0, {}, 2000);
        if (!glim.waitForFinished(10000))
            glim.kill();
        glim.waitForFinished(5000);
    };

    // The preview window's part of the screen once it is known (after the first press): Thunar's own changes
    // beside it (its caret blinking, its selection losing the focus) are not the preview's.
    auto previewRect = [&] {
        QRect best;
        const QStringList ids = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                   QStringLiteral("--pid"), QString::number(glim.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QRect r;
            for (const QString& kv : output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                                         .split(QLatin1Char('\n'))) {
                const int v = kv.section(QLatin1Char('='), 1).toInt();
                if (kv.startsWith(QLatin1String("X=")))
                    r.moveLeft(v);
                else if (kv.startsWith(QLatin1String("Y=")))
                    r.moveTop(v);
                else if (kv.startsWith(QLatin1String("WIDTH=")))
                    r.setWidth(v);
                else if (kv.startsWith(QLatin1String("HEIGHT=")))
                    r.setHeight(v);
            }
            if (r.width() * r.height() > best.width() * best.height())
                best = r;
        }
        return best;
    };
    const QString frames = option(QStringLiteral("--frames"), QString());
    ScreenWatch watch;
    watch.setKeepFrames(!frames.isEmpty());
    bool regionKnown = false;
    // Rounds alternate the builds (A B A B ...), each in a Glim of its own; its first press pays for its first viewer.
    for (int round = 0; round < rounds; ++round) {
        for (size_t which = 0; which < builds.size(); ++which) {
            Build& b = builds[which];
            startGlim(b.path);
            for (int i = 0; i < presses + 1; ++i) {
                activate();
                QThread::msleep(400); // beyond the trigger's debounce
                watch.takeBaseline();
                if (!viaXdotool && holdMs > 0) {
                    keyDirectHalf(QStringLiteral("space"), true);
                    QThread::msleep(holdMs);
                }
                QElapsedTimer clock;
                const QString sentAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); // beside Glim's log
                clock.start();
                if (viaXdotool)
                    key(QStringLiteral("space"));
                else if (holdMs > 0 ? !keyDirectHalf(QStringLiteral("space"), false) : !keyDirect(QStringLiteral("space"))) {
                    std::printf("Space can't be sent through XTest\n");
                    return 1;
                }
                const double keyMs = double(clock.nsecsElapsed()) / 1e6;
                // Glim is left alone while it works: no question to its window until the screen has settled.
                const QPoint watched = watch.region().topLeft(); // the trace's changes are within the watched part
                const ScreenTimes s = watch.watch(clock, settle, 0, 5000);
                const bool shown = previewVisible() == 1;
                if (!regionKnown && shown) {
                    regionKnown = true;
                    const QRect r = previewRect().intersected(QRect(0, 0, 1600, 1000));
                    if (!r.isEmpty())
                        watch.setRegion(r);
                    std::printf("  the preview window: %dx%d+%d+%d\n", r.width(), r.height(), r.x(), r.y());
                }
                if (trace) {
                    std::printf("  %s round %d press %d at %s (key sent in %.1f ms): %s;", which ? "versus" : "glim",
                                round, i, qPrintable(sentAt), keyMs, shown ? "shown" : "not shown");
                    // Where on the screen, not where within the watched part of it.
                    for (const auto& c : s.trace) {
                        std::printf(" %.0f:%dx%d+%d+%d", c.ms, c.rect.width(), c.rect.height(), c.rect.x() + watched.x(),
                                    c.rect.y() + watched.y());
                        if (!c.frame.isNull())
                            c.frame.save(QStringLiteral("%1/%2-%3-press-%4-%5.png")
                                             .arg(frames)
                                             .arg(which)
                                             .arg(round)
                                             .arg(i)
                                             .arg(int(c.ms)));
                    }
                    // Asked once the screen has settled: where the window is now.
                    if (shown) {
                        const QRect w = previewRect();
                        std::printf("; the window %dx%d+%d+%d", w.width(), w.height(), w.x(), w.y());
                    }
                    std::printf("\n");
                }
                if (i > 0) {
                    if (s.settledMs >= 0 && shown) {
                        b.first.push_back(s.firstMs);
                        b.settled.push_back(s.settledMs);
                        b.grab += s.grabMs;
                    } else {
                        ++b.missed;
                    }
                }
                hidePreview();
            }
            stopGlim();
        }
    }
    int missed = 0;
    for (const Build& b : builds) {
        printBuild(b, settle, viaXdotool, holdMs);
        missed += b.missed;
    }
    if (builds.size() > 1) {
        std::printf("  settled frame p50 ratio %.2f (the first build to the versus one), first change %.2f\n",
                    quantile(builds[0].settled, 0.5) / quantile(builds[1].settled, 0.5),
                    quantile(builds[0].first, 0.5) / quantile(builds[1].first, 0.5));
    }
    std::printf("  load average %s\n", qPrintable(loadAverage()));
    fm.terminate();
    fm.waitForFinished(5000);
    wm.terminate();
    wm.waitForFinished(5000);
    return missed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--inside"))) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QGuiApplication app(argc, argv);
        return inside(args);
    }
    QCoreApplication app(argc, argv);
    return runInOwnSession(app.applicationFilePath(), args);
}
