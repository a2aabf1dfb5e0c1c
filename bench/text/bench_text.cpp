// The large-file text engine on 1 GiB files: line index (UTF-8 and UTF-16), search, first screen and a jump to the
// middle, each next to the reference tool on the same file in the same run (wc -l, grep -c).
//   bench_text [benchmark flags]   the figures, on inputs written for the run and removed at its end
//   bench_text --make <folder>     writes the inputs into <folder> and ends; with GLIM_BENCH_TEXT_INPUTS=<folder>
//                                  the figures are then taken on those (for timing bench_textonce from outside too)
//
// Inputs: a generated log (UTF-8 and UTF-16LE), written in large pieces as a fresh copy is, and 1 GiB of real text,
// the licence and copyright texts under /usr/share repeated (UTF-8 and UTF-16LE), written 4 KiB at a time in no order:
// the system keeps the log in large blocks and the real text in 4 KiB pages spread over its memory, the two states a
// user's files are in, fresh and long-cached (the counter pages_4k_pct says which, where the page flags can be read).
// They are written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder and read once so that
// they are cached.
//
// Index and search runs alternate with the reference tool, repetition by repetition, and report the median of the
// per-repetition ratios with their quartiles, so that a busy machine slows both sides alike. The tools run in the
// session's own locale, as the user runs them; grep also in the C locale (its figures end in _C), which is faster for
// some needles and slower for others. "1 core" runs pin the process (and with it the tool) to one core; "all cores"
// runs let the index use every core the process may run on. The BM_Fresh runs time what the user meets first: whole
// processes of bench_textonce (a first parse, a first search) on one core next to wc -l and grep -c; the other index
// and search runs repeat inside this process; BM_FreshIndexSizes takes the fresh index at 256 MiB, 1 GiB and 4 GiB of
// the real text, for its slope against wc's. BM_IndexMemory takes the peak resident memory (VmHWM) of a fresh
// bench_textonce indexing the log on every core.

#include "benchenv.h"
#include "benchstats.h"
#include "textbenchinputs.h"

#include "external/libiconvwrapper.h"
#include "utilities/sharedreadfile.h"
#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/linescanner.h"
#include "viewers/text/textparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double (&loadAverage)() = glim_bench::oneMinuteLoad;

using textbench::kGiB;
using textbench::kNeedle;

std::unique_ptr<QTemporaryDir> g_dir;
QString g_folder; // where the inputs are
QString g_utf8;
QString g_utf16;
QString g_real8;
QString g_real16;
QByteArray g_rareWord;
QByteArray g_commonWord;
cpu_set_t g_allCores;
cpu_set_t g_oneCore;

void useOneCore()
{
    sched_setaffinity(0, sizeof g_oneCore, &g_oneCore);
}

void useAllCores()
{
    sched_setaffinity(0, sizeof g_allCores, &g_allCores);
}

// CPU seconds (user and system) of this process, all threads, and of the finished child processes: on a machine
// that others keep busy, wall times stretch with the load, CPU times much less.
double ownCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double childCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The session's locale for character types, as the tools take it from the environment ("C" when it names none).
QString g_sessionLocale;
const QString kCLocale = QStringLiteral("C");

// Wall time of one run of a reference tool in `locale` (the session's by default), in seconds, and its output.
double runTool(const QString& program, const QStringList& args, QByteArray* output,
               const QString& locale = g_sessionLocale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (output)
        *output = p.readAllStandardOutput().trimmed();
    return s;
}

// The system's load over the last minute: the share of the machine others took during a run.

// A ratio's median, quartiles and range as counters `name`, `name`_q1, `name`_q3, `name`_min and `name`_max.
void ratioCounters(benchmark::State& state, const std::string& name, const std::vector<double>& ratios)
{
    state.counters[name] = median(ratios);
    state.counters[name + "_q1"] = glim_bench::quantile(ratios, 0.25);
    state.counters[name + "_q3"] = glim_bench::quantile(ratios, 0.75);
    state.counters[name + "_min"] = glim_bench::quantile(ratios, 0);
    state.counters[name + "_max"] = glim_bench::quantile(ratios, 1);
}

