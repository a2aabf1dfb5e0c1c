// The plug-in runtime's costs: a trivial plug-in run through ProcessRunner (target: 30 ms; compared with a bare
// QProcess running /bin/true with `--loop runner|qprocess N`, one process per mode, timed from outside), a 20-process
// plug-in tree killed until the last one is gone (100 ms), closing a process preview while its plug-in's tree runs
// (the UI thread blocked at most 50 ms), the control records matching a path among 500 (2 ms) and a 4 MiB property
// document parsed (60 ms). Runs offscreen unless a display is given.
#include "framework/viewercontext.h"
#include "platform/core/processes.h"
#include "plugins/controlcapabilityhandler.h"
#include "plugins/extensionregistry.h"
#include "plugins/processrunner.h"
#include "plugins/propertyresultformat.h"
#include "viewers/plugin/processpreviewviewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Temporary directory shared by the benchmarks below for pid files and input files. It lives until
// the process exits, so files of earlier rounds remain and each round needs its own file name.
QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

// One run through the runner, served by the event loop until it reports.
void runnerRun(ProcessRunner& runner, const QString& program, const QStringList& args = {})
{
    ProcessRunRequest r;
    r.id = QUuid::createUuid();
    r.program = program;
    r.arguments = args;
    QEventLoop loop;
    // Connected before the start so the signal cannot be missed. The loop is the receiver, so the
    // connection ends with it and a runner reused for many runs does not collect old ones.
    QObject::connect(&runner, &ProcessRunner::finished, &loop, &QEventLoop::quit);
    // The loop is entered only after an accepted start, since nothing but the finished signal ends
    // it.
    if (runner.start(r))
        loop.exec();
}

// The baseline: a new QProcess each time, waited for by blocking up to 10 seconds, with no event
// loop of our own.
void qprocessRun()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    p.waitForFinished(10000);
}

void BM_RunnerTrivialRun(benchmark::State& state)
{
    // One runner serves all iterations, so its construction is not part of the time.
    ProcessRunner runner;
    for (auto _ : state)
        runnerRun(runner, QStringLiteral("/bin/true"));
}
BENCHMARK(BM_RunnerTrivialRun)->Unit(benchmark::kMillisecond);

void BM_QProcessTrue(benchmark::State& state)
{
    for (auto _ : state)
        qprocessRun();
}
BENCHMARK(BM_QProcessTrue)->Unit(benchmark::kMillisecond);

// Reads one pid per line. A file that does not exist yet gives an empty list, which lets callers
// poll while the plug-in starts. Blank lines are skipped, so "12\n34\n" gives 12 and 34 and no 0
// for the end.
QList<qint64> readPids(const QString& file)
{
    QList<qint64> pids;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty())
                pids << l.trimmed().toLongLong();
    return pids;
}

