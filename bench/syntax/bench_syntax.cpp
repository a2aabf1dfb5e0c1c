// Highlighting throughput of glim_syntax on a few MB of generated C++, and of Debian's kate-syntax-highlighter (a
// separate Qt 5 program) on the same file; the ratio is printed at the end. BM_WholeProcessCpp times both as whole
// processes, ours being glimhighlight (highlightfile.cpp); BM_WholeProcessReal does the same on real source.

#include "syntax/abstracthighlighter.h"
#include "syntax/repository.h"
#include "syntax/syntaxhighlighter.h"

#include "benchenv.h"
#include "benchstats.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>

namespace {

double (&loadAverage)() = glim_bench::oneMinuteLoad;
using glim_bench::processMs;

const char* const kUnit = R"CPP(// Generated translation unit %1
#include <vector>
#include <string>
#define SQUARE_%1(x) ((x) * (x))
#if 0
disabled code %1
#endif

/**
 * Documented class number %1.
 * @param value the value
 */
namespace demo%1 {
template <typename T>
class Box%1 final : public Base<T> {
public:
    explicit Box%1(T value) noexcept : m_value(std::move(value)) {}
    ~Box%1() override = default;
    T get() const { return m_value; } // trailing comment
    static constexpr int kLimit = 0x7fff'ffff;
    double ratio = 3.14159e-10 + .5 + 1.f + 0b1011 + 0777 + 42ul;

private:
    T m_value;
    /* block
       comment */
};

auto lambda%1 = [&](int a, const char* s) -> bool {
    const char c = '\n', d = 'x';
    const char* text = "tab\there \"quoted\" \\ end %1";
    auto raw = R"delim(raw "string" with ) inside)delim";
    if (a > 0 && s != nullptr) {
        for (int i = 0; i < a; ++i) {
            switch (i % 3) {
            case 0: continue;
            default: break;
            }
        }
        return true;
    }
    return false; // TODO: handle the rest
};
} // namespace demo%1
)CPP";

struct Input {
    QString text;
    QStringList lines;
    qint64 bytes = 0;
    QString path;
    QTemporaryDir dir;
};

Input& input()
{
    static Input in = [] {
        Input i;
        QString all;
        for (int n = 0; all.size() < 4 * 1024 * 1024; ++n)
            all += QString::fromUtf8(kUnit).arg(n);
        i.text = all;
        i.lines = all.split(u'\n');
        const QByteArray utf8 = all.toUtf8();
        i.bytes = utf8.size();
        i.path = i.dir.filePath(QStringLiteral("bench.cpp"));
        QFile f(i.path);
        if (f.open(QIODevice::WriteOnly))
            f.write(utf8);
        return i;
    }();
    return in;
}

class CountingHighlighter : public glim_syntax::AbstractHighlighter {
public:
    qint64 runs = 0;
    qint64 regions = 0;
    glim_syntax::State line(QStringView text, const glim_syntax::State& state) { return highlightLine(text, state); }

protected:
    void applyFormat(int, int, const glim_syntax::Format&) override { ++runs; }
    void applyFolding(int, int, glim_syntax::FoldingRegion) override { ++regions; }
};