struct ParseResult {
    LineBreaker index;
    QString charset;
};

ParseResult parse(const QString& path)
{
    ParseResult r;
    auto* parser = new TextParser(nullptr);
    parser->setPath(path);
    QObject::connect(parser, &TextParser::sigDone,
                     [&r](const QString&, const LineBreaker& br, const QString& cs, glim_text::LineEnding) {
                         r.index = br;
                         r.charset = cs;
                     });
    parser->run();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return r;
}

// Each repetition: wc -l, the index on one core, the index on all cores.
void indexBenchmark(benchmark::State& state, const QString& path)
{
    std::vector<double> wcRuns, oneRatios, allRatios, oneRuns, allRuns;
    qsizetype lines = 0;
    qsizetype tableBytes = 0;
    QByteArray wcOut;
    for (auto _ : state) {
        useOneCore();
        const double wc = runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, &wcOut);
        QElapsedTimer t;
        t.start();
        ParseResult r = parse(path);
        const double one = double(t.nsecsElapsed()) / 1e9;
        r = ParseResult();
        useAllCores();
        t.start();
        r = parse(path);
        const double all = double(t.nsecsElapsed()) / 1e9;
        useOneCore();
        state.SetIterationTime(one);
        lines = r.index.size();
        tableBytes = r.index.bytesUsed();
        wcRuns.push_back(wc);
        oneRuns.push_back(one);
        allRuns.push_back(all);
        oneRatios.push_back(one / wc);
        allRatios.push_back(all / wc);
    }
    state.counters["lines"] = double(lines);
    state.counters["wc_l_ms"] = median(wcRuns) * 1e3;
    state.counters["index_1core_ms"] = median(oneRuns) * 1e3;
    state.counters["index_allcores_ms"] = median(allRuns) * 1e3;
    state.counters["ratio_1core"] = median(oneRatios);
    state.counters["ratio_allcores"] = median(allRatios);
    state.counters["table_MB"] = double(tableBytes) / 1e6;
    state.counters["cores"] = double(CPU_COUNT(&g_allCores));
    if (wcOut.split(' ').value(0).toLongLong() != lines - 1) // wc counts LFs; the index has one more entry
        state.SkipWithError("line count differs from wc -l");
}

// The first `n` cores the process may run on.
cpu_set_t firstCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu) {
        if (CPU_ISSET(cpu, &g_allCores)) {
            CPU_SET(cpu, &set);
            --n;
        }
    }
    return set;
}

// How the index scales: each repetition runs wc -l on one core, then the index on the first `threads` cores.
// Argument 1 picks the input: 0 log UTF-8, 1 log UTF-16, 2 real text UTF-8, 3 real text UTF-16.
void BM_IndexThreads(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const QString path = std::array<QString, 4>{g_utf8, g_utf16, g_real8, g_real16}[size_t(state.range(1))];
    if (threads > CPU_COUNT(&g_allCores)) {
        state.SkipWithError("fewer cores");
        return;
    }
    const cpu_set_t cores = firstCores(threads);
    std::vector<double> ratios, runs, wcRuns, indexCpu, wcCpu;
    for (auto _ : state) {
        useOneCore();
        const double wcCpu0 = childCpu();
        wcRuns.push_back(runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, nullptr));
        wcCpu.push_back(childCpu() - wcCpu0);
        sched_setaffinity(0, sizeof cores, &cores);
        QElapsedTimer t;
        const double cpu0 = ownCpu();
        t.start();
        const ParseResult r = parse(path);
        const double s = double(t.nsecsElapsed()) / 1e9;
        indexCpu.push_back(ownCpu() - cpu0);
        useOneCore();
        benchmark::DoNotOptimize(r.index.size());
        state.SetIterationTime(s);
        runs.push_back(s);
        ratios.push_back(s / wcRuns.back());
    }
    state.counters["index_ms"] = median(runs) * 1e3;
    state.counters["wc_l_ms"] = median(wcRuns) * 1e3;
    state.counters["ratio_vs_wc_l"] = median(ratios);
    state.counters["index_cpu_ms"] = median(indexCpu) * 1e3;
    state.counters["wc_l_cpu_ms"] = median(wcCpu) * 1e3;
    state.counters["load"] = loadAverage();
}

