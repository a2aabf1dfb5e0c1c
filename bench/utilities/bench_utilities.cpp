// Hot paths of the utilities: naming a huge file's encoding (independent of its size), mapping a huge file (no copy)
// and converting a whole single-byte file to UTF-8. The inputs are generated at run time in a temporary folder
// (sparse where the content past the first part doesn't matter) and removed afterwards.
#include "external/libiconvwrapper.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray latinText(qint64 size)
{
    const QByteArray line("Le caf\xE9 est tr\xE8s bon, o\xF9 est la cr\xE8me br\xFBl\xE9"
                          "e? Voil\xE0 d\xE9j\xE0 l'\xE9t\xE9.\r\n");
    QByteArray out;
    out.reserve(size);
    while (out.size() + line.size() <= size)
        out += line;
    out += QByteArray(size - out.size(), 'a');
    return out;
}

// A file of `size` bytes whose first `head` bytes are text (Windows-1252 when latin, else UTF-8) and the rest a hole.
QString sparseTextFile(const QString& name, qint64 size, qint64 head, bool latin)
{
    const QString path = workDir().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray text = latinText(head);
    f.write(latin ? text : QString::fromLatin1(text).toUtf8().left(head));
    f.resize(size);
    return path;
}

// Arguments: file size, and 1 for Windows-1252 text (left to the statistical detector) or 0 for UTF-8 text.
void BM_DetectCharset(benchmark::State& state)
{
    const qint64 size = state.range(0);
    const bool latin = state.range(1) != 0;
    const QString path = sparseTextFile(QStringLiteral("detect-%1-%2.txt").arg(size).arg(latin), size, 1 << 20, latin);
    QByteArray name;
    for (auto _ : state) {
        name = text_decoder::detectCharset(path);
        benchmark::DoNotOptimize(name);
    }
    state.SetLabel(name.toStdString());
    QFile::remove(path);
}
BENCHMARK(BM_DetectCharset)
    ->Args({1 << 20, 0})
    ->Args({kGiB, 0})
    ->Args({1 << 20, 1})
    ->Args({kGiB, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_MapWholeFile(benchmark::State& state)
{
    const qint64 size = state.range(0);
    const QString path = workDir().filePath(QStringLiteral("map-%1.bin").arg(size));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.resize(size); // sparse: mapping must not read it
    }
    for (auto _ : state) {
        MapReadFile file;
        if (!file.open(path) || !file.map(0, 0) || file.mappedSize() != size) {
            state.SkipWithError("map failed");
            break;
        }
        benchmark::DoNotOptimize(file.data());
    }
    QFile::remove(path);
}
BENCHMARK(BM_MapWholeFile)->Arg(2 * kGiB)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ConvertSingleByteFile(benchmark::State& state)
{
    const qint64 size = state.range(0);
    const QString path = workDir().filePath(QStringLiteral("convert.txt"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(latinText(size));
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray out;
    for (auto _ : state) {
        if (!IconvConverter::convert(QStringLiteral("WINDOWS-1252"), &file, out)) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    file.close();
    QFile::remove(path);
}
BENCHMARK(BM_ConvertSingleByteFile)
    ->Arg(256 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
