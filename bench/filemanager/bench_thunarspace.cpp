// Space in Thunar to Glim's preview settled on screen, warm: Glim resident, the file already in the page cache. The
// real Glim and the real Thunar under Xvfb and openbox, in a session bus of their own; Glim reads Thunar's
// accessibility tree when the key goes up. From the moment Space goes to the X server (down and up at once, through
// XTest from this process) the screen is watched with ScreenWatch: the first change and the settled frame (the last
// change before the screen stayed unchanged for the settle period); Glim gets no question until then. Run without
// arguments it makes the session and runs itself inside it.
//   bench_thunarspace [--presses N] [--settle MS] [--trace] [--frames DIR] [--glim PATH] [--xdotool]
// --xdotool sends Space as before, through a fresh xdotool, its process start inside the figures.
// --glim runs another Glim binary (one built before a change, copied beside the programs so it finds its modules).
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

int inside(const QStringList& args)
{
    auto option = [&](const QString& name, const QString& fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int presses = option(QStringLiteral("--presses"), QStringLiteral("25")).toInt();
    const int settle = option(QStringLiteral("--settle"), QStringLiteral("600")).toInt();
    const bool trace = args.contains(QStringLiteral("--trace")) || args.contains(QStringLiteral("--frames"));
    const bool viaXdotool = args.contains(QStringLiteral("--xdotool"));
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        std::printf("thunar is not installed\n");
        return 1;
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
    QProcess wm;
    startWindowManager(wm);
    // The pointer rests in a corner no window covers: over the preview it would start the hover fades of what it
    // shows, frames the key did not ask for.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1599"), QStringLiteral("999")});

    QProcess glim;
    glim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glim.setStandardOutputFile(QProcess::nullDevice());
    glim.start(option(QStringLiteral("--glim"), QStringLiteral(GLIM_BIN_DIR "/Glim")), {});
    waitFor([] { return previewVisible() >= 0; }, 30000);
    QThread::msleep(1500); // the first start's help picture
    hidePreview();
    std::fprintf(stderr, "Glim %lld up\n", qint64(glim.processId()));

    QProcess fm;
    fm.setStandardOutputFile(QProcess::nullDevice());
    fm.setStandardErrorFile(QProcess::nullDevice());
    fm.start(QStringLiteral("thunar"), {folder});
    const QString xid = windowOf(fm.processId());
    auto activate = [&] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid});
    };
    activate();
    QThread::msleep(3000); // the folder loads and Glim's reader walks the window once
    key(QStringLiteral("Home"));
    QThread::msleep(1000);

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
    std::vector<double> first, settled;
    int missed = 0;
    double grab = 0;
    for (int i = 0; i < presses + 1; ++i) {
        activate();
        QThread::msleep(400); // beyond the trigger's debounce
        watch.takeBaseline();
        QElapsedTimer clock;
        const QString sentAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); // beside Glim's log
        clock.start();
        if (viaXdotool)
            key(QStringLiteral("space"));
        else if (!keyDirect(QStringLiteral("space"))) {
            std::printf("Space can't be sent through XTest\n");
            return 1;
        }
        const double keyMs = double(clock.nsecsElapsed()) / 1e6;
        // Glim is left alone while it works: no question to its window until the screen has settled.
        const ScreenTimes s = watch.watch(clock, settle, 0, 5000);
        const bool shown = previewVisible() == 1;
        if (i == 0 && shown) {
            const QRect r = previewRect().intersected(QRect(0, 0, 1600, 1000));
            if (!r.isEmpty())
                watch.setRegion(r);
            std::printf("  the preview window: %dx%d+%d+%d\n", r.width(), r.height(), r.x(), r.y());
        }
        if (trace) {
            std::printf("  press %d at %s (key sent in %.1f ms): %s;", i, qPrintable(sentAt), keyMs,
                        shown ? "shown" : "not shown");
            for (const auto& c : s.trace) {
                std::printf(" %.0f:%dx%d+%d+%d", c.ms, c.rect.width(), c.rect.height(), c.rect.x(), c.rect.y());
                if (!c.frame.isNull())
                    c.frame.save(QStringLiteral("%1/press-%2-%3.png").arg(frames).arg(i).arg(int(c.ms)));
            }
            std::printf("\n");
        }
        // The first press pays for the first viewer of the run.
        if (i > 0) {
            if (s.settledMs >= 0 && shown) {
                first.push_back(s.firstMs);
                settled.push_back(s.settledMs);
                grab += s.grabMs;
            } else {
                ++missed;
            }
        }
        hidePreview();
    }
    std::printf("Thunar Space to Glim's preview, warm: %zu presses (no preview: %d), settle %d ms, key through %s\n",
                settled.size(), missed, settle, viaXdotool ? "xdotool" : "XTest");
    std::printf("  first change   p50 %.1f ms  [q1 %.1f q3 %.1f]\n", quantile(first, 0.5), quantile(first, 0.25),
                quantile(first, 0.75));
    std::printf("  settled frame  p50 %.1f ms  [q1 %.1f q3 %.1f]  max %.1f\n", quantile(settled, 0.5),
                quantile(settled, 0.25), quantile(settled, 0.75), quantile(settled, 1));
    std::printf("  one grab %.1f ms; load average %s\n", settled.empty() ? 0.0 : grab / double(settled.size()),
                qPrintable(loadAverage()));
    fm.terminate();
    fm.waitForFinished(5000);
    const auto h = glim::platform::findWindow("GlimWindowClass");
    glim::platform::sendMessage(h, 0x0401, 0, 0, {}, 2000);
    if (!glim.waitForFinished(10000))
        glim.kill();
    glim.waitForFinished(5000);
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
