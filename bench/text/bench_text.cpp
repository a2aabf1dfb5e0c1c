// The large-file text engine on generated 1 GiB files: line index (UTF-8 and UTF-16), search, first screen and a
// jump to the middle, each next to the reference tool on the same file in the same run (wc -l, grep -c).
//
// The inputs are written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder, read once so
// that they are cached, and removed at the end. The process runs pinned to one core.

#include "external/libiconvwrapper.h"
#include "utilities/sharedreadfile.h"
#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/textparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
constexpr int kLineBytes = 60;
const char* const kNeedle = "needle-in-the-haystack";

std::unique_ptr<QTemporaryDir> g_dir;
QString g_utf8;
QString g_utf16;

// A log-like line of exactly 60 bytes (59 characters and LF) numbered n.
void formatLine(char* out, qint64 n)
{
    char line[kLineBytes + 8];
    std::snprintf(line, sizeof line, "2026-12-17 08:%02lld:%02lld.%03lld INFO [w%02lld] request %010lld done",
                  (n / 60000) % 60, (n / 1000) % 60, n % 1000, n % 16, n);
    const size_t len = std::strlen(line);
    std::memset(line + len, ' ', sizeof line - len);
    std::memcpy(out, line, kLineBytes - 1);
    out[kLineBytes - 1] = '\n';
}

bool generate(const QString& path, bool utf16)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const int unit = utf16 ? 2 : 1;
    const int lineChars = utf16 ? kLineBytes / 2 : kLineBytes; // 60 bytes a line either way
    std::vector<char> chunk(size_t(4) << 20);
    qint64 written = 0;
    qint64 n = 0;
    if (utf16) {
        const char bom[2] = {char(0xFF), char(0xFE)};
        written += ::write(fd, bom, 2);
    }
    char text[kLineBytes];
    while (written < kGiB) {
        size_t used = 0;
        while (used + size_t(kLineBytes) <= chunk.size()) {
            formatLine(text, n++);
            if (utf16) {
                for (int i = 0; i < lineChars - 1; ++i) {
                    chunk[used + size_t(i * unit)] = text[i];
                    chunk[used + size_t(i * unit) + 1] = 0;
                }
                chunk[used + size_t((lineChars - 1) * unit)] = '\n';
                chunk[used + size_t((lineChars - 1) * unit) + 1] = 0;
            } else {
                std::memcpy(chunk.data() + used, text, kLineBytes);
                if (n % 200000 == 0) // a rare hit for the search, about every 12 MB
                    std::memcpy(chunk.data() + used + 20, kNeedle, std::strlen(kNeedle));
            }
            used += kLineBytes;
        }
        const qint64 take = std::min<qint64>(qint64(used), kGiB - written);
        if (::write(fd, chunk.data(), size_t(take)) != take) {
            ::close(fd);
            return false;
        }
        written += take;
    }
    ::close(fd);
    return true;
}

void warmCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buf(size_t(8) << 20);
    while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

// Median wall time of a reference tool over the file, in seconds; its output is checked by the caller.
double timeTool(const QString& program, const QStringList& args, QByteArray* output)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        p.waitForFinished(-1);
        runs.push_back(double(t.nsecsElapsed()) / 1e9);
        if (output)
            *output = p.readAllStandardOutput().trimmed();
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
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

void indexBenchmark(benchmark::State& state, const QString& path)
{
    QByteArray wcOut;
    const double wc = timeTool(QStringLiteral("wc"), {QStringLiteral("-l"), path}, &wcOut);
    double total = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ParseResult r = parse(path);
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
        lines = r.index.size();
    }
    const double mean = total / double(state.iterations());
    state.counters["lines"] = double(lines);
    state.counters["wc_l_s"] = wc;
    state.counters["ratio_vs_wc_l"] = mean / wc;
    state.counters["GB/s"] = double(kGiB) / mean / 1e9;
    if (wcOut.split(' ').value(0).toLongLong() != lines - 1) // wc counts LFs; the index has one more entry
        state.SkipWithError("line count differs from wc -l");
}

void BM_IndexUtf8_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_utf8);
}

void BM_IndexUtf16_1GiB(benchmark::State& state)
{
    indexBenchmark(state, g_utf16);
}

void searchBenchmark(benchmark::State& state, bool caseSensitive)
{
    static const ParseResult parsed = parse(g_utf8);
    MapReadFile file;
    if (!file.open(g_utf8) || !file.map(0, file.size())) {
        state.SkipWithError("cannot map");
        return;
    }
    QByteArray grepOut;
    QStringList grepArgs{QStringLiteral("-c")};
    if (!caseSensitive)
        grepArgs << QStringLiteral("-i");
    grepArgs << QStringLiteral("-F") << QString::fromLatin1(kNeedle) << g_utf8;
    const double grep = timeTool(QStringLiteral("grep"), grepArgs, &grepOut);

    ChunkSearchWorker worker;
    qsizetype hits = 0;
    QObject::connect(&worker, &ChunkSearchWorker::searchFinished,
                     [&hits](qulonglong, const QList<ChunkTextMatch>& m) { hits = m.size(); });
    double total = 0;
    quint64 seq = 0;
    const QString query = caseSensitive ? QString::fromLatin1(kNeedle) : QString::fromLatin1(kNeedle).toUpper();
    for (auto _ : state) {
        worker.setCurrentSeq(++seq);
        QElapsedTimer t;
        t.start();
        worker.performSearch(file.data(), qulonglong(file.size()), parsed.index, parsed.charset, 10000, query,
                             caseSensitive, seq);
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
    }
    const double mean = total / double(state.iterations());
    state.counters["hits"] = double(hits);
    state.counters["MB/s"] = double(file.size()) / mean / 1e6;
    state.counters["grep_c_s"] = grep;
    state.counters["ratio_vs_grep_c"] = mean / grep;
    if (grepOut.toLongLong() != hits)
        state.SkipWithError("hit count differs from grep -c");
}

void BM_SearchCaseSensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, true);
}

void BM_SearchCaseInsensitive_1GiB(benchmark::State& state)
{
    searchBenchmark(state, false);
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

} // namespace

BENCHMARK(BM_IndexUtf8_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexUtf16_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchCaseSensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchCaseInsensitive_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstScreen_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScreenAtMiddle_1GiB)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one); // the engine is single-threaded; keep it on one core

    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-text-XXXXXX"));
    if (!g_dir->isValid())
        return 1;
    g_utf8 = g_dir->filePath(QStringLiteral("log-utf8.txt"));
    g_utf16 = g_dir->filePath(QStringLiteral("log-utf16le.txt"));
    if (!generate(g_utf8, false) || !generate(g_utf16, true)) {
        std::fprintf(stderr, "cannot write the inputs under %s\n", qPrintable(base));
        return 1;
    }
    warmCache(g_utf8);
    warmCache(g_utf16);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset(); // removes the inputs
    return 0;
}
