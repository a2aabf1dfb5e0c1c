// The folder and archive model on large inputs made at run time:
// - parse and sort the technical listing of a 100,000-entry archive, against "7zz l -slt" alone (target 0.4 s);
// - read a flat folder of 100,000 files, against "ls -f" (target 1.5 s);
// - git status of a 50,000-file work tree (target 1 s).
// GLIM_BENCH_DIR chooses where the inputs go (default: the temporary folder).
#include "benchenv.h"
#include "platform/core/processes.h"
#include "viewers/dirs/archive/archivedataparser.h"
#include "viewers/dirs/folder/folderdatareader.h"
#include "viewers/dirs/gitstatus.h"

#include <benchmark/benchmark.h>
#include <git2.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
constexpr int kFlatFiles = 100000;
constexpr int kRepoDirs = 500;
constexpr int kRepoFilesPerDir = 100;

// Held by pointer because main knows the base folder only at run time. The folder and all the
// inputs in it go when this is destroyed at exit, also after main's early returns.
std::unique_ptr<QTemporaryDir> g_dir;
QString g_flat;
QString g_archive;
QString g_repo;
// What the last timed 7-Zip run printed. main fills it before the benchmarks start, and the parser
// benchmark reads it in every pass.
QByteArray g_listing;
double g_sevenZipSeconds = 0;
double g_lsSeconds = 0;

QString sevenZip()
{
    return QStringLiteral(GLIM_BIN_DIR "/plugins/7z");
}

// Times a program from its start until its whole output has been read, three times over, and
// returns the middle figure in seconds: 0.41, 0.38 and 0.52 give 0.41. One slow run, such as the
// first with cold file caches, therefore doesn't set the reference. `output` may be null;
// otherwise it ends up with the third run's output.
double medianOf3(const QString& program, const QStringList& args, QByteArray* output)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        // In the environment Glim gives its own 7-Zip.
        p.setProcessEnvironment(glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()));
        // With no input to read, the program can't stop to wait for an answer, which matters
        // because the wait below has no time limit.
        p.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        p.waitForFinished(-1);
        const QByteArray out = p.readAllStandardOutput();
        runs.push_back(double(t.nsecsElapsed()) / 1e9);
        if (output)
            *output = out;
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

bool makeFlatFolder()
{
    g_flat = g_dir->filePath(QStringLiteral("flat"));
    if (!QDir().mkpath(g_flat))
        return false;
    static const char* const suffixes[] = {".txt", ".jpg", ".cpp", ".md", "", ".tar.gz", ".png", ".json"};
    for (int i = 0; i < kFlatFiles; ++i) {
        // The running number keeps the names unique while the suffixes repeat: file000000.txt,
        // file000001.jpg, and file000004 with no suffix at all.
        QFile f(g_flat +
                QStringLiteral("/file%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(suffixes[i % 8])));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        if (i % 3 == 0)
            f.write("some bytes");
    }
    return true;
}

bool makeRepo()
{
    g_repo = g_dir->filePath(QStringLiteral("repo"));
    git_libgit2_init();
    git_repository* repo = nullptr;
    if (git_repository_init(&repo, g_repo.toUtf8().constData(), 0) != 0)
        return false;
    for (int d = 0; d < kRepoDirs; ++d) {
        const QString dir = g_repo + QStringLiteral("/dir%1").arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int f = 0; f < kRepoFilesPerDir; ++f) {
            QFile file(dir + QStringLiteral("/f%1.c").arg(f));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            // The contents differ from file to file as long as a folder has at most 1,000 of them:
            // folder 2, file 5 holds 2005. Git thus stores a separate blob for each one.
            file.write(QByteArray::number(d * 1000 + f));
        }
    }
    git_index* index = nullptr;
    git_oid treeId, commitId;
    git_tree* tree = nullptr;
    git_signature* sig = nullptr;
    // Each step needs the result of the one before, and && stops at the first that fails. The
    // pointers not yet set are then still null, which the free calls below accept. The index is
    // written and committed from the same state, so the only differences git finds later are the
    // changes made below.
    bool ok = git_repository_index(&index, repo) == 0 && git_index_add_all(index, nullptr, 0, nullptr, nullptr) == 0 &&
              git_index_write(index) == 0 && git_index_write_tree(&treeId, index) == 0 &&
              git_tree_lookup(&tree, repo, &treeId) == 0 && git_signature_new(&sig, "b", "b@example.org", 1, 0) == 0 &&
              git_commit_create_v(&commitId, repo, "HEAD", sig, sig, nullptr, "bench", tree, 0) == 0;
    git_signature_free(sig);
    git_tree_free(tree);
    git_index_free(index);
    git_repository_free(repo);
    // A few changes and new files, as a work tree in use has.
    for (int d = 0; d < kRepoDirs; d += 10) {
        // Opening for writing only truncates the file, so its number is replaced whole. Every
        // tenth folder gets one changed and one untracked file: 100 files in 50 folders.
        QFile changed(g_repo + QStringLiteral("/dir%1/f0.c").arg(d, 3, 10, QLatin1Char('0')));
        ok = ok && changed.open(QIODevice::WriteOnly) && changed.write("changed") > 0;
        QFile added(g_repo + QStringLiteral("/dir%1/new.c").arg(d, 3, 10, QLatin1Char('0')));
        ok = ok && added.open(QIODevice::WriteOnly);
    }
    return ok;
}

// Wall time per pass since the timer started, to be called after the loop, when the iteration
// count is final. The lower bound of 1 avoids a division by zero when no pass ran.
double meanSeconds(const QElapsedTimer& timer, const benchmark::State& state)
{
    return double(timer.nsecsElapsed()) / 1e9 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_ArchiveListingParseSort_100k(benchmark::State& state)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        ArchiveDataParser parser;
        parser.listing = g_listing;
        NodeFolderPtr root(new ArchiveFolderNode);
        root->path = QStringLiteral("\\");
        parser.parseData(root.data());
        sortNodes(root.data(), TreeModelCol::Modified);
        benchmark::DoNotOptimize(root->children.size());
    }
    // A ratio below 1 means that parsing and sorting took less time than 7-Zip needed to print the
    // listing.
    state.counters["ratio_vs_7zz_l_slt"] = meanSeconds(timer, state) / g_sevenZipSeconds;
}

