// glimhelper's property commands against the system's tools, in the same run: MD5+SHA1 of a 1 GiB file (command 2)
// against md5sum + sha1sum, and the statistics of a 100,000-entry tree (command 3) against du. Each run starts the
// real helper; its reply goes nowhere ("0" as the reply window), so the figures are the helper's own work.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Made on first use and removed at exit by the static's destructor, with the big file and the tree
// in it.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString bigFile()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = scratch().filePath("1gib.bin");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // 1 MiB of random data, 1,048,576 / 4 = 262,144 words; the fixed seed repeats the same bytes
    // from run to run.
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(42);
    rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (int i = 0; i < 1024; ++i) {
        // One byte is set per round and stays set, so the file is not one block repeated: round
        // 300 writes 44 (300 - 256) at offset 300.
        block[i] = char(i);
        f.write(block);
    }
    return path;
}

QString bigTree()
{
    static QString root;
    if (!root.isEmpty())
        return root;
    root = scratch().filePath("tree");
    // 100 folders of 10 folders of 99 files: 1,100 folders and 99,000 files, 100,100 entries.
    for (int a = 0; a < 100; ++a) {
        for (int b = 0; b < 10; ++b) {
            const QString dir = QStringLiteral("%1/%2/%3").arg(root).arg(a).arg(b);
            QDir().mkpath(dir);
            for (int c = 0; c < 99; ++c) {
                QFile f(dir + QLatin1Char('/') + QString::number(c));
                // File c holds c bytes, 0 to 98, so a folder adds up to 4,851 bytes and the tree
                // to 4,851,000.
                if (f.open(QIODevice::WriteOnly))
                    f.write(QByteArray(c, 'x'));
            }
        }
    }
    return root;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    // False when the program cannot be started or crashes; -1 lifts the default limit of 30 s.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
}

QString helper()
{
    return QStringLiteral(GLIM_BIN_DIR "/glimhelper");
}

void BM_HelperDigests1GiB(benchmark::State& state)
{
    // Fetched before the loop, so making the file is not timed.
    const QString path = bigFile();
    for (auto _ : state) {
        if (!run(helper(), {"0", "2", path, "0"}))
            state.SkipWithError("glimhelper failed");
    }
    state.SetBytesProcessed(state.iterations() * (qint64(1) << 30));
}

void BM_Md5sumPlusSha1sum1GiB(benchmark::State& state)
{
    const QString path = bigFile();
    for (auto _ : state) {
        // The tools run one after the other, so the time is their sum.
        if (!run(QStringLiteral("md5sum"), {path}) || !run(QStringLiteral("sha1sum"), {path}))
            state.SkipWithError("md5sum or sha1sum failed");
    }
    // Counts 1 GiB per round although two tools read the file, so the rate compares directly with
    // the helper's.
    state.SetBytesProcessed(state.iterations() * (qint64(1) << 30));
}

void BM_HelperFolderStats100k(benchmark::State& state)
{
    const QString root = bigTree();
    for (auto _ : state) {
        if (!run(helper(), {"0", "3", root, "0"}))
            state.SkipWithError("glimhelper failed");
    }
}

void BM_Du100k(benchmark::State& state)
{
    const QString root = bigTree();
    for (auto _ : state) {
        // --apparent-size adds up file lengths instead of disk blocks, which would round small
        // files up.
        if (!run(QStringLiteral("du"), {"-s", "--apparent-size", root}))
            state.SkipWithError("du failed");
    }
}

} // namespace

// The work happens in child processes, so this process's CPU time says little and wall time is
// used.
BENCHMARK(BM_HelperDigests1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Md5sumPlusSha1sum1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HelperFolderStats100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Du100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
