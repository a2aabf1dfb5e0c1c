// Settings store hot paths: getIni on a loaded store (target: median under 10 us) and the defaults pass at start
// (target: under 50 ms), on a fresh installation and on one that already holds every key.
#include "platform/registry.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

std::unique_ptr<SettingsHelper> openIn(const QString& folder)
{
    auto s = std::make_unique<SettingsHelper>(false, 0);
    s->loadStoresFrom(folder + QStringLiteral("/user.ini"),
                      {MainStoreChoice::Kind::Ini, folder + QStringLiteral("/config.ini")});
    return s;
}

SettingsHelper* loaded()
{
    static std::unique_ptr<SettingsHelper> s = openIn(scratch()->filePath(QStringLiteral("loaded")));
    return s.get();
}

void BM_GetIniMainStoreKey(benchmark::State& state)
{
    SettingsHelper* s = loaded();
    const QString key = QStringLiteral("Keyboard/reload");
    for (auto _ : state)
        benchmark::DoNotOptimize(s->getIni(key));
}
BENCHMARK(BM_GetIniMainStoreKey)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_GetIniUserStoreKey(benchmark::State& state)
{
    SettingsHelper* s = loaded();
    for (auto _ : state)
        benchmark::DoNotOptimize(s->getIni(QStringLiteral("temp_file_expire_days")));
}
BENCHMARK(BM_GetIniUserStoreKey)->Repetitions(9)->ReportAggregatesOnly(true);

// First start: both files missing, every default written.
void BM_DefaultsPassFresh(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = scratch()->filePath(QStringLiteral("fresh%1").arg(n++));
        state.ResumeTiming();
        auto s = openIn(folder);
        state.PauseTiming();
        s.reset(); // writes the files; not part of the pass
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DefaultsPassFresh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Later starts: every key present, nothing to write; includes parsing both files.
void BM_DefaultsPassExisting(benchmark::State& state)
{
    const QString folder = scratch()->filePath(QStringLiteral("existing"));
    openIn(folder).reset();
    for (auto _ : state) {
        auto s = openIn(folder);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DefaultsPassExisting)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// First start of an older installation whose main store is the registry: one legacy value, every default written
// into the emulated hive (one rewrite of the hive for the whole pass).
void BM_DefaultsPassRegistry(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = scratch()->filePath(QStringLiteral("registry%1").arg(n));
        const QString key = QStringLiteral("Software\\Tovak\\GlimBench");
        glim::platform::RegistryKey::deleteTree(glim::platform::RegistryRoot::HKCU, key);
        glim::platform::RegistryKey::create(glim::platform::RegistryRoot::HKCU, key)
            .setValue(QStringLiteral("Others/theme_name"), glim::platform::RegistryValue::dword(1));
        state.ResumeTiming();
        auto s = std::make_unique<SettingsHelper>(false, 0);
        s->loadStoresFrom(folder + QStringLiteral("/user.ini"), {MainStoreChoice::Kind::Registry, key});
        s.reset(); // the pass writes through its sync, so this is part of it
    }
}
BENCHMARK(BM_DefaultsPassRegistry)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Keep the benchmark away from the user's own emulated registry.
    QTemporaryDir emu;
    qputenv("GLIM_EMU_ROOT", emu.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
