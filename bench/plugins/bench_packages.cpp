// Plug-in package speed: listing a 10,000-entry ZIP through 7-Zip (and the manifest check), unpacking 500 small files
// (one 7-Zip run for all), copying a 200 MiB package into the install root, one journalled transaction.
//   bench_packages [benchmark flags]          in-process figures (inputs made under $GLIM_BENCH_DIR or the temp dir)
//   bench_packages --make <folder>            makes the inputs in <folder> and exits
//   bench_packages --once list <zip>          one inspection, for timing from outside
//   bench_packages --once extract <zip> <dir> one inspection and unpacking into <dir> (emptied first)
//   bench_packages --once copy <src> <dir>    one package copy into <dir> (emptied first)
// ("bench_packages_once list|extract|copy", beside it, does the same without the benchmark library: the fresh process
// of the comparisons.)
// The three comparisons run a warm-up pair, then n pairs (default 15) with the order turned each pair, and print each
// pair, the median ratio with its quartiles, both sides' medians with their quartiles, and the load average before and
// after:
//   bench_packages --vs-7z <zip> <dir> [n]    in this one process: the reader's inspection and unpacking into
//                                             <dir>/a against one "7z x -o<dir>/b" run to its end (the warm-up pair
//                                             holds the reader's first use in the process)
//   bench_packages --vs-7z-list <zip> [n]     in this one process, as the settings dialog inspects a package: a new
//                                             reader's inspection against one "7z l -slt <zip>" run to its end
//   bench_packages --fresh <zip> <dir> [n]    fresh processes: "bench_packages_once extract" into <dir>/a against
//                                             one "7z x -o<dir>/b"
//   bench_packages --fresh-list <zip> [n]     fresh processes: "bench_packages_once list" against one
//                                             "7z l -slt <zip>"
// Every reference 7-Zip runs in the environment Glim gives its own (TZ above all).
#include "plugins/pluginpackagestore.h"
#include "services/sevenziprunner.h"

#include "benchenv.h"
#include "packagerun.h"
#include "benchstats.h"
#include "platform/childprocess.h"
#include "platform/core/processes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kManyEntries = 10000;
constexpr int kSmallFiles = 500;
constexpr int kBigFiles = 50;
constexpr qint64 kBigFileBytes = 4 * 1024 * 1024; // 50 x 4 MiB = 200 MiB

QString g_inputs;

bool python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
            QStringList{QStringLiteral("-c"), script} + args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

bool makeInputs(const QString& folder)
{
    QDir().mkpath(folder);
    const QString zips =
        QStringLiteral("import sys,zipfile,os\n"
                       "m=b'{\"schema_version\":1,\"id\":\"bench.pkg\",\"name\":\"Bench\",\"version\":\"1\","
                       "\"backend\":\"process\","
                       "\"capabilities\":[\"preview\"],\"extensions\":[\"txt\"],\"command\":\"bin/tool\"}'\n"
                       "d=sys.argv[1]\n"
                       "with zipfile.ZipFile(d+'/many.zip','w') as z:\n"
                       "  z.writestr('P/plugin.json',m)\n"
                       "  for i in range(%1-1): z.writestr('P/d%3/f%4.txt'%(i//100,i),b'x')\n"
                       "with zipfile.ZipFile(d+'/small.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                       "  z.writestr('P/plugin.json',m); z.writestr('P/bin/tool',b'#!/bin/sh\\n')\n"
                       "  for i in range(%2-2): z.writestr('P/d%3/f%4.txt'%(i//50,i),os.urandom(1024))\n"
                       "s=d+'/big'\n"
                       "os.makedirs(s+'/bin',exist_ok=True); open(s+'/plugin.json','wb').write(m); "
                       "open(s+'/bin/tool','wb').write(b'x')\n"
                       "for i in range(%5):\n"
                       "  os.makedirs(s+'/d%3'%(i//10),exist_ok=True); "
                       "open(s+'/d%3/f%4.bin'%(i//10,i),'wb').write(os.urandom(%6))\n")
            .arg(kManyEntries)
            .arg(kSmallFiles)
            .arg(QStringLiteral("%d"), QStringLiteral("%d"))
            .arg(kBigFiles)
            .arg(kBigFileBytes);
    return python(zips, {folder});
}