void BM_IndexLogUtf8_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_utf8);
}

void BM_IndexLogUtf16_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_utf16);
}

void BM_IndexRealUtf8_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_real8);
}

void BM_IndexRealUtf16_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_real16);
}

// grep -c's arguments for the needle (with -i when case does not matter); empty when the pattern file cannot be
// written.
QStringList grepArguments(const QString& path, const QByteArray& needle, bool caseSensitive, bool utf16)
{
    QStringList args{QStringLiteral("-c")};
    if (!caseSensitive)
        args << QStringLiteral("-i");
    if (utf16) {
        // grep looks for the needle's UTF-16 bytes, given in a file (they hold zero bytes), in the file as bytes.
        const QString pattern = g_folder + QStringLiteral("/needle-utf16le");
        QFile out(pattern);
        const QString wide = QString::fromLatin1(needle);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2) != wide.size() * 2)
            return {};
        args << QStringLiteral("-a") << QStringLiteral("-F") << QStringLiteral("-f") << pattern << path;
    } else {
        args << QStringLiteral("-F") << QString::fromLatin1(needle) << path;
    }
    return args;
}

// Each repetition: grep -c (with -i when case does not matter), then the search, both on one core. grep counts
// lines, the search hits: the needles are words that a line holds at most a few times, compared by distinct lines.
void searchBenchmark(benchmark::State& state, const QString& path, const QByteArray& needle, bool caseSensitive,
                     bool utf16 = false)
{
    static QHash<QString, ParseResult> parsed;
    if (!parsed.contains(path))
        parsed.insert(path, parse(path));
    const ParseResult& index = parsed[path];
    MapReadFile file;
    if (needle.isEmpty() || !file.open(path) || !file.map(0, file.size())) {
        state.SkipWithError("no needle or cannot map");
        return;
    }
    const QStringList grepArgs = grepArguments(path, needle, caseSensitive, utf16);
    if (grepArgs.isEmpty()) {
        state.SkipWithError("cannot write the pattern");
        return;
    }

    ChunkSearchWorker worker;
    QList<ChunkTextMatch> hits;
    QObject::connect(&worker, &ChunkSearchWorker::searchFinished,
                     [&hits](qulonglong, const QList<ChunkTextMatch>& m) { hits = m; });
    quint64 seq = 0;
    std::vector<double> ratios, ratiosC, runs, grepRuns, grepRunsC, searchCpu, grepCpu;
    QByteArray grepOut;
    useOneCore();
    for (auto _ : state) {
        const double grepCpu0 = childCpu();
        grepRuns.push_back(runTool(QStringLiteral("grep"), grepArgs, &grepOut));
        grepCpu.push_back(childCpu() - grepCpu0);
        grepRunsC.push_back(runTool(QStringLiteral("grep"), grepArgs, nullptr, kCLocale));
        worker.setCurrentSeq(++seq);
        QElapsedTimer t;
        const double cpu0 = ownCpu();
        t.start();
        worker.performSearch(file.data(), qulonglong(file.size()), &file, index.index, index.charset, 10000,
                             QString::fromLatin1(needle), caseSensitive, seq);
        const double s = double(t.nsecsElapsed()) / 1e9;
        searchCpu.push_back(ownCpu() - cpu0);
        state.SetIterationTime(s);
        runs.push_back(s);
        ratios.push_back(s / grepRuns.back());
        ratiosC.push_back(s / grepRunsC.back());
    }
    QSet<qint64> lines;
    for (const ChunkTextMatch& m : hits)
        lines.insert(m.line);
    state.SetLabel(needle.toStdString() + ", grep in " + g_sessionLocale.toStdString() + " and C");
    state.counters["hit_lines"] = double(lines.size());
    state.counters["MB/s"] = double(file.size()) / median(runs) / 1e6;
    state.counters["grep_c_ms"] = median(grepRuns) * 1e3;
    state.counters["grep_c_ms_C"] = median(grepRunsC) * 1e3;
    state.counters["search_ms"] = median(runs) * 1e3;
    ratioCounters(state, "ratio_vs_grep_c", ratios);
    ratioCounters(state, "ratio_vs_grep_c_C", ratiosC);
    state.counters["search_cpu_ms"] = median(searchCpu) * 1e3;
    state.counters["grep_cpu_ms"] = median(grepCpu) * 1e3;
    state.counters["first_ms"] = runs.empty() ? 0 : runs.front() * 1e3; // the first search through a fresh mapping
    state.counters["load"] = loadAverage();
    if (grepOut.toLongLong() != lines.size()) {
        std::fprintf(stderr, "%s: grep -c %lld, search %lld lines\n", needle.constData(), grepOut.toLongLong(),
                     qint64(lines.size()));
        // In UTF-16 grep's lines end at every 0x0A byte, also one inside a character: the counts may differ there.
        if (!utf16)
            state.SkipWithError("hit lines differ from grep -c");
    }
}