void BM_GlimSyntaxCpp(benchmark::State& st)
{
    static glim_syntax::Repository repo;
    Input& in = input();
    CountingHighlighter h;
    h.setDefinition(repo.definitionForName(QStringLiteral("C++")));
    for (auto _ : st) {
        glim_syntax::State state;
        for (const QString& line : std::as_const(in.lines))
            state = h.line(line, state);
        benchmark::DoNotOptimize(state);
    }
    st.SetBytesProcessed(st.iterations() * in.bytes);
    st.counters["runs/pass"] = double(h.runs) / double(st.iterations());
}
BENCHMARK(BM_GlimSyntaxCpp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the repository (the headers of every built-in definition and all themes) and then loading the C++
// definition with everything it includes: what the first featured view pays on the user-interface thread.
void BM_RepositoryAndCppDefinition(benchmark::State& st)
{
    for (auto _ : st) {
        glim_syntax::Repository repo;
        CountingHighlighter h;
        h.setDefinition(repo.definitionForName(QStringLiteral("C++")));
        benchmark::DoNotOptimize(h.line(QStringLiteral("int x = 0;"), glim_syntax::State()));
    }
}
BENCHMARK(BM_RepositoryAndCppDefinition)->Unit(benchmark::kMillisecond);

// The featured view's path: a QTextDocument of 1 MB of C++ with the SyntaxHighlighter attached.
void BM_SyntaxHighlighterDocument(benchmark::State& st)
{
    static glim_syntax::Repository repo;
    const QString text = input().text.left(1024 * 1024);
    for (auto _ : st) {
        QTextDocument doc;
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        auto* h = new glim_syntax::SyntaxHighlighter(&doc);
        h->setTheme(repo.theme(QStringLiteral("Breeze Light")));
        h->setDefinition(repo.definitionForName(QStringLiteral("C++")));
        QTextCursor(&doc).insertText(text);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    st.SetBytesProcessed(st.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_SyntaxHighlighterDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a whole kate-syntax-highlighter run (start-up included) writing ANSI, its fastest output, to
// /dev/null.
void BM_KateSyntaxHighlighterCpp(benchmark::State& st)
{
    Input& in = input();
    if (QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter")).isEmpty()) {
        st.SkipWithError("kate-syntax-highlighter not installed");
        return;
    }
    for (auto _ : st) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("kate-syntax-highlighter"),
                {QStringLiteral("-s"), QStringLiteral("C++"), QStringLiteral("-f"), QStringLiteral("ansi"), in.path});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            st.SkipWithError("kate-syntax-highlighter failed");
            return;
        }
    }
    st.SetBytesProcessed(st.iterations() * in.bytes);
}
BENCHMARK(BM_KateSyntaxHighlighterCpp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);



// Pairs of whole processes on one file, each side started fresh as a user would start it with the same arguments,
// environment and processor: our glimhighlight and kate-syntax-highlighter, both writing ANSI text to /dev/null. A
// warm-up pair, then pairs in alternating order (ours first, then kate first). Counters, medians with quartiles:
//   glim_ms, kate_ms          spawn to exit
//   faster                    kate's time over ours in each pair (target: at least 5), also its least and most
//   load                      the load average, the mean of its readings after each pair
void wholeProcess(benchmark::State& st, const QString& path, const QStringList& options)
{
    if (QStandardPaths::findExecutable(QStringLiteral("kate-syntax-highlighter")).isEmpty()) {
        st.SkipWithError("kate-syntax-highlighter not installed");
        return;
    }
    const QString ours = QStringLiteral(GLIM_BENCH_BIN_DIR "/glimhighlight");
    const QStringList args = options + QStringList{QStringLiteral("-f"), QStringLiteral("ansi"), path};
    const qint64 bytes = QFileInfo(path).size();
    // The warm-up run of ours is kept, to see that it wrote coloured text rather than nothing.
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("whole.ansi"));
    QProcess check;
    check.setStandardOutputFile(written);
    check.start(ours, args);
    if (!check.waitForFinished(300000) || check.exitCode() != 0 || QFileInfo(written).size() < 2 * bytes) {
        st.SkipWithError("glimhighlight failed or wrote too little");
        return;
    }
    if (processMs(QStringLiteral("kate-syntax-highlighter"), args) < 0) {
        st.SkipWithError("kate-syntax-highlighter failed");
        return;
    }
    std::vector<double> glim, kate, faster, load;
    int pair = 0;
    for (auto _ : st) {
        double g = 0;
        double k = 0;
        if (pair++ % 2 == 0) {
            g = processMs(ours, args);
            k = processMs(QStringLiteral("kate-syntax-highlighter"), args);
        } else {
            k = processMs(QStringLiteral("kate-syntax-highlighter"), args);
            g = processMs(ours, args);
        }
        if (g < 0 || k < 0) {
            st.SkipWithError("a highlighting process failed");
            return;
        }
        st.SetIterationTime(g / 1000.0);
        glim.push_back(g);
        kate.push_back(k);
        faster.push_back(k / g);
        load.push_back(loadAverage());
    }
    using glim_bench::quantile;
    st.counters["glim_ms"] = quantile(glim, 0.5);
    st.counters["glim_q1"] = quantile(glim, 0.25);
    st.counters["glim_q3"] = quantile(glim, 0.75);
    st.counters["kate_ms"] = quantile(kate, 0.5);
    st.counters["kate_q1"] = quantile(kate, 0.25);
    st.counters["kate_q3"] = quantile(kate, 0.75);
    st.counters["faster"] = quantile(faster, 0.5);
    st.counters["faster_q1"] = quantile(faster, 0.25);
    st.counters["faster_q3"] = quantile(faster, 0.75);
    st.counters["faster_min"] = quantile(faster, 0);
    st.counters["faster_max"] = quantile(faster, 1);
    double sum = 0;
    for (double l : load)
        sum += l;
    st.counters["load"] = load.empty() ? 0 : sum / double(load.size());
    st.counters["bytes"] = double(bytes);
}

