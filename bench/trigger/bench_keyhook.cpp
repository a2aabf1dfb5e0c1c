// Key event handling on the hook thread: what the hook procedure costs per event (target: under 50 us), for a key it
// ignores, for Space going up (a snapshot queued to the UI thread) and for Delete going down (a delivery queued),
// and the key source's read-and-dispatch path around it.
#include "explorers/keyboardhookcontroller.h"
#include "tests/support/queuedkeysource.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace glim::platform;

namespace {

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_trigger";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return a;
}

KeyboardHookController* controller()
{
    app();
    static KeyboardHookController* c =
        new KeyboardHookController(nullptr, [] { return std::make_unique<QueuedKeySource>(); });
    return c;
}

void runEvent(benchmark::State& state, KeyEvent e)
{
    controller();
    QueuedKeySource source;
    quint32 code = 0;
    source.install(&code, nullptr);
    qint64 n = 0;
    for (auto _ : state) {
        KeyboardHookController::lowLevelKeyboardProc(e, source);
        // Drain what was queued to the UI thread now and then, outside the measured work's hot path.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        }
    }
    QCoreApplication::sendPostedEvents();
}

void BM_IgnoredKey(benchmark::State& state)
{
    runEvent(state, KeyEvent{'A', true, false, false});
}
BENCHMARK(BM_IgnoredKey);

void BM_SpaceUp(benchmark::State& state)
{
    runEvent(state, KeyEvent{VK_SPACE, false, false, false});
}
BENCHMARK(BM_SpaceUp);

void BM_DeleteDown(benchmark::State& state)
{
    runEvent(state, KeyEvent{VK_DELETE, true, false, false});
}
BENCHMARK(BM_DeleteDown);

// Push and read back through the source, as the hook thread's loop does.
void BM_SourceRoundTrip(benchmark::State& state)
{
    controller();
    QueuedKeySource source;
    quint32 code = 0;
    source.install(&code, nullptr);
    qint64 n = 0;
    for (auto _ : state) {
        source.push(KeyEvent{'B', true, false, false});
        source.processPending(
            [&source](const KeyEvent& e) { KeyboardHookController::lowLevelKeyboardProc(e, source); });
        if (++n % 4096 == 0) {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SourceRoundTrip);

} // namespace

BENCHMARK_MAIN();