void BM_SearchLogCaseSensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_utf8, kNeedle, true);
}

void BM_SearchLogCaseInsensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_utf8, QByteArray(kNeedle).toUpper(), false);
}

void BM_SearchRealRareCaseInsensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real8, g_rareWord, false);
}

void BM_SearchRealCommonCaseInsensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real8, g_commonWord, false);
}

void BM_SearchRealRareCaseSensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real8, g_rareWord, true);
}

void BM_SearchRealCommonCaseSensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real8, g_commonWord.toLower(), true);
}

void BM_SearchRealRareCaseSensitiveUtf16_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real16, g_rareWord, true, true);
}

void BM_SearchRealCommonCaseSensitiveUtf16_1GiB(benchmark::State& state)
{
    searchBenchmark(state, g_real16, g_commonWord.toLower(), true, true);
}

// What an input is and the state the system keeps it in.
std::string inputName(const QString& path)
{
    if (path == g_utf8)
        return "log UTF-8, fresh";
    if (path == g_utf16)
        return "log UTF-16LE, fresh";
    if (path == g_real8)
        return "real text UTF-8, long-cached";
    return path == g_real16 ? "real text UTF-16LE, long-cached" : "";
}

// The program that runs one first parse or one search in a fresh process, built beside this one.
QString onceProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_textonce");
}

// Another bench_textonce to run beside this build's in the same rounds (a copy of the build before a change), from
// GLIM_BENCH_VERSUS; empty for none.
QString versusProgram()
{
    return qEnvironmentVariable("GLIM_BENCH_VERSUS");
}

// Whole processes on one core, in turn (wc -l first every other round): wc -l, a fresh process building the line
// index of the file as the viewer's first parse does, and the same program only starting (its own start-up, for
// scale; the viewer has paid it before it opens a file). Argument: the input, as for BM_IndexThreads.
// GLIM_BENCH_VERSUS as for BM_FreshIndexSizes, here without a pause.
void BM_FreshIndex1Core(benchmark::State& state)
{
    const QString path = std::array<QString, 4>{g_utf8, g_utf16, g_real8, g_real16}[size_t(state.range(0))];
    std::vector<double> ratios, runs, wcRuns, startRuns, versusRuns, versusRatios;
    QByteArray wcOut, indexOut, versusOut;
    const QString versus = versusProgram();
    useOneCore(); // the tools inherit it
    const double load0 = loadAverage();
    int round = 0;
    for (auto _ : state) {
        // Each goes first every other round, so that what the one before leaves behind (freed memory the system
        // clears or takes back, caches) falls on both alike.
        const bool wcFirst = round++ % 2 == 0;
        if (wcFirst)
            wcRuns.push_back(runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, &wcOut));
        runs.push_back(runTool(onceProgram(), {QStringLiteral("index"), path}, &indexOut));
        if (!wcFirst)
            wcRuns.push_back(runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, &wcOut));
        startRuns.push_back(runTool(onceProgram(), {QStringLiteral("start")}, nullptr));
        if (!versus.isEmpty()) {
            versusRuns.push_back(runTool(versus, {QStringLiteral("index"), path}, &versusOut));
            versusRatios.push_back(runs.back() / versusRuns.back());
        }
        state.SetIterationTime(runs.back());
        ratios.push_back(runs.back() / wcRuns.back());
    }
    if (!versus.isEmpty()) {
        state.counters["versus_ms"] = median(versusRuns) * 1e3;
        ratioCounters(state, "ratio_versus", versusRatios);
    }
    state.SetLabel(inputName(path) + ", wc in " + g_sessionLocale.toStdString());
    state.counters["index_ms"] = median(runs) * 1e3;
    state.counters["wc_l_ms"] = median(wcRuns) * 1e3;
    state.counters["startup_ms"] = median(startRuns) * 1e3;
    ratioCounters(state, "ratio_vs_wc_l", ratios);
    state.counters["pages_4k_pct"] = textbench::smallPageShare(path);
    state.counters["load"] = (load0 + loadAverage()) / 2;
    // In UTF-16 too: every LF of these inputs is a line's end.
    if (wcOut.split(' ').value(0) != indexOut || (!versus.isEmpty() && versusOut != indexOut))
        state.SkipWithError("line count differs from wc -l");
}

