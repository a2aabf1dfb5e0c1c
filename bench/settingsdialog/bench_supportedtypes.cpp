// The "Open with" entry's supported types: every enabled viewer's suffix list (pictures, media, PDF, archives, the
// text viewer's syntax definitions, Markdown and HTML) merged, cleaned and sorted. Target: at most 20 ms. The first
// call of a process also builds the syntax definitions the text and web lists come from; it is measured on its own.
#include "settings/settingshelper.h"
#include "settingsdialog/general/shellregistration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

double g_firstMs = -1;
qsizetype g_firstCount = 0;

void BM_SupportedTypesFirstCall(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(g_firstMs / 1000.0);
        state.counters["types"] = double(g_firstCount);
    }
}
BENCHMARK(BM_SupportedTypesFirstCall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_SupportedTypes(benchmark::State& state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QStringList types = glim_settings::shell_registration::buildSupportedTypes();
        count = types.size();
        benchmark::DoNotOptimize(types.constData());
    }
    state.counters["types"] = double(count);
}
BENCHMARK(BM_SupportedTypes)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.path().toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    SettingsHelper::init(false, 0);
    QElapsedTimer first;
    first.start();
    g_firstCount = glim_settings::shell_registration::buildSupportedTypes().size();
    g_firstMs = double(first.nsecsElapsed()) / 1e6;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
