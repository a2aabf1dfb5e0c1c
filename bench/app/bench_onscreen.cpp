// Start-up as the user sees it: from the spawn to the first frame and to the settled frame on screen under X11, beside
// the program's own log line, for GlimViewer and the programs a user would pick instead, in interleaved rounds.
//   text     GlimViewer on a 35 KB text file, the bare Qt window showing the same file, mousepad where installed
//   picture  GlimViewer on a 4000x3000 PNG (noise on a gradient, so it compresses like a photo), the bare Qt window
//            showing the same PNG, qimgv and eog where installed
//   jpeg     the same on the 6000x4000 JPEG that bench_picture writes
//   folder   GlimViewer on a folder of 1,000 small files, beside GlimViewer on the text file (the time the listing
//            should stay within)
//   archive  the same for a 7-Zip archive of that folder
//   pdf      GlimViewer on a ten-page text PDF, beside GlimViewer on the text file (the time its first page should
//            stay within), and evince where installed
// The screen is watched with ScreenWatch: the first frame is the first grab that differs from the empty screen, the
// settled frame the last change before the screen stayed unchanged for the settle period. Figures are medians over
// the rounds; each peer's ratio is GlimViewer's settled time over the peer's in the same round (median, quartiles).
// Run without DISPLAY it makes its own session (a session bus and Xvfb) and runs itself inside it.
//   bench_onscreen [--case text|picture|picture-colour|jpeg|folder|archive|pdf|all] [--rounds N] [--settle MS] [--trace]
//                  [--versus PATH]
// --versus PATH adds another GlimViewer binary (say, one built before a change, copied beside the programs so it finds
// its modules) as one more program of each case.
// Beside the times, each program's processor time (all threads, user and system; a mean, as the kernel counts it in
// 10 ms ticks) and its minor page faults (a median) when its own first-frame line appeared: counts that a loaded
// machine changes far less than the times.
// --trace prints every change on screen of every run (when, where), to see what moves after the first frame; with
// --frames DIR it also saves each changed screen there as <program>-<round>-<ms>.png.
#include "benchenv.h"
#include "benchlisting.h"
#include "pdf/pdffixtures.h"
#include "platform/core/processes.h"
#include "screenwatch.h"

#include <QtEndian>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using glim_bench::ScreenTimes;
using glim_bench::ScreenWatch;
using glim_bench::loadAverage;
using glim_bench::quantile;