// The slope against wc -l: the long-cached real text (UTF-8, 4 KiB pages in no order) at the argument's size in
// MiB, written anew for the run and removed after it (kept where GLIM_BENCH_TEXT_INPUTS names the folder), then
// whole processes on one core in turn, as in BM_FreshIndex1Core, each after a pause of 2.5 s: the memory the run
// before freed goes back to a virtual machine's host meanwhile (as it does while a user looks at a file), so that the
// index's table, the only thing beside wc's work that grows with the file, is taken from memory as fresh as a
// user's viewer gets. Each round also times both programs only starting (bench_textonce start, wc -l /dev/null):
//   startup_ms, wc_start_ms       their start-up, which does not grow with the file
// GLIM_BENCH_VERSUS names another bench_textonce, run after a pause of its own in every round:
//   versus_ms, ratio_versus       its time, and this build's / its run by run
void BM_FreshIndexSizes(benchmark::State& state)
{
    const qint64 bytes = qint64(state.range(0)) << 20;
    const QString path = g_folder + QStringLiteral("/real-utf8-%1MiB.txt").arg(state.range(0));
    const bool keep = !qEnvironmentVariableIsEmpty("GLIM_BENCH_TEXT_INPUTS");
    if (QFileInfo(path).size() != bytes && !textbench::writeRealText(path, bytes)) {
        state.SkipWithError("cannot write the input");
        return;
    }
    textbench::warmCache(path);
    std::vector<double> ratios, runs, wcRuns, versusRuns, versusRatios, startRuns, wcStartRuns;
    QByteArray wcOut, indexOut, versusOut;
    const QString versus = versusProgram();
    useOneCore();
    const double load0 = loadAverage();
    int round = 0;
    for (auto _ : state) {
        QThread::msleep(2500);
        wcRuns.push_back(runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, &wcOut));
        // The other build goes first every other round, so that a drift of the machine falls on both.
        const auto runVersus = [&] {
            QThread::msleep(2500);
            versusRuns.push_back(runTool(versus, {QStringLiteral("index"), path}, &versusOut));
        };
        const bool versusFirst = !versus.isEmpty() && round++ % 2 == 1;
        if (versusFirst)
            runVersus();
        QThread::msleep(2500);
        runs.push_back(runTool(onceProgram(), {QStringLiteral("index"), path}, &indexOut));
        if (!versus.isEmpty() && !versusFirst)
            runVersus();
        state.SetIterationTime(runs.back());
        ratios.push_back(runs.back() / wcRuns.back());
        if (!versus.isEmpty())
            versusRatios.push_back(runs.back() / versusRuns.back());
        startRuns.push_back(runTool(onceProgram(), {QStringLiteral("start")}, nullptr));
        wcStartRuns.push_back(
            runTool(QStringLiteral("wc"), {QStringLiteral("-l"), QStringLiteral("/dev/null")}, nullptr));
    }
    if (!versus.isEmpty()) {
        state.counters["versus_ms"] = median(versusRuns) * 1e3;
        ratioCounters(state, "ratio_versus", versusRatios);
    }
    state.SetLabel("real text UTF-8, long-cached, wc in " + g_sessionLocale.toStdString());
    state.counters["index_ms"] = median(runs) * 1e3;
    state.counters["wc_l_ms"] = median(wcRuns) * 1e3;
    state.counters["index_ms_per_GiB"] = median(runs) * 1e3 * double(kGiB) / double(bytes);
    state.counters["wc_l_ms_per_GiB"] = median(wcRuns) * 1e3 * double(kGiB) / double(bytes);
    state.counters["startup_ms"] = median(startRuns) * 1e3;
    state.counters["wc_start_ms"] = median(wcStartRuns) * 1e3;
    ratioCounters(state, "ratio_vs_wc_l", ratios);
    state.counters["pages_4k_pct"] = textbench::smallPageShare(path);
    state.counters["load"] = (load0 + loadAverage()) / 2;
    if (wcOut.split(' ').value(0) != indexOut || (!versus.isEmpty() && versusOut != indexOut))
        state.SkipWithError("line count differs from wc -l");
    if (!keep)
        QFile::remove(path);
}

