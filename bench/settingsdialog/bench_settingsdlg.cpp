// The settings dialog from the request to the first frame on screen: frame and dialog built, set up (General shown,
// System built hidden), shown and painted. Target: under 300 ms. Runs offscreen by default; set QT_QPA_PLATFORM=xcb
// under an X server to measure there.
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlg.h"
#include "uikit/widgets/basedlg.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

void BM_SettingsDialogShown(benchmark::State& state)
{
    for (auto _ : state) {
        auto* frame = new BaseDlg(QStringLiteral("Settings"), nullptr);
        auto* dlg = new SettingsDlg(nullptr);
        frame->setContentWidget(dlg);
        dlg->setProperty("BaseDlg", QVariant::fromValue(frame));
        dlg->retranslateNav();
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame)) {
            state.SkipWithError("the dialog never became exposed");
            break;
        }
        frame->repaint();
        state.PauseTiming();
        delete frame;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsDialogShown)->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the dialog reads live in a scratch home, never the user's.
    QTemporaryDir home;
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.path().toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    SettingsHelper::init(false, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
