// The desktop's previewer under a flood: the real Glim as org.gnome.NautilusPreviewer on a session bus of its own,
// under Xvfb. Rounds, interleaved: a quiet second of pings, then ShowFile calls at a steady rate for five seconds
// (20 every 10 ms: 2,000 a second by default) with the same pings. A ping is the preview window's "visible?" (5004,
// answered on Glim's user-interface thread) and the bus's Ping to Glim's connection (org.freedesktop.DBus.Peer),
// each waited for 2 s at most. Printed: the calls a second reached, the ping latencies (p50 and max) quiet and under
// the flood, Glim's resident memory before and after, the previews loaded, the load average.
//   bench_previewerflood [--rate N] [--rounds N] [--glim PATH]
#include "benchstats.h"
#include "desktopdriver.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "platform/memoryfigures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace glim_bench;

namespace {

const QString kName = QStringLiteral("org.gnome.NautilusPreviewer");
const QString kPath = QStringLiteral("/org/gnome/NautilusPreviewer");

qint64 residentKb(qint64 pid)
{
    QHash<QByteArray, double> kib;
    return glim::platform::readProcessMemoryFigures(pid, &kib) ? qint64(kib.value("VmRSS", -1)) : -1;
}

QDBusMessage showFile(const QString& path)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"),
                                                    QStringLiteral("ShowFile"));
    m << QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()) << QStringLiteral("x11:0") << false;
    return m;
}

struct Pings {
    std::vector<double> window, bus;
    int unanswered = 0;
};

// One ping of each kind.
void pingOnce(const QDBusConnection& bus, const QString& glim, Pings* out)
{
    QElapsedTimer t;
    t.start();
    const auto h = glim::platform::findWindow("GlimWindowClass");
    const auto r = glim::platform::sendMessage(h, glim::platform::WM_COPYDATA, 0, 5004, {}, 2000);
    if (r.ok())
        out->window.push_back(double(t.nsecsElapsed()) / 1e6);
    else
        ++out->unanswered;
    t.restart();
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(glim, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                                QStringLiteral("Ping")),
                 QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        out->bus.push_back(double(t.nsecsElapsed()) / 1e6);
    else
        ++out->unanswered;
}

void report(const char* what, Pings p)
{
    std::printf("%-22s window ping p50 %7.1f ms max %7.1f ms (n=%zu); bus ping p50 %7.1f ms max %7.1f ms (n=%zu); "
                "unanswered %d\n",
                what, median(p.window), p.window.empty() ? 0.0 : *std::max_element(p.window.begin(), p.window.end()),
                p.window.size(), median(p.bus), p.bus.empty() ? 0.0 : *std::max_element(p.bus.begin(), p.bus.end()),
                p.bus.size(), p.unanswered);
}

int inside(const QStringList& args)
{
    const auto option = [&](const char* name, const QString& fallback) {
        const int at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const int rate = option("--rate", QStringLiteral("2000")).toInt();
    const int rounds = option("--rounds", QStringLiteral("3")).toInt();
    const QString program = option("--glim", QStringLiteral(GLIM_BIN_DIR "/Glim"));
    const QString folder = QDir::homePath() + QStringLiteral("/flood");
    QDir().mkpath(folder);
    std::vector<QString> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(folder + QStringLiteral("/%1.txt").arg(i));
        QFile f(files.back());
        f.open(QIODevice::WriteOnly);
        f.write("some text\n");
    }
    QProcess glim;
    glim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glim.setStandardOutputFile(QProcess::nullDevice());
    glim.start(program, {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection flood = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    if (!waitFor([&] { return bus.interface()->servicePid(kName).value() == uint(glim.processId()); }, 30000)) {
        std::printf("Glim did not take %s\n", qPrintable(kName));
        return 1;
    }
    // The first start's help picture.
    waitFor([] { return previewVisible() >= 0; }, 30000);
    QThread::msleep(1500);
    hidePreview();
    // Warm: the first text preview of the run creates its viewer.
    flood.call(showFile(files.front()), QDBus::Block, 30000);
    waitFor([] { return previewVisible() == 1; }, 30000);
    hidePreview();
    const QString glimConnection = bus.interface()->serviceOwner(kName).value();
    const qint64 before = residentKb(glim.processId());
    Pings quiet, flooded;
    qint64 sent = 0, floodNs = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) {
            pingOnce(bus, glimConnection, &quiet);
            QThread::msleep(20);
        }
        std::atomic<bool> done{false};
        std::atomic<qint64> calls{0};
        QElapsedTimer span;
        span.start();
        std::thread sender([&] {
            const int perTick = std::max(1, rate / 100);
            auto next = std::chrono::steady_clock::now();
            for (int tick = 0; tick < 500; ++tick) {
                for (int i = 0; i < perTick; ++i)
                    flood.send(showFile(files[size_t(calls.fetch_add(1)) % files.size()]));
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            done.store(true);
        });
        while (!done.load()) {
            pingOnce(bus, glimConnection, &flooded);
            QThread::msleep(20);
        }
        sender.join();
        floodNs += span.nsecsElapsed();
        sent += calls.load();
        // The flood is over once a call after it is answered.
        flood.call(showFile(files.front()), QDBus::Block, 120000);
        hidePreview();
    }
    const qint64 after = residentKb(glim.processId());
    QByteArray log;
    for (const QString& f : QDir(QDir::tempPath()).entryList({QStringLiteral("Glim-*")}, QDir::Dirs)) {
        QFile l(QDir::tempPath() + QLatin1Char('/') + f + QStringLiteral("/glim.log"));
        if (l.open(QIODevice::ReadOnly))
            log += l.readAll();
    }
    std::printf("%lld ShowFile calls in %.1f s: %.0f a second\n", sent, double(floodNs) / 1e9,
                double(sent) / (double(floodNs) / 1e9));
    report("quiet", quiet);
    report("during the flood", flooded);
    std::printf("previews loaded: %lld; Glim resident %lld KiB before, %lld KiB after\n",
                qint64(log.count("previewer call \"")), before, after);
    quitGlim(glim);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchMain(argc, argv, inside);
}
