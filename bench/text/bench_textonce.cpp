// One first run of the large-file text engine in a fresh process, to be timed from outside next to the reference
// tool (bench_text does that, interleaved; run it under `taskset -c N` for one core):
//   bench_textonce index <file>                 the line index of the file, as the viewer's first parse builds it;
//                                               prints the number of line breaks (what `wc -l` prints) and, on the
//                                               error stream, the process's peak and final resident memory (KiB)
//   bench_textonce search <file> <text> [-i]    the index, then one search (-i: case ignored); prints the number of
//                                               lines with a hit (what `grep -c -F` prints) and, on the error
//                                               stream, the search's own milliseconds
//   bench_textonce read <file>                  only reads the file through, for scale: this program's start-up
//   bench_textonce start                        and a plain read, without the index
// It is built from the engine's own sources over Qt Core alone, so that its start-up (about 5 ms) stays small beside
// the tools'.
#include "utilities/sharedreadfile.h"
#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/textparser.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSet>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint kLineChars = 10000; // the viewer's line limit, as in bench_text

struct Parsed {
    bool done = false;
    LineBreaker index;
    QString charset;
};

Parsed parse(const QString& path)
{
    Parsed out;
    auto* parser = new TextParser(nullptr);
    parser->setPath(path);
    QObject::connect(parser, &TextParser::sigDone,
                     [&out](const QString& p, const LineBreaker& br, const QString& cs, glim_text::LineEnding) {
                         out.done = !p.isEmpty();
                         out.index = br;
                         out.charset = cs;
                     });
    parser->run(); // deletes itself later: this program has no event loop, and ends soon
    return out;
}

// A figure of /proc/self/status in KiB ("VmHWM:", the peak resident size, or "VmRSS:"), 0 when missing.
long long statusKib(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long long kib = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0)
            kib = std::atoll(line + length);
    std::fclose(f);
    return kib;
}

int readThrough(const char* path)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return 1;
    constexpr size_t kBuffer = 256 * 1024;
    auto* buffer = static_cast<char*>(std::aligned_alloc(4096, kBuffer));
    qint64 total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, kBuffer)) > 0;)
        total += n;
    std::free(buffer);
    ::close(fd);
    std::printf("%lld\n", static_cast<long long>(total));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const char* mode = argc >= 2 ? argv[1] : "";
    if (std::strcmp(mode, "start") == 0)
        return 0;
    if (std::strcmp(mode, "read") == 0 && argc == 3)
        return readThrough(argv[2]);
    if (std::strcmp(mode, "index") == 0 && argc == 3) {
        const Parsed r = parse(QString::fromLocal8Bit(argv[2]));
        if (!r.done)
            return 1;
        std::printf("%lld\n", static_cast<long long>(r.index.size() - 1)); // the first entry is the start
        std::fprintf(stderr, "peak_rss_kib %lld rss_kib %lld\n", statusKib("VmHWM:"), statusKib("VmRSS:"));
        return 0;
    }
    if (std::strcmp(mode, "search") == 0 && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "-i") == 0))) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const Parsed r = parse(path);
        MapReadFile file;
        if (!r.done || !file.open(path) || !file.map(0, file.size()))
            return 1;
        ChunkSearchWorker worker;
        QList<ChunkTextMatch> hits;
        QObject::connect(&worker, &ChunkSearchWorker::searchFinished,
                         [&hits](qulonglong, const QList<ChunkTextMatch>& m) { hits = m; });
        worker.setCurrentSeq(1);
        QElapsedTimer t;
        t.start();
        worker.performSearch(file.data(), qulonglong(file.size()), &file, r.index, r.charset, kLineChars,
                             QString::fromLocal8Bit(argv[3]), argc == 4, 1);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        QSet<qint64> lines;
        for (const ChunkTextMatch& m : std::as_const(hits))
            lines.insert(m.line);
        std::printf("%lld\n", static_cast<long long>(lines.size()));
        std::fprintf(stderr, "search_ms %.2f\n", ms);
        return 0;
    }
    std::fprintf(stderr, "usage: %s index <file> | search <file> <text> [-i] | read <file> | start\n", argv[0]);
    return 2;
}