void BM_FolderRead_100kFlat(benchmark::State& state)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        auto* reader = new FolderDataReader(g_flat, TreeModelCol::Name);
        reader->setShowGitStatus(false);
        qsizetype entries = 0;
        // The connection has no receiver object, so the lambda runs directly in the thread that
        // emits the signal. `entries` tells the outcomes apart: -1 for a null root, and still 0 if
        // the signal never came. Both fail the check below.
        QObject::connect(reader, &FolderDataReader::sigDone,
                         [&entries](const QString&, const QString&, const NodeFolderPtr& root) {
                             entries = root ? root->children.size() : -1;
                         });
        reader->run();
        // No event loop runs between the passes, so objects handed to deleteLater would pile up
        // with the trees they hold. Sending the deferred deletes here frees them within the pass
        // that made them, and that time is measured too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (entries != kFlatFiles)
            state.SkipWithError("the folder was not read whole");
    }
    state.counters["ratio_vs_ls_f"] = meanSeconds(timer, state) / g_lsSeconds;
}

void BM_GitStatus_50kRepo(benchmark::State& state)
{
    QFile index(g_repo + QStringLiteral("/.git/index"));
    qint64 bump = 10;
    for (auto _ : state) {
        state.PauseTiming();
        // A new index time: every pass walks instead of answering from the cache.
        if (index.open(QIODevice::ReadWrite)) {
            index.setFileTime(QDateTime::currentDateTime().addSecs(bump++), QFileDevice::FileModificationTime);
            index.close();
        }
        state.ResumeTiming();
        const QHash<QString, GitStatus> marks = collectGitStatus(g_repo);
        // 50 marks are expected for the 100 files touched by makeRepo, so the count follows the
        // folders dir000, dir010 and so on up to dir490, not the files in them.
        if (marks.size() != kRepoDirs / 10)
            state.SkipWithError("unexpected marks");
    }
}

} // namespace

BENCHMARK(BM_ArchiveListingParseSort_100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FolderRead_100kFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GitStatus_50kRepo)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // A platform set by the caller is kept, unlike in the benchmarks that always run offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    registerNodeMetaTypes();

    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-dirs-XXXXXX"));
    // The order counts: both makers build their paths from g_dir, so its validity is checked
    // first.
    if (!g_dir->isValid() || !makeFlatFolder() || !makeRepo()) {
        std::fprintf(stderr, "cannot make the inputs under %s\n", qPrintable(base));
        return 1;
    }
    g_archive = g_dir->filePath(QStringLiteral("flat.zip"));
    QProcess pack;
    // The folder is named relative to this one, so the archive's entries start with "flat" and not
    // with the temporary folder's path.
    pack.setWorkingDirectory(g_dir->path());
    pack.setStandardInputFile(QProcess::nullDevice());
    pack.start(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), QStringLiteral("-tzip"),
                            QStringLiteral("--"), g_archive, QStringLiteral("flat")});
    if (!pack.waitForFinished(-1) || pack.exitCode() != 0) {
        std::fprintf(stderr, "7-Zip could not make the archive\n");
        return 1;
    }
    // Both references must be taken before the benchmarks run, since their seconds are the
    // divisors of the ratios and this call also fills the listing to parse.
    g_sevenZipSeconds = medianOf3(
        sevenZip(),
        {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), QStringLiteral("--"), g_archive},
        &g_listing);
    g_lsSeconds = medianOf3(QStringLiteral("ls"), {QStringLiteral("-f"), g_flat}, nullptr);
    std::printf("reference: 7zz l -slt %.3f s (%lld bytes of listing), ls -f %.3f s\n", g_sevenZipSeconds,
                static_cast<long long>(g_listing.size()), g_lsSeconds);

    // The arguments are read only now, so a run filtered down to one benchmark still makes all the
    // inputs first.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
