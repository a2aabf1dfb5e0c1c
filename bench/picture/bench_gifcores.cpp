// Processor time of a fresh GlimViewer playing a GIF of 20,000 one-pixel frames on a 4096 x 4096 canvas, each frame
// 10 ms (every frame handed on costs the whole canvas), beside the same canvas at 100 ms a frame, in alternating
// rounds (the order turned each round) after a warm-up pair. Each run: GlimViewer (offscreen, a private environment)
// on the file; after the settle period (3 s) the process's user and system time is read from /proc/PID/stat, again
// after the span (5 s); the cores it used are their growth over the span. Printed: each round, both files' cores as
// median with quartiles, and the load average before and after.
//   bench_gifcores [--rounds N] [--settle MS] [--span MS]
#include "picture/picturefixtures.h"

#include "benchenv.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

using glim_bench::quantile;

QByteArray onePixelFrames(int delayCs)
{
    QList<picfix::GifFrameSpec> frames;
    for (int i = 0; i < 20000; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect((i * 37) % 4096, (i * 91) % 4096, 1, 1);
        f.pixels = {1};
        f.delayCs = delayCs;
        frames.append(f);
    }
    return picfix::makeGif(4096, 4096, frames, 0);
}

// utime + stime of the process in seconds; negative when it is gone.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th, stime the 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The cores one fresh GlimViewer used over `spanMs` after `settleMs` on `file`; negative when it did not stay up.
double coresOf(const QString& file, int settleMs, int spanMs, QString* failure)
{
    QTemporaryDir root;
    QProcess p;
    p.setProcessEnvironment(glim_bench::privateEnvironment(root.path(), QStringLiteral("offscreen")));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral(GLIM_BIN_DIR "/GlimViewer"), {file});
    if (!p.waitForStarted(10000)) {
        *failure = QStringLiteral("GlimViewer did not start");
        return -1;
    }
    waitMs(settleMs);
    const double before = cpuSeconds(p.processId());
    QElapsedTimer t;
    t.start();
    waitMs(spanMs);
    const double after = cpuSeconds(p.processId());
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const bool up = p.state() == QProcess::Running;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (!up || before < 0 || after < 0) {
        *failure = QStringLiteral("GlimViewer ended while playing (exit code %1)").arg(p.exitCode());
        return -1;
    }
    return (after - before) / wall;
}

QByteArray figure(const std::vector<double>& v)
{
    return QString::asprintf("%.2f cores [%.2f-%.2f]", quantile(v, 0.5), quantile(v, 0.25), quantile(v, 0.75))
        .toLatin1();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name, int fallback) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
    };
    const int rounds = option("--rounds", 5);
    const int settleMs = option("--settle", 3000);
    const int spanMs = option("--span", 5000);
    QTemporaryDir dir;
    const QString fast = picfix::writeFile(dir.path(), QStringLiteral("pixels-10ms.gif"), onePixelFrames(1));
    const QString slow = picfix::writeFile(dir.path(), QStringLiteral("pixels-100ms.gif"), onePixelFrames(10));
    if (fast.isEmpty() || slow.isEmpty()) {
        std::fprintf(stderr, "cannot write the GIFs under %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("GIF of 20,000 one-pixel frames, 4096x4096: %d rounds, settle %d ms, span %d ms; load average "
                "before: %s\n",
                rounds, settleMs, spanMs, glim_bench::loadAverageLine().constData());
    std::vector<double> fastCores, slowCores;
    for (int i = 0; i <= rounds; ++i) {
        QString failure;
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = coresOf(fast, settleMs, spanMs, &failure);
            b = a < 0 ? -1 : coresOf(slow, settleMs, spanMs, &failure);
        } else {
            b = coresOf(slow, settleMs, spanMs, &failure);
            a = b < 0 ? -1 : coresOf(fast, settleMs, spanMs, &failure);
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return 1;
        }
        if (i == 0) {
            std::printf("warm-up: 10 ms frames %.2f cores, 100 ms frames %.2f cores\n", a, b);
            continue;
        }
        fastCores.push_back(a);
        slowCores.push_back(b);
        std::printf("round %d: 10 ms frames %.2f cores, 100 ms frames %.2f cores\n", i, a, b);
    }
    std::printf("10 ms frames %s, 100 ms frames %s, %d rounds\n", figure(fastCores).constData(),
                figure(slowCores).constData(), rounds);
    std::printf("load average after: %s\n", glim_bench::loadAverageLine().constData());
    return 0;
}