namespace {

const char* const kTextFile = "/usr/share/common-licenses/GPL-3"; // 35 KB of plain text

// Private folders, so each program starts as on a first run with nothing of the user's.
QProcessEnvironment isolatedEnv(const QString& root)
{
    QProcessEnvironment env = glim_bench::privateEnvironment(root, QStringLiteral("xcb"));
    // A blinking cursor would never let the screen settle.
    QDir(root).mkpath(QStringLiteral("config/gtk-3.0"));
    QFile gtk(root + "/config/gtk-3.0/settings.ini");
    if (gtk.open(QIODevice::WriteOnly))
        gtk.write("[Settings]\ngtk-cursor-blink=false\n");
    return env;
}

struct Program {
    QString label;
    QString path;
    QStringList args;
    QString log;       // the log file that gets `marker`, or empty
    QByteArray marker; // the program's own line for its first frame
    // Gets "--size WxH" of the first program's window (as its warm-up run showed it) before its other arguments.
    bool takesFirstSize = false;
};

struct Run {
    ScreenTimes screen;
    double logMs = -1;
    double cpuMs = -1; // processor time and minor faults at the log line
    double faults = -1;
    QString failure;
};

Run runOnce(const Program& p, const QProcessEnvironment& env, ScreenWatch& watch, int settleMs)
{
    Run run;
    if (!watch.waitForBaseline(5000)) {
        run.failure = QStringLiteral("the screen did not come back to empty before %1").arg(p.label);
        return run;
    }
    if (!p.log.isEmpty())
        QFile::remove(p.log);
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    proc.start(p.path, p.args);
    QFile log(p.log);
    run.screen = watch.watch(clock, settleMs, 0, 20000, [&](double at) {
        if (run.logMs >= 0 || p.log.isEmpty())
            return;
        if (!log.isOpen() && !log.open(QIODevice::ReadOnly))
            return;
        log.seek(0);
        if (!log.readAll().contains(p.marker))
            return;
        run.logMs = at;
        glim::platform::ProcessCounts counts;
        if (glim::platform::processCounts(pid_t(proc.processId()), &counts)) {
            run.cpuMs = counts.cpuMs;
            run.faults = double(counts.minorFaults);
        }
    });
    if (run.screen.settledMs < 0)
        run.failure = QStringLiteral("%1 did not settle on screen within 20 s (%2 changes)")
                          .arg(p.label)
                          .arg(run.screen.changes);
    if (proc.state() == QProcess::NotRunning)
        run.failure = QStringLiteral("%1 ended early (exit code %2)").arg(p.label).arg(proc.exitCode());
    proc.terminate();
    if (!proc.waitForFinished(5000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
    return run;
}

// A photo-like 8-bit RGB PNG: a gradient with noise, which deflate can't shrink much.
// Four bytes, most significant first.
QByteArray bigEndian(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// A PNG chunk: length, type, data, CRC-32.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    quint32 crc = 0xffffffffu;
    for (const char c : body) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return bigEndian(quint32(data.size())) + body + bigEndian(crc ^ 0xffffffffu);
}

// The colour chunks ImageMagick writes into a PNG of an untagged picture: gAMA 1/2.2 and cHRM of sRGB's primaries.
// A reader that honours them converts the picture: gamma 2.2 is not sRGB's curve.
bool addColourChunks(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray png = f.readAll();
    QByteArray chrm;
    for (const quint32 v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        chrm += bigEndian(v);
    // After the signature (8) and IHDR (25).
    png.insert(33, pngChunk("gAMA", bigEndian(45455)) + pngChunk("cHRM", chrm));
    return f.seek(0) && f.write(png) == png.size();
}

bool writePng(const QString& path)
{
    QImage image(4000, 3000, QImage::Format_RGB888);
    QRandomGenerator rng(91);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const quint32 n = rng.generate();
            line[3 * x] = uchar((x * 255 / 4000 + (n & 31)) & 255);
            line[3 * x + 1] = uchar((y * 255 / 3000 + ((n >> 8) & 31)) & 255);
            line[3 * x + 2] = uchar(((x + y) * 255 / 7000 + ((n >> 16) & 31)) & 255);
        }
    }
    return image.save(path, "PNG");
}

bool g_trace = false;
QString g_frames;

void printTrace(const Program& p, const Run& r, int round)
{
    std::printf("  %s: log %.1f ms;", qPrintable(p.label), r.logMs);
    for (const auto& c : r.screen.trace) {
        std::printf(" %.0f:%dx%d+%d+%d", c.ms, c.rect.width(), c.rect.height(), c.rect.x(), c.rect.y());
        if (!c.frame.isNull())
            c.frame.save(QStringLiteral("%1/%2-%3-%4.png")
                             .arg(g_frames, QString(p.label).replace(QLatin1Char(' '), QLatin1Char('_')))
                             .arg(round)
                             .arg(int(c.ms)));
    }
    std::printf("\n");
}

int runCase(const QString& name, std::vector<Program> programs, const QProcessEnvironment& env, int rounds,
            int settleMs)
{
    ScreenWatch watch;
    watch.setKeepFrames(!g_frames.isEmpty());
    watch.takeBaseline();
    std::printf("== %s: %d rounds, settle %d ms, load average %s\n", qPrintable(name), rounds, settleMs,
                qPrintable(loadAverage()));
    // The first start of each writes its settings and warms the caches; not counted.
    QSize firstSize;
    for (Program& p : programs) {
        if (p.takesFirstSize) {
            if (firstSize.isEmpty()) {
                std::printf("  warm-up: no window size for %s\n", qPrintable(p.label));
                return 1;
            }
            p.args = QStringList{QStringLiteral("--size"),
                                 QStringLiteral("%1x%2").arg(firstSize.width()).arg(firstSize.height())} +
                     p.args;
        }
        const Run r = runOnce(p, env, watch, settleMs);
        if (!r.failure.isEmpty()) {
            std::printf("  warm-up: %s\n", qPrintable(r.failure));
            return 1;
        }
        if (&p == &programs.front()) {
            firstSize = r.screen.changed.size();
            std::printf("  %s's window: %dx%d\n", qPrintable(p.label), firstSize.width(), firstSize.height());
        }
    }
    const std::size_t n = programs.size();
    std::vector<std::vector<double>> first(n), settled(n), logged(n), changes(n), ratios(n), firstRatios(n), cpu(n),
        faults(n);
    double grab = 0;
    int grabs = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Run> runs(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + std::size_t(round)) % n;
            runs[i] = runOnce(programs[i], env, watch, settleMs);
            if (!runs[i].failure.isEmpty()) {
                std::printf("  round %d: %s\n", round, qPrintable(runs[i].failure));
                return 1;
            }
            grab += runs[i].screen.grabMs;
            if (g_trace)
                printTrace(programs[i], runs[i], round);
            ++grabs;
        }
        for (std::size_t i = 0; i < n; ++i) {
            first[i].push_back(runs[i].screen.firstMs);
            settled[i].push_back(runs[i].screen.settledMs);
            changes[i].push_back(runs[i].screen.changes);
            if (runs[i].logMs >= 0)
                logged[i].push_back(runs[i].logMs);
            if (runs[i].cpuMs >= 0) {
                cpu[i].push_back(runs[i].cpuMs);
                faults[i].push_back(runs[i].faults);
            }
            ratios[i].push_back(runs[0].screen.settledMs / runs[i].screen.settledMs);
            firstRatios[i].push_back(runs[0].screen.firstMs / runs[i].screen.firstMs);
        }
    }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.empty() ? -1.0 : sum / double(v.size());
    };
    std::printf("  %-22s %9s %9s %9s %8s %7s %7s   %s\n", "program", "first_ms", "settled", "log_ms", "changes",
                "cpu_ms", "faults", "GlimViewer/this, settled: median [q1 q3]; first: median; cpu; faults");
    for (std::size_t i = 0; i < n; ++i) {
        std::printf("  %-22s %9.1f %9.1f %9.1f %8.1f %7.1f %7.0f", qPrintable(programs[i].label),
                    quantile(first[i], 0.5), quantile(settled[i], 0.5), quantile(logged[i], 0.5),
                    quantile(changes[i], 0.5), mean(cpu[i]), quantile(faults[i], 0.5));
        if (i > 0) {
            std::printf("   %.2f [%.2f %.2f]; %.2f", quantile(ratios[i], 0.5), quantile(ratios[i], 0.25),
                        quantile(ratios[i], 0.75), quantile(firstRatios[i], 0.5));
            if (!cpu[0].empty() && !cpu[i].empty())
                std::printf("; %.2f; %.2f", mean(cpu[0]) / mean(cpu[i]),
                            quantile(faults[0], 0.5) / quantile(faults[i], 0.5));
        }
        std::printf("\n");
    }
    std::printf("  one grab %.1f ms; load average after %s\n", grabs ? grab / grabs : 0.0, qPrintable(loadAverage()));
    return 0;
}