// From the cancel until no process of the tree is left (the plug-in and 19 descendants).
void BM_KillTree20(benchmark::State& state)
{
    const QString fake = QStringLiteral(GLIM_TESTS_DIR "/glimfake_plugin");
    ProcessRunner runner;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new name per round (tree0.pids, tree1.pids): an old file would already hold 19 pids
        // and end the wait below at once.
        const QString pidFile = scratch()->filePath(QStringLiteral("tree%1.pids").arg(round++));
        ProcessRunRequest r;
        r.id = QUuid::createUuid();
        r.program = fake;
        r.arguments = {QStringLiteral("--tree"), QStringLiteral("19"), pidFile, QStringLiteral("--sleep"),
                       QStringLiteral("60000")};
        runner.start(r);
        QList<qint64> pids;
        QElapsedTimer wait;
        wait.start();
        // Waits up to 10 seconds for all descendants to be listed, serving events meanwhile so the
        // runner can work on this thread.
        while ((pids = readPids(pidFile)).size() < 19 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The file lists the 19 descendants; the plug-in's own pid makes 20. It is taken while the
        // run is still current, before the cancel.
        pids << runner.currentPid();
        state.ResumeTiming();
        runner.cancel(r.id);
        // Each pass assumes the tree is gone until a living pid is found; the first one found
        // spares the remaining checks. Events are served between passes because the runner shares
        // this thread. The polling is part of the measured time.
        for (bool alive = true; alive;) {
            alive = false;
            for (qint64 pid : std::as_const(pids))
                alive = alive || glim::platform::isOwnProcess(pid_t(pid));
            if (alive)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
}
// A fixed count, because the library would otherwise choose one from the timed part alone and
// repeat the much longer untimed set-up far more often.
BENCHMARK(BM_KillTree20)->Unit(benchmark::kMillisecond)->Iterations(20);

// The close of a process preview (the viewer's destruction on the UI thread) while its plug-in and four descendants
// run; the tree's end afterwards is not timed.
void BM_CloseProcessPreview(benchmark::State& state)
{
    ExtensionRecord record;
    record.id = QStringLiteral("bench.preview");
    record.backend = ExtensionBackend::Process;
    record.executionContract = ExecutionContract::CanonicalV1;
    record.capabilities = {ExtensionCapability::Preview};
    record.extensions = {QStringLiteral("src")};
    const QString source = scratch()->filePath(QStringLiteral("input.src"));
    // The temporary QFile creates an empty file and closes it at the end of the statement; only
    // its existence is needed here.
    QFile(source).open(QIODevice::WriteOnly);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString pidFile = scratch()->filePath(QStringLiteral("preview%1.pids").arg(round++));
        ExtensionInvocation inv;
        inv.command = QStringLiteral(GLIM_TESTS_DIR "/glimfake_plugin");
        inv.arguments = {QStringLiteral("--tree"), QStringLiteral("4"), pidFile, QStringLiteral("--sleep"),
                         QStringLiteral("60000")};
        // The pid file is one of the arguments, so the invocation is renewed each round, before
        // the viewer is built from the record.
        record.invocations.insert(ExtensionCapability::Preview, inv);
        QWidget host;
        auto* viewer = new ProcessPreviewViewer(record, &host);
        ViewerContext* context = ViewerContext::create();
        // Path and suffix are filled in before the viewer gets the context; the suffix is the one
        // the record lists.
        context->setPath(source);
        context->setSuffix(QStringLiteral("src"));
        attachViewerContext(viewer, nullptr, context);
        QList<qint64> pids;
        QElapsedTimer wait;
        wait.start();
        while ((pids = readPids(pidFile)).size() < 4 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Read now, because the viewer that knows this pid is deleted next.
        pids << viewer->pluginPid();
        state.ResumeTiming();
        // The measured step. Deleting the child also takes it out of `host`, so the host's
        // destructor does not delete it again.
        delete viewer;
        state.PauseTiming();
        // The clock still runs from the wait for the pids, so the 20 seconds cover both waits: if
        // the tree took 3 to appear, 17 are left for it to end.
        for (bool alive = true; alive && wait.elapsed() < 20000;) {
            alive = false;
            for (qint64 pid : std::as_const(pids))
                alive = alive || glim::platform::isOwnProcess(pid_t(pid));
            if (alive)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Deleted after the viewer it was attached to, with the timer stopped.
        delete context;
        // The library stops the timer itself after the last iteration and expects to find it
        // running.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseProcessPreview)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MatchingRecords500(benchmark::State& state)
{
    QList<ExtensionRecord> records;
    static const QStringList kTokens{QStringLiteral("md"),           QStringLiteral("rs"),
                                     QStringLiteral("${type_text}"), QStringLiteral("${type_image}"),
                                     QStringLiteral("zip"),          QStringLiteral("*")};
    for (int i = 0; i < 500; ++i) {
        ExtensionRecord r;
        r.id = QStringLiteral("control.%1").arg(i);
        r.capabilities = {ExtensionCapability::Control};
        r.executionContract = ExecutionContract::UserControlV1;
        // Each record has an extension of its own and one of six tokens in turn: records 0, 6, 12
        // and so on list "md", which makes 84 of the 500.
        r.extensions = {QStringLiteral("ext%1").arg(i), kTokens.at(i % kTokens.size())};
        ExtensionInvocation inv;
        inv.command = QStringLiteral("/bin/true");
        // Ordering falls from 500 to 1 as the index rises, so the records are stored in the
        // reverse of their ordering.
        inv.ordering = 500 - i;
        r.invocations.insert(ExtensionCapability::Control, inv);
        records << r;
    }
    ExtensionRegistry registry;
    registry.setRecords(records);
    ControlCapabilityHandler handler(&registry);
    const QString path = scratch()->filePath(QStringLiteral("notes.md"));
    QFile(path).open(QIODevice::WriteOnly);
    for (auto _ : state)
        benchmark::DoNotOptimize(handler.matchingRecords(path));
}
BENCHMARK(BM_MatchingRecords500)->Unit(benchmark::kMillisecond);

void BM_PropertyDocument4MiB(benchmark::State& state)
{
    QByteArray json = "{\"result_schema\":1,\"data\":{";
    int i = 0;
    // The size is tested before each append, so the document ends slightly above 4 MiB.
    while (json.size() < 4 * 1024 * 1024) {
        // Row 7 becomes ,"row7":"vvv..." with 60 letters; only row 0 goes without the comma.
        json += (i ? "," : "") + QByteArray("\"row") + QByteArray::number(i) + "\":\"" + QByteArray(60, 'v') + "\"";
        // Rows 0, 100, 200 and so on are followed by a nested group, so the parser also meets
        // objects and arrays. Its comma is unconditional because a row always precedes it.
        if (i % 100 == 0)
            json += ",\"grp" + QByteArray::number(i) + "\":{\"value\":[{\"a\":1},{\"b\":[1,2,\"x\"]}]}";
        ++i;
    }
    json += "}}";
    const QString dir = scratch()->path();
    for (auto _ : state) {
        // A new result per iteration, so rows do not pile up from one parse to the next.
        PropertyScriptResult r;
        parsePropertyDocument(json, dir, 1, r);
        benchmark::DoNotOptimize(r.rows.size());
    }
    state.counters["bytes"] = double(json.size());
}
BENCHMARK(BM_PropertyDocument4MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, whose constructor picks the platform plug-in. A
    // QT_QPA_PLATFORM set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A full QApplication, since the preview benchmark creates widgets.
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("glim.*.debug=false"));
    // `--loop runner|qprocess N`: N trivial runs one way, for a comparison timed from outside.
    if (argc == 4 && std::strcmp(argv[1], "--loop") == 0) {
        const int n = std::atoi(argv[3]);
        // Built in both modes, so the two processes differ only in the runs themselves. A count
        // that is no number becomes 0 and does none.
        ProcessRunner runner;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(argv[2], "runner") == 0)
                runnerRun(runner, QStringLiteral("/bin/true"));
            else
                qprocessRun();
        }
        // Leaves before the benchmark library sees the arguments, so none of its work is in the
        // outside timing.
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
