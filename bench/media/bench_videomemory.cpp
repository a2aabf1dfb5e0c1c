// Memory while playing a 1080p video under X11: GlimViewer against ffplay on the same file, fresh processes, in
// interleaved rounds (the order alternates). The video (H.264 1920x1080 at 30 frames a second with an AAC tone, 30 s)
// is made with ffmpeg into the temporary folder, or given with --video.
// Each program counts as playing from its first frame on screen (the first grab that differs from the empty screen);
// the screen is then grabbed every 100 ms, and `--at` ms (6000 by default) after that first frame the process's
// /proc/PID/status is read, provided the picture changed within the last half second (it still plays). Reported per
// program: VmRSS, VmHWM (the peak), RssAnon, RssFile, RssShmem (MiB), with the processes it started added where there
// are any, and the share of grabs that showed a new picture; then GlimViewer's VmRSS and VmHWM over ffplay's per
// round (median and quartiles) and the load average.
// Run without DISPLAY it makes its own session (a session bus and Xvfb) and runs itself inside it.
//   bench_videomemory [--rounds N] [--at MS] [--video PATH]
#include "screenwatch.h"
#include "benchenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using glim_bench::loadAverage;
using glim_bench::quantile;
using glim_bench::ScreenWatch;

namespace {

const char* const kFields[] = {"VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"};

// The fields of /proc/PID/status above, in MiB.
std::map<QString, double> memoryOf(qint64 pid)
{
    std::map<QString, double> out;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString key = QString::fromLatin1(line.left(colon));
        for (const char* field : kFields) {
            if (key == QLatin1String(field))
                out[key] = line.mid(colon + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return out;
}

// The process and everything it started, depth first.
std::vector<qint64> processTree(qint64 pid)
{
    std::vector<qint64> out{pid};
    for (std::size_t i = 0; i < out.size() && out.size() < 64; ++i) {
        const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(out[i])).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            QFile c(QStringLiteral("/proc/%1/task/%2/children").arg(out[i]).arg(task));
            if (!c.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& child : c.readAll().split(' ')) {
                const qint64 id = child.trimmed().toLongLong();
                if (id > 0 && std::find(out.begin(), out.end(), id) == out.end())
                    out.push_back(id);
            }
        }
    }
    return out;
}

struct Program {
    QString label;
    QString path;
    QStringList args;
};

struct Sample {
    std::map<QString, double> own;  // the program's process
    std::map<QString, double> tree; // with the processes it started
    int processes = 0;
    double firstMs = -1;       // first frame on screen after the spawn
    double changedShare = 0;   // grabs after the first frame that showed a new picture
    QString failure;
};

Sample runOnce(const Program& p, const QProcessEnvironment& env, ScreenWatch& watch, int atMs)
{
    Sample s;
    if (!watch.waitForBaseline(10000)) {
        s.failure = QStringLiteral("the screen did not come back to empty before %1").arg(p.label);
        return s;
    }
    const QImage baseline = watch.grab();
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    proc.start(p.path, p.args);
    if (!proc.waitForStarted(10000)) {
        s.failure = QStringLiteral("%1 did not start").arg(p.label);
        return s;
    }
    QImage last = baseline;
    double lastChange = -1;
    int grabs = 0, changed = 0;
    for (;;) {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (proc.state() == QProcess::NotRunning) {
            s.failure = QStringLiteral("%1 ended early (exit code %2)").arg(p.label).arg(proc.exitCode());
            break;
        }
        if (s.firstMs < 0 && now > 30000) {
            s.failure = QStringLiteral("%1 showed nothing within 30 s").arg(p.label);
            break;
        }
        if (s.firstMs >= 0 && now >= s.firstMs + atMs) {
            if (now - lastChange > 500) {
                s.failure = QStringLiteral("%1 stopped changing the screen %2 ms after its first frame")
                                .arg(p.label)
                                .arg(lastChange - s.firstMs, 0, 'f', 0);
                break;
            }
            for (qint64 pid : processTree(proc.processId())) {
                const auto m = memoryOf(pid);
                if (m.empty())
                    continue;
                if (pid == proc.processId())
                    s.own = m;
                for (const auto& [k, v] : m)
                    s.tree[k] += v;
                ++s.processes;
            }
            s.changedShare = grabs ? double(changed) / grabs : 0;
            break;
        }
        QImage image = watch.grab();
        if (!ScreenWatch::difference(image, last).isEmpty()) {
            if (s.firstMs < 0)
                s.firstMs = now;
            else
                ++changed;
            lastChange = now;
            last = std::move(image);
        }
        if (s.firstMs >= 0)
            ++grabs;
        // Before the first frame often (to catch it), then ten times a second: enough to see the video move
        // without taking the X server's time from the player.
        QThread::msleep(s.firstMs < 0 ? 10 : 100);
    }
    proc.terminate();
    if (!proc.waitForFinished(5000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
    if (s.own.empty() && s.failure.isEmpty())
        s.failure = QStringLiteral("%1's status could not be read").arg(p.label);
    return s;
}

bool makeVideo(const QString& path)
{
    QProcess ff;
    ff.setStandardInputFile(QProcess::nullDevice());
    ff.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ff.setStandardOutputFile(QProcess::nullDevice());
    ff.start(QStringLiteral("ffmpeg"),
             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30",
              "-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
              "yuv420p", "-c:a", "aac", "-shortest", path});
    return ff.waitForFinished(600000) && ff.exitStatus() == QProcess::NormalExit && ff.exitCode() == 0;
}

int inside(const QStringList& args)
{
    auto option = [&](const QString& name, const QString& fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("5")).toInt());
    const int atMs = std::max(500, option(QStringLiteral("--at"), QStringLiteral("6000")).toInt());
    // Without the reference player (or ffmpeg to make the video) there is no figure to give; not a failure.
    QStringList tools{QStringLiteral("ffplay")};
    if (args.indexOf(QStringLiteral("--video")) < 0)
        tools << QStringLiteral("ffmpeg");
    for (const QString& tool : std::as_const(tools)) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf("skipped: %s is not installed\n", qPrintable(tool));
            return 0;
        }
    }
    QTemporaryDir root;
    QString video = option(QStringLiteral("--video"), QString());
    if (video.isEmpty()) {
        video = root.filePath(QStringLiteral("video1080p.mp4"));
        if (!makeVideo(video)) {
            std::printf("ffmpeg could not make the video\n");
            return 1;
        }
    }
    const QProcessEnvironment env = glim_bench::privateEnvironment(root.path(), QStringLiteral("xcb"));
    const std::vector<Program> programs = {
        {QStringLiteral("GlimViewer"), QStringLiteral(GLIM_BIN_DIR "/GlimViewer"), {video}},
        {QStringLiteral("ffplay"), QStringLiteral("ffplay"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                            QStringLiteral("quiet"), video}},
    };
    ScreenWatch watch;
    watch.takeBaseline();
    std::printf("1080p video, %d rounds, read %d ms after the first frame, load average %s\n", rounds, atMs,
                qPrintable(loadAverage()));
    // The first run of each warms the caches and writes GlimViewer's settings; not counted.
    for (const Program& p : programs) {
        const Sample s = runOnce(p, env, watch, atMs);
        if (!s.failure.isEmpty()) {
            std::printf("warm-up: %s\n", qPrintable(s.failure));
            return 1;
        }
    }
    const std::size_t n = programs.size();
    std::vector<std::vector<Sample>> samples(n);
    std::vector<double> rssRatio, hwmRatio;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Sample> now(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + std::size_t(round)) % n;
            now[i] = runOnce(programs[i], env, watch, atMs);
            if (!now[i].failure.isEmpty()) {
                std::printf("round %d: %s\n", round + 1, qPrintable(now[i].failure));
                return 1;
            }
        }
        rssRatio.push_back(now[0].tree["VmRSS"] / now[1].tree["VmRSS"]);
        hwmRatio.push_back(now[0].tree["VmHWM"] / now[1].tree["VmHWM"]);
        std::printf("round %d:", round + 1);
        for (std::size_t i = 0; i < n; ++i) {
            std::printf("  %s VmRSS %.1f VmHWM %.1f (anon %.1f, file %.1f, shmem %.1f; %d process%s; first frame %.0f "
                        "ms, new picture in %.0f%% of grabs)",
                        qPrintable(programs[i].label), now[i].tree["VmRSS"], now[i].tree["VmHWM"],
                        now[i].tree["RssAnon"], now[i].tree["RssFile"], now[i].tree["RssShmem"], now[i].processes,
                        now[i].processes == 1 ? "" : "es", now[i].firstMs, 100 * now[i].changedShare);
            samples[i].push_back(now[i]);
        }
        std::printf("\n");
    }
    std::printf("  %-12s %8s %8s %8s %8s %8s   (MiB, medians)\n", "program", "VmRSS", "VmHWM", "anon", "file", "shmem");
    for (std::size_t i = 0; i < n; ++i) {
        auto median = [&](const char* field) {
            std::vector<double> v;
            for (Sample& s : samples[i])
                v.push_back(s.tree[QLatin1String(field)]);
            return quantile(v, 0.5);
        };
        std::printf("  %-12s %8.1f %8.1f %8.1f %8.1f %8.1f\n", qPrintable(programs[i].label), median("VmRSS"),
                    median("VmHWM"), median("RssAnon"), median("RssFile"), median("RssShmem"));
    }
    std::printf("  GlimViewer/ffplay: VmRSS %.2f [%.2f %.2f], VmHWM %.2f [%.2f %.2f]; load average after %s\n",
                quantile(rssRatio, 0.5), quantile(rssRatio, 0.25), quantile(rssRatio, 0.75), quantile(hwmRatio, 0.5),
                quantile(hwmRatio, 0.25), quantile(hwmRatio, 0.75), qPrintable(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return glim_bench::runOnScreen(argc, argv, "1920x1200x24", inside);
}
