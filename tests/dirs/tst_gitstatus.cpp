// Git marks on repositories the test makes with libgit2: M, A, ?, R and D, sub-folders, the cache and its
// invalidation, and the flag, letter and colour tables.
#include "dirstestutil.h"
#include "platform/core/locations.h"
#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "viewers/dirs/folder/folderdatareader.h"
#include "viewers/dirs/gitstatus.h"

#include <QSignalSpy>
#include <QThread>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <git2.h>

using namespace dirstest;
using Marks = QHash<QString, GitStatus>;

namespace {
// Owns one libgit2 repository for a test and frees it at the end. init has to succeed before stage
// or commit, which use the handle; all three return false on failure so that tests can check them.
struct Repo {
    git_repository* repo = nullptr;
    ~Repo() { git_repository_free(repo); }

    // libgit2 must be initialised before any other call to it. A bare repository has no working
    // folder.
    bool init(const QString& path, bool bare = false)
    {
        ensureLibgit2Init();
        return git_repository_init(&repo, path.toUtf8().constData(), bare ? 1 : 0) == 0;
    }
    // Adds the files' present content, drops the removed paths and writes the index to disk. After
    // a failure the remaining steps are skipped, but the index is still freed.
    bool stage(const QStringList& add, const QStringList& remove = {})
    {
        git_index* index = nullptr;
        if (git_repository_index(&index, repo) != 0)
            return false;
        bool ok = true;
        for (const QString& p : add)
            ok = ok && git_index_add_bypath(index, p.toUtf8().constData()) == 0;
        for (const QString& p : remove)
            ok = ok && git_index_remove_bypath(index, p.toUtf8().constData()) == 0;
        // Without the write the changes would stay in memory, and collectGitStatus, which gets
        // only a path, would not see them.
        ok = ok && git_index_write(index) == 0;
        git_index_free(index);
        return ok;
    }
    // Commits the listed files with no parent, so it serves as the first commit of a repository:
    // libgit2 refuses to move HEAD when its present commit is not the new one's first parent.
    bool commit(const QStringList& files)
    {
        git_index* index = nullptr;
        git_oid treeId, commitId;
        // The pointers start as null because the frees below run even when an earlier step failed,
        // and libgit2's free functions accept null.
        git_tree* tree = nullptr;
        git_signature* sig = nullptr;
        bool ok = git_repository_index(&index, repo) == 0;
        for (const QString& p : files)
            ok = ok && git_index_add_bypath(index, p.toUtf8().constData()) == 0;
        // The order is fixed: the tree is made from the index, and the commit needs the tree and
        // the signature. Writing the index as well lets unchanged files match the new commit.
        ok = ok && git_index_write(index) == 0 && git_index_write_tree(&treeId, index) == 0 &&
             git_tree_lookup(&tree, repo, &treeId) == 0 && git_signature_new(&sig, "t", "t@example.org", 1, 0) == 0 &&
             git_commit_create_v(&commitId, repo, "HEAD", sig, sig, nullptr, "c", tree, 0) == 0;
        git_signature_free(sig);
        git_tree_free(tree);
        git_index_free(index);
        return ok;
    }
};

QString text(int n)
{
    QString s;
    for (int i = 0; i < 40; ++i)
        s += QStringLiteral("line %1 of the file number %2\n").arg(i).arg(n);
    return s;
}
} // namespace

class TestGitStatus : public QObject {
    Q_OBJECT
private slots:
    // Commits six files, makes one change of each kind, then reads the marks from the root, from a
    // tracked sub-folder and from an untracked one.
    void marks()
    {
        QTemporaryDir dir;
        const QString w = dir.filePath("work");
        Repo r;
        QVERIFY(r.init(w));
        // The hash of the name, cut to 0 to 999, picks the number in the text, to tell the files'
        // contents apart when renames are looked for.
        for (const char* f : {"mod.txt", "del.txt", "ren_old.txt", "keep.txt", "src/a.c", "src/b.c"})
            QVERIFY(writeFile(w + "/" + f, text(int(qHash(QByteArray(f)) % 1000)).toUtf8()));
        QVERIFY(r.commit({"mod.txt", "del.txt", "ren_old.txt", "keep.txt", "src/a.c", "src/b.c"}));

        QVERIFY(writeFile(w + "/mod.txt", "changed\n"));
        QVERIFY(QFile::remove(w + "/del.txt"));
        QVERIFY(QFile::rename(w + "/ren_old.txt", w + "/ren_new.txt"));
        QVERIFY(writeFile(w + "/added.txt", "new\n"));
        QVERIFY(writeFile(w + "/tmp/t1", "t"));
        QVERIFY(writeFile(w + "/src/a.c", "changed\n"));
        // Staging comes after the rename on disk, since adding by path reads the file. The new
        // name and the removal of the old one together form a staged rename; the deletion of
        // del.txt stays unstaged.
        QVERIFY(r.stage({"ren_new.txt", "added.txt"}, {"ren_old.txt"}));
        QVERIFY(writeFile(w + "/added.txt", "new and changed again\n")); // still Added

        const Marks root = collectGitStatus(w);
        QCOMPARE(root.value("mod.txt"), GitStatus::Modified);
        QCOMPARE(root.value("del.txt"), GitStatus::Deleted);
        // The rename is recorded under the old name, which no longer exists on disk.
        QCOMPARE(root.value("ren_old.txt"), GitStatus::Renamed);
        QCOMPARE(root.value("added.txt"), GitStatus::Added);
        QCOMPARE(root.value("tmp"), GitStatus::Untracked);
        QCOMPARE(root.value("src"), GitStatus::Modified);
        QVERIFY(!root.contains("keep.txt"));
        QVERIFY(!root.contains("src/a.c")); // deeper changes collapse onto their top entry

        const Marks src = collectGitStatus(w + "/src");
        // Names are relative to the folder that was asked for, and the unchanged b.c has no entry.
        QCOMPARE(src, (Marks{{"a.c", GitStatus::Modified}}));
        QVERIFY(collectGitStatus(w + "/tmp").isEmpty()); // untracked folders are not descended into
    }