// One "7z x" into `target`, the way a user would unpack the ZIP, timed from its start to its end; in the environment
// Glim's own 7-Zip gets.
bool sevenZipExtract(const QString& zip, const QString& target)
{
    QProcess p;
    p.setProcessEnvironment(glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(glim_core::sevenzip::program(), {QStringLiteral("x"), QStringLiteral("-o") + target, zip});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One run of `program` to its end in `env`, its output dropped (read through a pipe first when `read`, as Glim reads
// its 7-Zip's: a pipe of the size Glim's 7-Zip gets, after the same child set-up); the wall time in ms, or a negative
// number when it failed.
double timedRun(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), bool read = false)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!read)
        p.setStandardOutputFile(QProcess::nullDevice());
    if (read) {
        glim::platform::ChildLimits limits;
        limits.outputPipeBytes = glim_core::sevenzip::kListingPipeBytes;
        glim::platform::prepareChild(p, limits);
    }
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
}

// Glim's side and the reference's, each timed in ms (negative: failed), after `prepare`.
struct Contest {
    const char* glimName;
    const char* referenceName;
    std::function<void()> prepare;
    std::function<double()> glim;
    std::function<double()> reference;
};

// A warm-up pair, then `pairs` pairs in turned order (Glim first, then the reference first, ...): each pair, the
// median ratio with its quartiles, both sides' medians with their quartiles, and the load average before and after.
int interleaved(const Contest& c, int pairs)
{
    std::printf("load average before: %s\n", loadAverage().constData());
    std::vector<double> ratios;
    std::vector<double> glims;
    std::vector<double> references;
    for (int i = 0; i <= pairs; ++i) {
        double glim = 0;
        double reference = 0;
        c.prepare();
        if (i % 2 == 0) {
            glim = c.glim();
            reference = c.reference();
        } else {
            reference = c.reference();
            glim = c.glim();
        }
        if (glim < 0 || reference < 0)
            return 1;
        if (i == 0) {
            std::printf("warm-up: %s %.1f ms, %s %.1f ms\n", c.glimName, glim, c.referenceName, reference);
            continue;
        }
        glims.push_back(glim);
        references.push_back(reference);
        ratios.push_back(glim / reference);
        std::printf("pair %d: %s %.1f ms, %s %.1f ms, ratio %.2f\n", i, c.glimName, glim, c.referenceName, reference,
                    ratios.back());
    }
    using glim_bench::quantile;
    std::printf("median ratio %.2f [%.2f-%.2f] (%.1f ms against %.1f), %d pairs\n", median(ratios),
                quantile(ratios, 0.25), quantile(ratios, 0.75), median(glims), median(references), pairs);
    std::printf("%s %.1f ms [%.1f-%.1f], %s %.1f ms [%.1f-%.1f]\n", c.glimName, median(glims), quantile(glims, 0.25),
                quantile(glims, 0.75), c.referenceName, median(references), quantile(references, 0.25),
                quantile(references, 0.75));
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}

double timed(const std::function<bool()>& work)
{
    QElapsedTimer t;
    t.start();
    return work() ? double(t.nsecsElapsed()) / 1e6 : -1;
}

// Clears the two targets of a pair.
std::function<void()> emptied(const QString& dir, const QString& a, const QString& b)
{
    return [dir, a, b] {
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        QDir().mkpath(dir);
    };
}

Contest inProcess(const QString& zip, const QString& dir)
{
    const QString a = dir + QStringLiteral("/a");
    const QString b = dir + QStringLiteral("/b");
    return {"reader", "7z x", emptied(dir, a, b), [=] { return timed([&] { return glim_bench::unpack(zip, a); }); },
            [=] { return timed([&] { return sevenZipExtract(zip, b); }); }};
}

// The listing as a user asks for it: "7z l -slt", in the environment Glim's own 7-Zip gets; its output read through a
// pipe as Glim reads its own 7-Zip's (GLIM_BENCH_REFERENCE_DEVNULL: written to /dev/null instead, which spares 7-Zip
// the pipe's cost).
double sevenZipList(const QString& zip)
{
    const bool read = !qEnvironmentVariableIsSet("GLIM_BENCH_REFERENCE_DEVNULL");
    return timedRun(glim_core::sevenzip::program(),
                    {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), zip},
                    glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()), read);
}

Contest inProcessList(const QString& zip)
{
    return {"reader's inspection", "7z l -slt", [] {},
            [=] { return timed([&] { return glim_bench::unpack(zip, {}); }); }, [=] { return sevenZipList(zip); }};
}

// The fresh process of the comparisons, beside this program.
QString onceProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_packages_once");
}

Contest freshExtract(const QString& zip, const QString& dir)
{
    const QString a = dir + QStringLiteral("/a");
    const QString b = dir + QStringLiteral("/b");
    const QString once = onceProgram();
    return {"fresh reader", "7z x", emptied(dir, a, b),
            [=] {
                return timedRun(once, {QStringLiteral("extract"), zip, a});
            },
            [=] {
                return timedRun(glim_core::sevenzip::program(),
                                {QStringLiteral("x"), QStringLiteral("-o") + b, QStringLiteral("--"), zip},
                                glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()));
            }};
}

