// The syntax repository: one build with the built-in definitions only and one with 200 user definitions (pre-scan,
// loading and conflict analysis), and the header read of an 8 MiB definition file next to reading that file whole,
// which shows that the pre-scan's cost does not grow with the file.
//
// The inputs are written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder.

#include "viewers/text/highlighting/customsyntaxdefinitions.h"
#include "viewers/text/highlighting/highlightingrepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_emptyRoot;
QString g_userRoot;
QString g_bigFile;

QByteArray definition(int i)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE language>\n<language name=\"Bench %1\" version=\"1\" "
                          "kateversion=\"5.0\" section=\"Other\" extensions=\"*.bench%1;*.shared\" priority=\"%2\">\n"
                          "<highlighting><contexts><context name=\"Normal\" attribute=\"Normal Text\" "
                          "lineEndContext=\"#stay\"/></contexts><itemDatas><itemData name=\"Normal Text\" "
                          "defStyleNum=\"dsNormal\"/></itemDatas></highlighting>\n</language>\n")
        .arg(i)
        .arg(i % 3)
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool prepare()
{
    g_emptyRoot = g_dir->filePath(QStringLiteral("empty"));
    g_userRoot = g_dir->filePath(QStringLiteral("user"));
    if (!QDir().mkpath(g_emptyRoot) || !QDir().mkpath(g_userRoot + QStringLiteral("/syntax")))
        return false;
    for (int i = 0; i < 200; ++i) {
        if (!writeFile(g_userRoot + QStringLiteral("/syntax/bench%1.xml").arg(i), definition(i)))
            return false;
    }
    QByteArray big = definition(0);
    big.replace("</language>", "<!-- " + QByteArray(8 << 20, 'x') + " --></language>");
    g_bigFile = g_dir->filePath(QStringLiteral("big.xml"));
    return writeFile(g_bigFile, big);
}

void buildRepository(benchmark::State& state, const QString& userRoot)
{
    auto holder = glim_text::highlighting::makeRepositoryHolder(userRoot);
    qsizetype definitions = 0;
    for (auto _ : state) {
        holder->retireRepository();
        definitions = holder->ensureRepository()->definitions().size();
    }
    state.counters["definitions"] = double(definitions);
}

void BM_BuildBuiltinsOnly(benchmark::State& state)
{
    buildRepository(state, g_emptyRoot);
}

void BM_Build200UserDefinitions(benchmark::State& state)
{
    buildRepository(state, g_userRoot);
}

void BM_HeaderOf8MiBFile(benchmark::State& state)
{
    glim_text::highlighting::SyntaxDefinitionHeader header;
    for (auto _ : state) {
        if (!glim_text::highlighting::readSyntaxDefinitionHeader(g_bigFile, &header, nullptr))
            state.SkipWithError("header not read");
    }
}

// Reference: reading the same file whole.
void BM_ReadWhole8MiBFile(benchmark::State& state)
{
    for (auto _ : state) {
        QFile f(g_bigFile);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(f.readAll().size());
    }
}

} // namespace

BENCHMARK(BM_BuildBuiltinsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build200UserDefinitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderOf8MiBFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWhole8MiBFile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The build reports every conflict of the 200 definitions; the log is not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-syntax-XXXXXX"));
    if (!g_dir->isValid() || !prepare()) {
        std::fprintf(stderr, "cannot write the inputs under %s\n", qPrintable(base));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