constexpr qsizetype kWholeBytes = qsizetype(3) << 20;

// The first `kWholeBytes` of the text, cut after its last whole line there, written to `path`.
bool writeInput(const QString& path, QByteArray text)
{
    if (text.size() > kWholeBytes)
        text.truncate(text.lastIndexOf('\n', kWholeBytes - 1) + 1);
    QFile f(path);
    return !text.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// 3 MiB of the bench's generated C++.
void BM_WholeProcessCpp(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.cpp"));
    if (!writeInput(path, input().text.toUtf8())) {
        st.SkipWithError("the input could not be written");
        return;
    }
    wholeProcess(st, path, {QStringLiteral("-s"), QStringLiteral("C++")});
}
BENCHMARK(BM_WholeProcessCpp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The syntax project's test inputs (see tst_syntaxcorpus): GLIM_SYNTAX_CORPUS, or beside the source tree.
QString corpusDir()
{
    QStringList candidates{qEnvironmentVariable("GLIM_SYNTAX_CORPUS")};
    for (const char* up : {"/..", "/../.."})
        candidates << QDir::cleanPath(QString::fromUtf8(GLIM_BENCH_SOURCE_DIR) + QLatin1String(up) +
                                      QStringLiteral("/shared/data/syntax-corpus"));
    for (const QString& dir : std::as_const(candidates))
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return dir;
    return {};
}

// Real source rather than generated: 0, the headers of the system's libstdc++ in path order, concatenated to 3 MiB
// (C++ as most C++ reads: templates, reserved names, Doxygen comments); 1 and 2, the corpus's Python and JavaScript
// inputs repeated to 3 MiB, the definition picked by the file's name on both sides.
void BM_WholeProcessReal(benchmark::State& st)
{
    QTemporaryDir dir;
    QByteArray text;
    QString name;
    QStringList options;
    if (st.range(0) == 0) {
        QStringList versions = QDir(QStringLiteral("/usr/include/c++")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QStringList files;
        if (!versions.isEmpty()) {
            QDirIterator it(QStringLiteral("/usr/include/c++/") + versions.back(), QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        std::sort(files.begin(), files.end());
        for (const QString& file : std::as_const(files)) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll();
            if (text.size() > kWholeBytes)
                break;
        }
        name = QStringLiteral("libstdcxx.h");
        options = QStringList{QStringLiteral("-s"), QStringLiteral("C++")};
        st.SetLabel("libstdc++ " + (versions.isEmpty() ? std::string() : versions.back().toStdString()));
    } else {
        name = st.range(0) == 1 ? QStringLiteral("test.py") : QStringLiteral("highlight.js");
        QFile f(corpusDir() + u'/' + name);
        const QByteArray one = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        for (int n = 0; !one.isEmpty() && text.size() <= kWholeBytes; ++n)
            text += one.endsWith('\n') ? one : one + '\n';
        st.SetLabel(name.toStdString() + " repeated");
    }
    const QString path = dir.filePath(name);
    if (!writeInput(path, text)) {
        st.SkipWithError("the input is not there (libstdc++'s headers, or the syntax corpus)");
        return;
    }
    wholeProcess(st, path, options);
}
BENCHMARK(BM_WholeProcessReal)
    ->DenseRange(0, 2)
    ->ArgName("input")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// Highlighting of long lines with the engine's work bounds: what one line gets (formats as offset, length and
// format) and how long it takes, on the wall clock and in this thread's processor time.
class LineRun : public glim_syntax::AbstractHighlighter {
public:
    std::vector<std::array<int, 3>> runs;
    double wallMs = 0;
    double cpuMs = 0;
    void run(const glim_syntax::Definition& def, const QStringList& lines)
    {
        setDefinition(def);
        runs.clear();
        QElapsedTimer wall;
        const double cpu0 = threadCpuMs();
        wall.start();
        glim_syntax::State state;
        for (const QString& line : lines)
            state = highlightLine(line, state);
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        cpuMs = threadCpuMs() - cpu0;
    }
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

protected:
    void applyFormat(int offset, int length, const glim_syntax::Format& format) override
    {
        runs.push_back({offset, length, format.isValid() ? int(format.id()) : -1});
    }
};


double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the lines once per iteration; the medians of the wall-clock and processor times become counters.
void timeRuns(benchmark::State& st, LineRun& probe, const glim_syntax::Definition& def, const QStringList& lines)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : st) {
        probe.run(def, lines);
        wall.push_back(probe.wallMs);
        cpu.push_back(probe.cpuMs);
    }
    st.counters["median_ms"] = median(wall);
    st.counters["median_cpu_ms"] = median(cpu);
}

QString jqueryText()
{
    QFile f(QStringLiteral("/usr/share/javascript/jquery/jquery.min.js")); // Debian's libjs-jquery
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Debian's jquery.min.js as it is (89 K characters, two lines): the time to colour it whole.
void BM_JqueryWhole(benchmark::State& st)
{
    const QStringList lines = jqueryText().split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        st.SkipWithError("libjs-jquery is missing: run scripts/install-deps");
        return;
    }
    glim_syntax::Repository repo;
    const glim_syntax::Definition def = repo.definitionForName(QStringLiteral("JavaScript"));
    LineRun probe;
    timeRuns(st, probe, def, lines);
    st.counters["whole"] = probe.gaveUp() ? 0 : 1;
    st.counters["load"] = loadAverage();
}
BENCHMARK(BM_JqueryWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// 262,144 characters of jquery.min.js on one line, ten runs on one core alone and ten with the core shared with
// three busy loops, interleaved: the formats must be the same in all twenty, and coloured whole; the times show what
// the sharing costs, which the bounds (counts) must not see.
void BM_MinifiedLineIdleAndShared(benchmark::State& st)
{
    QString text = jqueryText();
    if (text.isEmpty()) {
        st.SkipWithError("libjs-jquery is missing: run scripts/install-deps");
        return;
    }
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString line;
    while (line.size() < 262144)
        line += text;
    line.truncate(262144);
    const QStringList lines{line};
    glim_syntax::Repository repo;
    const glim_syntax::Definition def = repo.definitionForName(QStringLiteral("JavaScript"));

    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    int core = sched_getcpu();
    if (core < 0 || !CPU_ISSET(core, &all))
        core = 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(0, sizeof one, &one);

    std::atomic<bool> busy{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    for (int i = 0; i < 3; ++i) {
        loops.emplace_back([&] {
            sched_setaffinity(0, sizeof one, &one);
            unsigned spin = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (busy.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++spin);
                else
                    std::this_thread::yield();
            }
        });
    }

    LineRun probe;
    std::vector<std::array<int, 3>> reference;
    bool same = true;
    bool whole = true;
    std::vector<double> idleWall, idleCpu, sharedWall, sharedCpu;
    for (auto _ : st) {
        for (int run = 0; run < 20; ++run) {
            const bool shared = run % 2 == 1;
            busy.store(shared);
            probe.run(def, lines);
            (shared ? sharedWall : idleWall).push_back(probe.wallMs);
            (shared ? sharedCpu : idleCpu).push_back(probe.cpuMs);
            whole = whole && !probe.gaveUp();
            if (reference.empty())
                reference = probe.runs;
            same = same && probe.runs == reference;
        }
    }
    busy.store(false);
    stop.store(true);
    for (std::thread& t : loops)
        t.join();
    sched_setaffinity(0, sizeof all, &all);
    st.counters["idle_ms"] = median(idleWall);
    st.counters["idle_cpu_ms"] = median(idleCpu);
    st.counters["shared_ms"] = median(sharedWall);
    st.counters["shared_cpu_ms"] = median(sharedCpu);
    st.counters["shared_over_idle"] = median(sharedWall) / std::max(0.001, median(idleWall));
    st.counters["formats_identical"] = same ? 1 : 0;
    st.counters["whole"] = whole ? 1 : 0;
    st.counters["load"] = loadAverage();
    if (!same || !whole)
        st.SkipWithError("the formats differ between runs, or a run gave up");
}
BENCHMARK(BM_MinifiedLineIdleAndShared)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A user definition whose dynamic rule backtracks without end ("(?:a|a)*" and the captured "b") on a line of "b",
// 1000 "a", "cb": the time until the line gives up.
void BM_BacktrackingGivesUp(benchmark::State& st)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("syntax"));
    QFile xml(root.filePath(QStringLiteral("syntax/backtracking.xml")));
    if (!xml.open(QIODevice::WriteOnly)) {
        st.SkipWithError("no temporary folder");
        return;
    }
    // The rule "(?:a|a)*%1" with %1 the "b" that the rule before it captured.
    xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<language name=\"BenchBacktracking\" section=\"Other\" version=\"1\" kateversion=\"5.0\" "
              "extensions=\"*.backtracking\"><highlighting><contexts>"
              "<context name=\"A\" attribute=\"N\" lineEndContext=\"#stay\">"
              "<RegExpr attribute=\"K\" context=\"B\" String=\"(b)\"/></context>"
              "<context name=\"B\" attribute=\"K\" lineEndContext=\"#pop\">"
              "<RegExpr attribute=\"K\" context=\"#stay\" String=\"(?:a|a)*%1\" dynamic=\"true\"/></context>"
              "</contexts><itemDatas><itemData name=\"N\" defStyleNum=\"dsNormal\"/>"
              "<itemData name=\"K\" defStyleNum=\"dsKeyword\"/></itemDatas></highlighting></language>\n");
    xml.close();
    glim_syntax::Repository repo;
    repo.addCustomSearchPath(root.path());
    const glim_syntax::Definition def = repo.definitionForName(QStringLiteral("BenchBacktracking"));
    const QStringList lines{QStringLiteral("b") + QString(1000, QLatin1Char('a')) + QStringLiteral("cb")};
    QLoggingCategory::setFilterRules(QStringLiteral("glim.syntax.warning=false"));
    LineRun probe;
    timeRuns(st, probe, def, lines);
    QLoggingCategory::setFilterRules(QString());
    st.counters["gave_up"] = probe.gaveUp() ? 1 : 0;
    st.counters["work_units"] = double(probe.workDone());
    st.counters["load"] = loadAverage();
}
BENCHMARK(BM_BacktrackingGivesUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// Keeps the throughput of both so the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rates[r.run_name.function_name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.rates["BM_GlimSyntaxCpp"];
    const double kate = reporter.rates["BM_KateSyntaxHighlighterCpp"];
    if (ours > 0)
        std::printf("glim_syntax C++ throughput: %.1f MB/s (target 5 MB/s)\n", ours / 1e6);
    if (ours > 0 && kate > 0)
        std::printf("kate-syntax-highlighter: %.1f MB/s; ratio glim_syntax / kate-syntax-highlighter = %.2f\n",
                    kate / 1e6, ours / kate);
    benchmark::Shutdown();
    return 0;
}