    void cacheHitAndInvalidation()
    {
        QTemporaryDir dir;
        const QString w = dir.filePath("work");
        Repo r;
        QVERIFY(r.init(w));
        QVERIFY(writeFile(w + "/sub/a.txt", "a"));
        QVERIFY(writeFile(w + "/sub/b.txt", "b"));
        QVERIFY(r.commit({"sub/a.txt", "sub/b.txt"}));
        QVERIFY(writeFile(w + "/sub/a.txt", "changed"));

        QElapsedTimer timer;
        timer.start();
        // Earlier tests have walked too, so only the difference from this count means anything.
        const quint64 walks = gitStatusWalkCount();
        QCOMPARE(collectGitStatus(w).value("sub"), GitStatus::Modified);
        QCOMPARE(gitStatusWalkCount(), walks + 1);
        // The root read collapsed this change onto "sub", yet the same walk must answer for a.txt,
        // so the cache has to keep the deeper paths.
        const Marks sub = collectGitStatus(w + "/sub");
        // Checked before the counts: after a second the cached walk may have expired, and another
        // walk would then be correct.
        if (timer.elapsed() >= 1000)
            QSKIP("the machine is too slow to stay inside the cache's lifetime");
        QCOMPARE(gitStatusWalkCount(), walks + 1); // served from the cache
        QCOMPARE(sub, (Marks{{"a.txt", GitStatus::Modified}}));

        // Staging changes the index: the next read walks again and sees the new mark.
        QVERIFY(writeFile(w + "/sub/c.txt", "c"));
        QVERIFY(r.stage({"sub/c.txt"}));
        QFile index(w + "/.git/index");
        QVERIFY(index.open(QIODevice::ReadWrite));
        // Moves the index's time five seconds ahead, so the change is visible even where file
        // times are coarse and the staging falls into the same tick as the first walk.
        QVERIFY(index.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        index.close();
        const Marks after = collectGitStatus(w + "/sub");
        QCOMPARE(gitStatusWalkCount(), walks + 2);
        QCOMPARE(after.value("c.txt"), GitStatus::Added);
    }

    void interruptedWalkIsEmptyAndNotCached()
    {
        QTemporaryDir dir;
        const QString w = dir.filePath("work");
        Repo r;
        QVERIFY(r.init(w));
        QVERIFY(writeFile(w + "/a.txt", "a"));
        // Starts with an entry, so an empty result proves that the call returned and replaced it.
        Marks marks{{"x", GitStatus::Added}};
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // The request is made inside the running thread because it applies to the current
            // thread, and starting a thread clears an earlier one.
            QThread::currentThread()->requestInterruption();
            marks = collectGitStatus(w);
        }));
        thread->start();
        // The thread must have ended before marks is read here, as the lambda writes to it by
        // reference.
        QVERIFY(thread->wait(30000));
        QVERIFY(marks.isEmpty());
        // Taken after the stopped walk, so it makes no difference whether that one was counted.
        const quint64 walks = gitStatusWalkCount();
        QCOMPARE(collectGitStatus(w).value("a.txt"), GitStatus::Untracked);
        QCOMPARE(gitStatusWalkCount(), walks + 1); // nothing was cached by the stopped walk
    }

    // Checks that the marks reach the nodes. The mixed case of "Src" shows that the name from git
    // has to find the folder's entry, which is marked for the changed file below it.
    void readerMarksEntries()
    {
        QTemporaryDir dir;
        const QString w = dir.filePath("work");
        Repo r;
        QVERIFY(r.init(w));
        QVERIFY(writeFile(w + "/Src/Main.cpp", "m"));
        QVERIFY(writeFile(w + "/same.txt", "s"));
        QVERIFY(r.commit({"Src/Main.cpp", "same.txt"}));
        QVERIFY(writeFile(w + "/Src/Main.cpp", "changed"));
        QVERIFY(writeFile(w + "/new.txt", "n"));

        auto* reader = new FolderDataReader(w, TreeModelCol::Name);
        // Set before the thread starts, so that run already finds it.
        reader->setShowGitStatus(true);
        QSignalSpy done(reader, &FolderDataReader::sigDone);
        auto* thread = new GlimThread;
        connect(thread, &QThread::started, reader, &FolderDataReader::run);
        connect(reader, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        reader->moveToThread(thread);
        thread->start();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        const auto root = done.first().at(2).value<NodeFolderPtr>();
        QVERIFY(root);
        QHash<QString, GitStatus> got;
        for (const Node* n : root->children)
            got.insert(n->name, n->gitStatus);
        QCOMPARE(got.value("Src"), GitStatus::Modified);
        QCOMPARE(got.value("new.txt"), GitStatus::Untracked);
        QCOMPARE(got.value("same.txt"), GitStatus::None);
    }

    // A folder outside a repository, an empty path and a repository without a working folder all
    // give no marks instead of an error.
    void outsideOrBare()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("plain")));
        QVERIFY(collectGitStatus(dir.filePath("plain")).isEmpty());
        QVERIFY(collectGitStatus(QString()).isEmpty());
        Repo bare;
        QVERIFY(bare.init(dir.filePath("bare.git"), true));
        QVERIFY(collectGitStatus(dir.filePath("bare.git")).isEmpty());
    }

    // The expected statuses are plain numbers, so the table pins the enum's values along with the
    // mapping.
    void flags_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("status");
        QTest::newRow("wt new") << uint(GIT_STATUS_WT_NEW) << 3;
        QTest::newRow("index new") << uint(GIT_STATUS_INDEX_NEW) << 2;
        // Added wins over Modified when both flags are set, as for added.txt in marks().
        QTest::newRow("index new and wt modified") << uint(GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_MODIFIED) << 2;
        QTest::newRow("wt modified") << uint(GIT_STATUS_WT_MODIFIED) << 1;
        QTest::newRow("index renamed") << uint(GIT_STATUS_INDEX_RENAMED) << 4;
        QTest::newRow("wt deleted") << uint(GIT_STATUS_WT_DELETED) << 5;
        // Type changes and conflicts get no mark of their own and map to 0.
        QTest::newRow("type change") << uint(GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_WT_TYPECHANGE) << 0;
        QTest::newRow("conflict") << uint(GIT_STATUS_CONFLICTED) << 0;
    }

    void flags()
    {
        QFETCH(uint, flags);
        QFETCH(int, status);
        QCOMPARE(int(gitStatusFromFlags(flags)), status);
    }

    void badges()
    {
        QCOMPARE(gitStatusLetter(GitStatus::Untracked), QChar(u'?'));
        // 6 is one past the highest status in the flag table; an unknown value gives a null
        // character.
        QCOMPARE(gitStatusLetter(GitStatus(6)), QChar());
        QCOMPARE(gitStatusColor(GitStatus::Modified, false), QColor(217, 119, 6));
        QCOMPARE(gitStatusColor(GitStatus::Deleted, true), QColor(248, 113, 113));
        QCOMPARE(gitStatusColor(GitStatus::None, true), QColor(156, 163, 175));
    }

    // An empty subPath means the repository's root. In the rows that are not placed, name and
    // nested are only fillers.
    void pathSplitting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("subPath");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nested");
        QTest::newRow("direct") << "a.c"
                                << "" << true << "a.c" << false;
        // The first part of the path becomes the name, and nested tells that more follows:
        // "src/x/y.c" gives "src" and true.
        QTest::newRow("nested") << "src/x/y.c"
                                << "" << true << "src" << true;
        // Another folder where the system tells letter cases apart.
        const bool folds = !glim::platform::pathsCaseSensitive();
        // Counts as inside "src" only where the system ignores letter case; elsewhere "SRC" is a
        // different folder.
        QTest::newRow("under sub, other case") << "SRC/x.c"
                                               << "src" << folds << "x.c" << false;
        QTest::newRow("under sub") << "src/x.c"
                                   << "src" << true << "x.c" << false;
        // "srcx" begins with the same letters but is another folder, so the match has to end at a
        // slash.
        QTest::newRow("prefix only") << "srcx/y"
                                     << "src" << false << "" << false;
        // Nothing remains after the folder's own name, so there is no entry to mark.
        QTest::newRow("folder itself") << "src/"
                                       << "src" << false << "" << false;
    }

    void pathSplitting()
    {
        QFETCH(QString, path);
        QFETCH(QString, subPath);
        QFETCH(bool, placed);
        QFETCH(QString, name);
        QFETCH(bool, nested);
        QString gotName;
        bool gotNested = false;
        QCOMPARE(splitStatusPath(path, subPath, gotName, gotNested), placed);
        // The two outputs are compared only for a placed path; for the others the return value
        // alone counts.
        if (placed) {
            QCOMPARE(gotName, name);
            QCOMPARE(gotNested, nested);
        }
    }
};

GLIM_TEST_CLASS(TestGitStatus)
#include "tst_gitstatus.moc"
