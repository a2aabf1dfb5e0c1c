/*
 * Tests the functions that may delete only what lies below a given owned root folder. Before each
 * test init() rebuilds a tree with the owned folder, neighbours whose names resemble it, and
 * symbolic links that lead elsewhere. The guard table checks the verdict and message of
 * checkRemovalTarget() alone; the other tests call the functions that remove, clear or trash, then
 * look at the disk to see what went and what stayed.
 */
#include "support/testsupport.h"
#include "utilities/ownedremoval.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Creates the missing parent folders too, since opening a file does not. A failed QVERIFY marks
// the test as failed but returns only from this helper, not from its caller.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TstOwnedRemoval : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_base; // holds Glim (the owned root), glim (same name, other case), GlimX and outside/

private slots:
    // Qt Test calls this before every test function and every data row, so no case sees what an
    // earlier one deleted.
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_base = m_tmp.path() + QStringLiteral("/case");
        // The temporary directory outlives the single test, and QFile::link() refuses a name that
        // exists, so leftovers must go first.
        QDir(m_base).removeRecursively();
        touch(m_base + "/Glim/a.txt");
        touch(m_base + "/Glim/sub/deep/b.txt");
        // Needs a file system that tells upper from lower case; otherwise this would be the same
        // file as Glim/a.txt.
        touch(m_base + "/glim/a.txt");
        touch(m_base + "/GlimX/a.txt");
        touch(m_base + "/outside/keep.txt");
        QVERIFY(QFile::link(m_base + "/outside", m_base + "/Glim/linkdir"));
        touch(m_base + "/Glim/tree/x/y.txt");
        // The link sits below tree/x, so looking at tree and its direct entries alone would not
        // find it.
        QVERIFY(QFile::link(m_base + "/outside/keep.txt", m_base + "/Glim/tree/x/z.lnk"));
        QVERIFY(QFile::link(m_base + "/Glim", m_base + "/rootlink"));
    }

    void guard_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected"); // empty: accepted

        const QString outside = QStringLiteral("Removal target is outside its owned root.");
        const QString unavailable = QStringLiteral("Removal root or target is unavailable.");
        const QString traverses = QStringLiteral("Removal path traverses a reparse point.");
        const QString tree = QStringLiteral("Removal tree contains a reparse point.");

        QTest::newRow("file inside") << "Glim/a.txt"
                                     << "Glim" << QString();
        QTest::newRow("folder inside") << "Glim/sub"
                                       << "Glim" << QString();
        // The root is not inside itself: only what lies below it may be removed, with or without a
        // trailing slash.
        QTest::newRow("root itself") << "Glim"
                                     << "Glim" << outside;
        QTest::newRow("root with slash") << "Glim/"
                                         << "Glim" << outside;
        // "GlimX" begins with the text "Glim", so a bare prefix comparison would accept it; the
        // match has to end at a path separator.
        QTest::newRow("sibling prefix") << "GlimX/a.txt"
                                        << "Glim" << outside;
        QTest::newRow("other case") << "glim/a.txt"
                                    << "Glim" << outside;
        QTest::newRow("other case root") << "Glim/a.txt"
                                         << "glim" << outside;
        // Resolves to outside/keep.txt. The dots are judged by where they lead: the row "dotdot
        // stays inside" becomes Glim/a.txt and is accepted.
        QTest::newRow("dotdot escapes") << "Glim/../outside/keep.txt"
                                        << "Glim" << outside;
        QTest::newRow("dotdot deep escape") << "Glim/sub/../../GlimX/a.txt"
                                            << "Glim" << outside;
        QTest::newRow("dotdot stays inside") << "Glim/sub/../a.txt"
                                             << "Glim" << QString();
        QTest::newRow("missing target") << "Glim/none.txt"
                                        << "Glim" << unavailable;
        // The target lies below the root by name, so this is reported as unavailable and not as
        // outside.
        QTest::newRow("missing root") << "Nope/a.txt"
                                      << "Nope" << unavailable;
        // Every absolute path lies below "/", so accepting it as a root would make the guard
        // meaningless.
        QTest::newRow("file system root") << "Glim/a.txt"
                                          << "/" << outside;
        // By name this is inside Glim and the file exists, but linkdir leads to the outside
        // folder.
        QTest::newRow("link in the path") << "Glim/linkdir/keep.txt"
                                          << "Glim" << traverses;
        QTest::newRow("target is a link") << "Glim/linkdir"
                                          << "Glim" << traverses;
        // The link leads to the real Glim, where a.txt exists; a root that is itself a link is
        // refused all the same.
        QTest::newRow("root is a link") << "rootlink/a.txt"
                                        << "rootlink" << traverses;
        // The path to the target is free of links here; the link is found only in what the target
        // contains, hence the other message.
        QTest::newRow("link deep in the tree") << "Glim/tree"
                                               << "Glim" << tree;
        QTest::newRow("empty target") << ""
                                      << "Glim" << outside;
        QTest::newRow("empty root") << "Glim/a.txt"
                                    << "" << outside;
    }

    void guard()
    {
        QFETCH(QString, target);
        QFETCH(QString, root);
        QFETCH(QString, expected);
        // Relative names are placed under m_base; empty and absolute ones pass unaltered, so that
        // the rows with "" and "/" reach the guard as written.
        auto abs = [this](const QString& p) {
            return p.isEmpty() || p.startsWith('/') ? p : m_base + QLatin1Char('/') + p;
        };
        // An accepted target must also clear the message: the expected text is then empty, and
        // "stale" would fail the comparison.
        QString error = QStringLiteral("stale");
        const bool ok = checkRemovalTarget(abs(target), abs(root), &error);
        QCOMPARE(error, expected);
        QCOMPARE(ok, expected.isEmpty());
    }

    void removalsNeverLeaveTheRoot()
    {
        // A tree holding a link is refused whole: nothing below it goes, and the link's target survives.
        QVERIFY(!removeOwnedDir(m_base + "/Glim/tree", m_base + "/Glim"));
        QVERIFY(QFile::exists(m_base + "/Glim/tree/x/y.txt"));
        QVERIFY(QFile::exists(m_base + "/outside/keep.txt"));

        // Same name in another case is another folder on this system.
        QVERIFY(!removeOwnedFile(m_base + "/glim/a.txt", m_base + "/Glim"));
        QVERIFY(QFile::exists(m_base + "/glim/a.txt"));

        // Kind mismatches delete nothing.
        QVERIFY(!removeOwnedFile(m_base + "/Glim/sub", m_base + "/Glim"));
        QVERIFY(!removeOwnedDir(m_base + "/Glim/a.txt", m_base + "/Glim"));
        QVERIFY(QFile::exists(m_base + "/Glim/a.txt"));

        QVERIFY(removeOwnedFile(m_base + "/Glim/a.txt", m_base + "/Glim"));
        QVERIFY(!QFile::exists(m_base + "/Glim/a.txt"));
        // sub holds deep/b.txt, so success here means that nested content is removed as well.
        QVERIFY(removeOwnedDir(m_base + "/Glim/sub", m_base + "/Glim"));
        QVERIFY(!QFileInfo::exists(m_base + "/Glim/sub"));
    }

    void clearStopsAtTheFirstFailure()
    {
        // The cleared folder is a child of this root, because the root itself is no valid target.
        const QString root = m_base + "/clear";
        touch(root + "/box/1.txt");
        touch(root + "/box/2/3.txt");
        touch(root + "/box/.hidden");
        QVERIFY(clearOwnedDirContents(root + "/box", root));
        // The filter names hidden entries explicitly; without that flag a surviving .hidden would
        // go unnoticed.
        QVERIFY(QDir(root + "/box").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(QFileInfo(root + "/box").isDir());

        // A link inside refuses the whole clear: the folder's guard sees it first.
        touch(root + "/box/4.txt");
        QVERIFY(QFile::link(m_base + "/outside", root + "/box/l"));
        QVERIFY(!clearOwnedDirContents(root + "/box", root));
        // The plain file beside the link must survive too: the refusal comes before anything is
        // deleted.
        QVERIFY(QFile::exists(root + "/box/4.txt"));
        QVERIFY(QFile::exists(m_base + "/outside/keep.txt"));
    }

    void retry()
    {
        // The target does not exist, so the immediate removal fails and the result is false.
        QVERIFY(!removeOwnedDirWithRetry(m_base + "/Glim/none", m_base + "/Glim", 0, 10));
        QVERIFY(removeOwnedDirWithRetry(m_base + "/Glim/sub", m_base + "/Glim", 3, 10));
        // Refused now (missing root); no task when attempts are 0.
        QVERIFY(!removeOwnedDirWithRetry(m_base + "/Glim/sub2", QString(), 3, 10));
    }

    void trash()
    {
        QVERIFY(!moveOwnedToTrash(m_base + "/glim/a.txt", m_base + "/Glim"));
        QVERIFY(QFile::exists(m_base + "/glim/a.txt"));
        QVERIFY(!moveOwnedToTrash(m_base + "/Glim/tree", m_base + "/Glim")); // holds a link
        // a.txt passes the same kind of guard as a deletion; the two refusals above cover a folder
        // differing only in case and a tree with a link.
        QVERIFY(moveOwnedToTrash(m_base + "/Glim/a.txt", m_base + "/Glim"));
        QVERIFY(!QFile::exists(m_base + "/Glim/a.txt"));
    }

    void normalization()
    {
        // Blanks alone count as no path at all.
        QCOMPARE(normalizeRemovalPath(QStringLiteral("  ")), QString());
        // The doubled slash, the single dot, the pair "c/.." and the trailing slash all disappear.
        QCOMPARE(normalizeRemovalPath(QStringLiteral("/a//b/./c/../d/")), QStringLiteral("/a/b/d"));
        // Letter case is kept, in line with the guard treating Glim and glim as different folders.
        QCOMPARE(normalizeRemovalPath(QStringLiteral("/A/b")), QStringLiteral("/A/b"));
    }
};

GLIM_TEST_CLASS(TstOwnedRemoval)
#include "tst_ownedremoval.moc"