struct SearchCase {
    const QString* path;
    const QByteArray* needle;
    bool caseSensitive;
    bool lowered; // the needle in lower case
    bool utf16;
};

const QByteArray g_logNeedle = kNeedle;
const QByteArray g_logNeedleUpper = QByteArray(kNeedle).toUpper();
const QByteArray g_realNeedle = textbench::kRealNeedle;
const QByteArray g_realNeedleWithoutSK = textbench::kRealNeedleWithoutSK;

// The cases of the in-process search benchmarks, in their order.
const SearchCase kSearchCases[] = {
    {&g_utf8, &g_logNeedle, true, false, false},
    {&g_utf8, &g_logNeedleUpper, false, false, false},
    {&g_real8, &g_rareWord, false, false, false},
    {&g_real8, &g_commonWord, false, false, false},
    {&g_real8, &g_rareWord, true, false, false},
    {&g_real8, &g_commonWord, true, true, false},
    {&g_real16, &g_rareWord, true, false, true},
    {&g_real16, &g_commonWord, true, true, true},
    // Ignoring case, a rare needle with "s" and "k" and the same hits without them: within a few percent of each
    // other.
    {&g_real8, &g_realNeedle, false, false, false},
    {&g_real8, &g_realNeedleWithoutSK, false, false, false},
};

// Each repetition on one core: grep -c, a whole process, then a fresh process that builds the index and searches
// once, whose search alone is timed (the viewer's first search, on a file it has indexed). Argument: the case, in
// the order of the BM_Search benchmarks above.
void BM_FreshSearch1Core(benchmark::State& state)
{
    const SearchCase& c = kSearchCases[state.range(0)];
    const QByteArray needle = c.lowered ? c.needle->toLower() : *c.needle;
    const QStringList grepArgs = grepArguments(*c.path, needle, c.caseSensitive, c.utf16);
    if (needle.isEmpty() || grepArgs.isEmpty()) {
        state.SkipWithError("no needle or cannot write the pattern");
        return;
    }
    QStringList args{QStringLiteral("search"), *c.path, QString::fromLatin1(needle)};
    if (!c.caseSensitive)
        args << QStringLiteral("-i");
    std::vector<double> ratios, ratiosC, runs, grepRuns, grepRunsC;
    QByteArray grepOut, searchOut;
    useOneCore();
    const double load0 = loadAverage();
    for (auto _ : state) {
        grepRuns.push_back(runTool(QStringLiteral("grep"), grepArgs, &grepOut));
        grepRunsC.push_back(runTool(QStringLiteral("grep"), grepArgs, nullptr, kCLocale));
        QProcess p;
        p.start(onceProgram(), args);
        p.waitForFinished(-1);
        searchOut = p.readAllStandardOutput().trimmed();
        const QByteArray err = p.readAllStandardError();
        const qsizetype at = err.indexOf("search_ms ");
        const double ms = at < 0 ? 0 : err.mid(at + 10).split('\n').value(0).toDouble();
        if (ms <= 0) {
            state.SkipWithError("the search did not run");
            return;
        }
        runs.push_back(ms / 1e3);
        state.SetIterationTime(runs.back());
        ratios.push_back(runs.back() / grepRuns.back());
        ratiosC.push_back(runs.back() / grepRunsC.back());
    }
    state.SetLabel(needle.toStdString() + (c.caseSensitive ? "" : " -i") + " in " + inputName(*c.path) + ", grep in " +
                   g_sessionLocale.toStdString() + " and C");
    state.counters["search_ms"] = median(runs) * 1e3;
    state.counters["grep_c_ms"] = median(grepRuns) * 1e3;
    state.counters["grep_c_ms_C"] = median(grepRunsC) * 1e3;
    ratioCounters(state, "ratio_vs_grep_c", ratios);
    ratioCounters(state, "ratio_vs_grep_c_C", ratiosC);
    state.counters["load"] = (load0 + loadAverage()) / 2;
    // In UTF-16 grep's lines end at every 0x0A byte, also one inside a character: the counts may differ there.
    if (!c.utf16 && grepOut != searchOut)
        state.SkipWithError("hit lines differ from grep -c");
}