int inside(const QStringList& args)
{
    auto option = [&](const QString& name, const QString& fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString which = option(QStringLiteral("--case"), QStringLiteral("all"));
    const int rounds = option(QStringLiteral("--rounds"), QStringLiteral("15")).toInt();
    const int settle = option(QStringLiteral("--settle"), QStringLiteral("600")).toInt();
    const QString versus = option(QStringLiteral("--versus"), QString());
    g_frames = option(QStringLiteral("--frames"), QString());
    g_trace = args.contains(QStringLiteral("--trace")) || !g_frames.isEmpty();
    QTemporaryDir root;
    const QProcessEnvironment env = isolatedEnv(root.path());
    const QString viewer = QStringLiteral(GLIM_BIN_DIR "/GlimViewer");
    const QString minimal = QStringLiteral(GLIM_BENCH_BIN_DIR "/minimalwindow");
    const QString viewerLog = glim_bench::programLog(env);
    const QString minimalLog = root.filePath("minimal.log");
    auto installed = [](const char* name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); };
    int failures = 0;
    if (which == QLatin1String("text") || which == QLatin1String("all")) {
        const QString file = QString::fromLatin1(kTextFile);
        std::vector<Program> programs = {
            {QStringLiteral("GlimViewer"), viewer, {file}, viewerLog, "first text painted"},
            {QStringLiteral("bare Qt window"), minimal, {file, minimalLog}, minimalLog, "first frame"},
            {QStringLiteral("bare, viewer's size"), minimal, {file, minimalLog}, minimalLog, "first frame", true},
        };
        if (!versus.isEmpty())
            programs.push_back({QStringLiteral("versus GlimViewer"), versus, {file}, viewerLog, "first text painted"});
        if (installed("mousepad"))
            programs.push_back({QStringLiteral("mousepad"), QStringLiteral("mousepad"), {file}, {}, {}});
        failures += runCase(QStringLiteral("text, 35 KB"), programs, env, rounds, settle);
    }
    // The pictures: the PNG, the PNG with colour chunks, and the 24-megapixel JPEG (written by bench_picture).
    for (const QString& kind : {QStringLiteral("picture"), QStringLiteral("picture-colour"), QStringLiteral("jpeg")}) {
        if (which != kind && which != QLatin1String("all"))
            continue;
        const bool colour = kind == QLatin1String("picture-colour");
        const bool jpeg = kind == QLatin1String("jpeg");
        const QString picture = root.filePath(jpeg     ? QStringLiteral("photo24mp.jpg")
                                              : colour ? QStringLiteral("photo12mp-gama.png")
                                                       : QStringLiteral("photo12mp.png"));
        bool written = false;
        if (jpeg) {
            QProcess writer;
            QProcessEnvironment writerEnv = env;
            writerEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            writer.setProcessEnvironment(writerEnv);
            writer.start(QStringLiteral(GLIM_BENCH_BIN_DIR "/bench_picture"), {QStringLiteral("--write-jpeg"), picture});
            written = writer.waitForFinished(120000) && writer.exitCode() == 0 && QFile::exists(picture);
        } else {
            written = writePng(picture) && (!colour || addColourChunks(picture));
        }
        if (!written) {
            std::printf("the picture could not be written\n");
            return 1;
        }
        std::vector<Program> programs = {
            {QStringLiteral("GlimViewer"), viewer, {picture}, viewerLog, "full image loaded"},
            {QStringLiteral("bare Qt window"),
             minimal,
             {QStringLiteral("--picture"), picture, minimalLog},
             minimalLog,
             "first frame"},
            {QStringLiteral("bare, viewer's size"),
             minimal,
             {QStringLiteral("--picture"), picture, minimalLog},
             minimalLog,
             "first frame",
             true},
        };
        if (!versus.isEmpty())
            programs.push_back({QStringLiteral("versus GlimViewer"), versus, {picture}, viewerLog, "full image loaded"});
        if (installed("qimgv"))
            programs.push_back({QStringLiteral("qimgv"), QStringLiteral("qimgv"), {picture}, {}, {}});
        if (installed("eog"))
            programs.push_back({QStringLiteral("eog"), QStringLiteral("eog"), {picture}, {}, {}});
        failures += runCase(jpeg     ? QStringLiteral("picture, 6000x4000 JPEG")
                            : colour ? QStringLiteral("picture, 4000x3000 PNG with gAMA and cHRM")
                                     : QStringLiteral("picture, 4000x3000 PNG"),
                            programs, env, rounds, settle);
    }
    for (const bool archive : {false, true}) {
        const QString kind = archive ? QStringLiteral("archive") : QStringLiteral("folder");
        if (which != kind && which != QLatin1String("all"))
            continue;
        const QString listing = glim_bench::makeListingInput(1000, archive);
        if (listing.isEmpty()) {
            std::printf("the %s of 1,000 files could not be made\n", qPrintable(kind));
            return 1;
        }
        const QString file = QString::fromLatin1(kTextFile);
        std::vector<Program> programs = {
            {QStringLiteral("GlimViewer"), viewer, {listing}, viewerLog, "first listing painted"},
            {QStringLiteral("GlimViewer, text"), viewer, {file}, viewerLog, "first text painted"},
        };
        if (!versus.isEmpty())
            programs.push_back(
                {QStringLiteral("versus GlimViewer"), versus, {listing}, viewerLog, "first listing painted"});
        failures += runCase(QStringLiteral("%1 of 1,000 files").arg(kind), programs, env, rounds, settle);
    }
    if (which == QLatin1String("pdf") || which == QLatin1String("all")) {
        const QString pdf = root.filePath(QStringLiteral("pages.pdf"));
        if (!pdffix::writeFile(pdf, pdffix::build(pdffix::numberedPages(10)))) {
            std::printf("the PDF could not be written\n");
            return 1;
        }
        const QString file = QString::fromLatin1(kTextFile);
        // The viewer logs no line for a PDF's first page: the screen alone times it.
        std::vector<Program> programs = {
            {QStringLiteral("GlimViewer"), viewer, {pdf}, {}, {}},
            {QStringLiteral("GlimViewer, text"), viewer, {file}, viewerLog, "first text painted"},
        };
        if (!versus.isEmpty())
            programs.push_back({QStringLiteral("versus GlimViewer"), versus, {pdf}, {}, {}});
        if (installed("evince"))
            programs.push_back({QStringLiteral("evince"), QStringLiteral("evince"), {pdf}, {}, {}});
        failures += runCase(QStringLiteral("PDF of 10 pages"), programs, env, rounds, settle);
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    return glim_bench::runOnScreen(argc, argv, "1280x1024x24", inside);
}
