// Space in Nautilus to Glim's preview on screen, through the previewer call (Glim owns org.gnome.NautilusPreviewer and
// Nautilus calls ShowFile). While another previewer owns the name Glim leaves Nautilus's Space to it: the key path
// through Nautilus's tree is no path to time any more. The real Glim and the real Nautilus under Xvfb and openbox, in
// a session bus of their own; the time runs from the key sent to the preview window answering "visible" (5004), which
// it does once its first frame is placed and shown. Run without arguments it makes the session and runs itself
// inside it.
#include "desktopdriver.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace glim_bench;

namespace {

constexpr int kPresses = 25;

void report(const char* what, std::vector<double> ms, int missed)
{
    if (ms.empty()) {
        std::printf("%-36s no preview came (%d presses)\n", what, missed);
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("%-36s n=%zu  p50 %.1f ms  p95 %.1f ms  max %.1f ms  (no preview: %d)\n", what, ms.size(), at(0.5),
                at(0.95), ms.back(), missed);
}

// One path: Glim and Nautilus started afresh, the first file selected, then presses of Space timed.
void measure(const char* label, bool glimIsPreviewer, const QString& folder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.gnome.NautilusPreviewer");
    if (!glimIsPreviewer)
        bus.registerService(name);
    QProcess glim;
    glim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glim.setStandardOutputFile(QProcess::nullDevice());
    glim.start(QStringLiteral(GLIM_BIN_DIR "/Glim"), {});
    waitFor([] { return previewVisible() >= 0; }, 30000);
    // The first start's help picture.
    QThread::msleep(1500);
    hidePreview();
    if (glimIsPreviewer)
        waitFor([&] { return bus.interface()->servicePid(name).value() == uint(glim.processId()); }, 20000);

    std::fprintf(stderr, "%s: Glim %lld up\n", label, qint64(glim.processId()));
    QProcess fm;
    fm.setStandardOutputFile(QProcess::nullDevice());
    fm.setStandardErrorFile(QProcess::nullDevice());
    fm.start(QStringLiteral("nautilus"), {QStringLiteral("--new-window"), folder});
    const QString xid = windowOf(fm.processId());
    auto activate = [&] {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid});
    };
    activate();
    QThread::msleep(3000); // the folder loads and Glim's reader walks the window once
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("Home"));
    QThread::msleep(1000);

    std::fprintf(stderr, "%s: Nautilus window %s\n", label, qPrintable(xid));
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < kPresses + 1; ++i) {
        activate();
        QThread::msleep(400); // beyond the trigger's debounce
        QElapsedTimer t;
        t.start();
        key(QStringLiteral("space"));
        const bool shown = waitFor([] { return previewVisible() == 1; }, 5000, 2);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        // The first press pays for the first viewer of the run.
        if (i > 0) {
            if (shown)
                ms.push_back(elapsed);
            else
                ++missed;
        }
        hidePreview();
    }
    report(label, ms, missed);
    fm.terminate();
    fm.waitForFinished(5000);
    quitGlim(glim);
    if (!glimIsPreviewer)
        bus.unregisterService(name);
}

int inside()
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/shown");
    QDir().mkpath(folder);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(n));
        f.open(QIODevice::WriteOnly);
        f.write("some text\n");
    }
    QProcess wm;
    startWindowManager(wm);
    if (QStandardPaths::findExecutable(QStringLiteral("nautilus")).isEmpty()) {
        std::printf("nautilus is not installed\n");
        return 1;
    }
    measure("Nautilus Space, previewer call", true, folder);
    wm.terminate();
    wm.waitForFinished(5000);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchMain(argc, argv, [](const QStringList&) { return inside(); });
}