// Peak resident memory (VmHWM) of a fresh process indexing the 1 GiB log on every core, and its resident memory
// once the index is built (VmRSS), in MiB; peak_per_file is the peak over the file's size.
void BM_IndexMemoryLog_1GiB(benchmark::State& state)
{
    useAllCores(); // the program inherits it
    std::vector<double> peaks, settled;
    for (auto _ : state) {
        QProcess p;
        p.start(onceProgram(), {QStringLiteral("index"), g_utf8});
        p.waitForFinished(-1);
        const QList<QByteArray> words = p.readAllStandardError().simplified().split(' ');
        const qsizetype at = words.indexOf("peak_rss_kib");
        if (p.exitCode() != 0 || at < 0 || at + 3 >= words.size()) {
            state.SkipWithError("the index did not run");
            break;
        }
        peaks.push_back(words.at(at + 1).toDouble() / 1024);
        settled.push_back(words.at(at + 3).toDouble() / 1024);
    }
    useOneCore();
    state.counters["peak_MiB"] = median(peaks);
    state.counters["peak_MiB_max"] = glim_bench::quantile(peaks, 1);
    state.counters["settled_MiB"] = median(settled);
    state.counters["peak_per_file"] = median(peaks) * 1024 * 1024 / double(kGiB);
    state.counters["cores"] = double(CPU_COUNT(&g_allCores));
    state.counters["load"] = loadAverage();
}

// What the chunked view needs before its first paint: the index, the whole-file mapping and a screen of lines.
void BM_FirstScreen_1GiB(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ParseResult r = parse(g_utf8);
        MapReadFile file;
        file.open(g_utf8);
        const uchar* data = file.map(0, file.size());
        IconvConverter converter(r.charset);
        QString text;
        bool truncated = false;
        for (quint64 line = 0; line < 60; ++line)
            glim_text::decodeLine(data, file.size(), r.index, line, 10000, converter, text, truncated, nullptr);
        benchmark::DoNotOptimize(text);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// A jump to the middle of the file: decode the 60 lines shown there.
void BM_ScreenAtMiddle_1GiB(benchmark::State& state)
{
    static const ParseResult parsed = parse(g_utf8);
    MapReadFile file;
    file.open(g_utf8);
    const uchar* data = file.map(0, file.size());
    IconvConverter converter(parsed.charset);
    QString text;
    bool truncated = false;
    const quint64 middle = quint64(parsed.index.size() / 2);
    for (auto _ : state) {
        for (quint64 line = middle; line < middle + 60; ++line)
            glim_text::decodeLine(data, file.size(), parsed.index, line, 10000, converter, text, truncated, nullptr);
        benchmark::DoNotOptimize(text);
    }
}

// Lookups in the index of the real text, whose lines are shortest: the start of a line by its number (a jump or a
// scroll), and the line holding an offset (where a search hit lies), at positions spread over the file.
void BM_IndexLookups_1GiB(benchmark::State& state)
{
    static const ParseResult parsed = parse(g_real8);
    const LineBreaker& index = parsed.index;
    const qsizetype lines = index.size();
    const quint64 bytes = index.last();
    quint64 sum = 0;
    quint64 at = 0;
    for (auto _ : state) {
        at = at * 6364136223846793005ull + 1442695040888963407ull;
        const auto line = qsizetype((at >> 17) % quint64(lines));
        sum += index[line];
        sum += quint64(index.upperBound((at >> 13) % bytes));
    }
    benchmark::DoNotOptimize(sum);
    state.counters["lines"] = double(lines);
    state.counters["table_MB"] = double(index.bytesUsed()) / 1e6;
}

} // namespace