// A fresh process's inspection against the listing as a user asks for it.
Contest freshList(const QString& zip)
{
    const QString once = onceProgram();
    return {"fresh inspection", "7z l -slt", [] {},
            [=] {
                return timedRun(once, {QStringLiteral("list"), zip});
            },
            [=] { return sevenZipList(zip); }};
}

void BM_List10000EntryZip(benchmark::State& state)
{
    for (auto _ : state)
        if (!glim_bench::unpack(g_inputs + QStringLiteral("/many.zip"), {}))
            state.SkipWithError("inspection failed");
}

void BM_Extract500SmallFiles(benchmark::State& state)
{
    const QString target = g_inputs + QStringLiteral("/out/small");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        QDir().mkpath(QFileInfo(target).absolutePath());
        state.ResumeTiming();
        if (!glim_bench::unpack(g_inputs + QStringLiteral("/small.zip"), target))
            state.SkipWithError("extraction failed");
    }
}

void BM_Copy200MiBPackage(benchmark::State& state)
{
    for (auto _ : state)
        if (!glim_bench::copyPackage(g_inputs + QStringLiteral("/big"), g_inputs + QStringLiteral("/out/big")))
            state.SkipWithError("copy failed");
    state.SetBytesProcessed(state.iterations() * kBigFiles * kBigFileBytes);
}

// One list write: the two flushes of the journal over a settings file holding 20 candidates.
void BM_ApplyTransaction(benchmark::State& state)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("main.ini")), QSettings::IniFormat);
    PluginPackageStore store(&settings);
    QList<PackageCandidate> list;
    for (int i = 0; i < 20; ++i) {
        PackageCandidate c;
        c.sessionId = QUuid::createUuid();
        c.path =
            glim_plugin::PackagePath::withFields(QStringLiteral("/plugins"), QStringLiteral("/plugins/p%1").arg(i));
        list << c;
    }
    settings.setValue(QStringLiteral("Plugins/registry"), QVariantList(200, QVariantMap{{"id", "x"}}));
    for (auto _ : state) {
        list.first().sessionId = QUuid::createUuid();
        const PackageTransactionResult r =
            store.applyTransaction(store.captureSnapshot({PluginPackageStore::kCandidatesKey}),
                                   {{PluginPackageStore::kCandidatesKey,
                                     PluginPackageStore::presentEntry(PluginPackageStore::candidatesToVariant(list))}});
        if (r.outcome != PackageTransactionOutcome::Committed)
            state.SkipWithError("transaction failed");
    }
}

} // namespace

BENCHMARK(BM_List10000EntryZip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Extract500SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Copy200MiBPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyTransaction)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--make"))
        return makeInputs(args.at(2)) ? 0 : 1;
    const auto pairsAt = [&args](int i, int fallback) {
        return args.size() > i ? qMax(1, args.at(i).toInt()) : fallback;
    };
    if (args.size() >= 4 && args.at(1) == QLatin1String("--vs-7z"))
        return interleaved(inProcess(args.at(2), args.at(3)), pairsAt(4, 15));
    if (args.size() >= 3 && args.at(1) == QLatin1String("--vs-7z-list"))
        return interleaved(inProcessList(args.at(2)), pairsAt(3, 15));
    if (args.size() >= 4 && args.at(1) == QLatin1String("--fresh"))
        return interleaved(freshExtract(args.at(2), args.at(3)), pairsAt(4, 15));
    if (args.size() >= 3 && args.at(1) == QLatin1String("--fresh-list"))
        return interleaved(freshList(args.at(2)), pairsAt(3, 15));
    if (args.size() >= 4 && args.at(1) == QLatin1String("--once")) {
        const QString op = args.at(2);
        int code = 2;
        if (op == QLatin1String("list")) {
            code = glim_bench::unpack(args.at(3), {}) ? 0 : 1;
        } else if (op == QLatin1String("extract") && args.size() == 5) {
            QDir(args.at(4)).removeRecursively();
            code = glim_bench::unpack(args.at(3), args.at(4)) ? 0 : 1;
        } else if (op == QLatin1String("copy") && args.size() == 5) {
            code = glim_bench::copyPackage(args.at(3), args.at(4)) ? 0 : 1;
        }
        // A one-shot run ends as a command-line tool does once its work is done and said: every 7-Zip it started has
        // been reaped, and nothing is left to free or join.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-packages-XXXXXX"));
    g_inputs = dir->path();
    if (!dir->isValid() || !makeInputs(g_inputs)) {
        std::fprintf(stderr, "cannot make the inputs under %s\n", qPrintable(base));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