BENCHMARK(BM_IndexMemoryLog_1GiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexLogUtf8_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_IndexLogUtf16_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_IndexRealUtf8_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_IndexRealUtf16_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_IndexThreads)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1, 2, 3}})
    ->ArgNames({"threads", "input"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SearchLogCaseSensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchLogCaseInsensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealRareCaseInsensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealCommonCaseInsensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealRareCaseSensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealCommonCaseSensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealRareCaseSensitiveUtf16_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRealCommonCaseSensitiveUtf16_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FreshIndex1Core)
    ->DenseRange(0, 3)
    ->ArgName("input")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_FreshIndexSizes)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->ArgName("MiB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_FreshSearch1Core)
    ->DenseRange(0, 9)
    ->ArgName("case")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstScreen_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScreenAtMiddle_1GiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexLookups_1GiB)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    sched_getaffinity(0, sizeof g_allCores, &g_allCores);
    CPU_ZERO(&g_oneCore);
    CPU_SET(sched_getcpu(), &g_oneCore);
    useOneCore();
    std::fprintf(stderr, "line scan: %s\n", glim_text::lineScanInstructionSet());
    const char* locale = std::setlocale(LC_CTYPE, nullptr); // QCoreApplication took it from the environment
    g_sessionLocale = QString::fromLatin1(locale && *locale ? locale : "C");
    std::fprintf(stderr, "session locale: %s\n", qPrintable(g_sessionLocale));

    // --make <folder>: the inputs are written there and kept; GLIM_BENCH_TEXT_INPUTS=<folder> then runs on them.
    const QStringList args = app.arguments();
    const bool make = args.size() == 3 && args.at(1) == QLatin1String("--make");
    g_folder = make ? args.at(2) : qEnvironmentVariable("GLIM_BENCH_TEXT_INPUTS");
    const bool reuse = !make && !g_folder.isEmpty();
    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    if (g_folder.isEmpty()) {
        g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-text-XXXXXX"));
        if (!g_dir->isValid())
            return 1;
        g_folder = g_dir->path();
    } else if (!QDir().mkpath(g_folder)) {
        return 1;
    }
    g_utf8 = g_folder + QStringLiteral("/log-utf8.txt");
    g_utf16 = g_folder + QStringLiteral("/log-utf16le.txt");
    g_real8 = g_folder + QStringLiteral("/real-utf8.txt");
    g_real16 = g_folder + QStringLiteral("/real-utf16le.txt");
    if (reuse ? !textbench::generateReal(g_real8, g_real16, g_rareWord, g_commonWord, false)
              : !textbench::generateLog(g_utf8, false) || !textbench::generateLog(g_utf16, true) ||
                    !textbench::generateReal(g_real8, g_real16, g_rareWord, g_commonWord)) {
        std::fprintf(stderr, "cannot write the inputs under %s\n", qPrintable(g_folder));
        return 1;
    }
    std::fprintf(stderr, "needles: rare \"%s\", common \"%s\"\n", g_rareWord.constData(), g_commonWord.constData());
    if (make)
        return 0;
    for (const QString& path : {g_utf8, g_utf16, g_real8, g_real16})
        textbench::warmCache(path);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset(); // removes the inputs
    return 0;
}
