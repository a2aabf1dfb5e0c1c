// The gallery: cell keys and name wrapping, the bound on waiting and running cell tasks, cell pictures of drawings,
// drilling down and up with the keyboard (unread folders asked for and entered when their listing arrives), and the
// position kept across a re-sort.
#include "dirviewfixture.h"
#include "platform/core/processes.h"
#include "support/svghelpers.h"
#include "support/testsupport.h"
#include "viewers/dirs/dirbreadcrumb.h"
#include "viewers/dirs/dirgallerycell.h"
#include "viewers/dirs/dirgallerydelegate.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/picture/svg/svgrenderclient.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include <QApplication>
#include <QFontDatabase>
#include <QListView>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <unistd.h>

using namespace dirstest;

namespace {

// The same layout as sampleTree, made on disk under root so drills find their folders: a (a1.txt, empty a2),
// b (unread), c.txt (1 byte) and d.txt (300 bytes).
NodeFolderPtr diskTree(const QString& root)
{
    // mkpath creates the parents as well and succeeds on folders that exist, so the data rows of
    // one test can build the same root again.
    QDir().mkpath(root + QStringLiteral("/a/a2"));
    QDir().mkpath(root + QStringLiteral("/b/b1"));
    writeFile(root + QStringLiteral("/a/a1.txt"), "x");
    writeFile(root + QStringLiteral("/c.txt"), "c");
    writeFile(root + QStringLiteral("/d.txt"), QByteArray(300, 'd'));
    NodeFolderPtr tree(new LocalFolderNode);
    tree->path = root;
    tree->name = QFileInfo(root).fileName();
    tree->loadState = FolderLoadState::Read;
    auto* a = localFolder(tree.data(), QStringLiteral("a"));
    localFile(a, QStringLiteral("a1.txt"), 1);
    localFolder(a, QStringLiteral("a2"));
    // The last argument marks the folder as unread. b1 exists on disk but not in this tree, so a
    // drill into b has to ask for a listing first.
    localFolder(tree.data(), QStringLiteral("b"), 0, 0, true);
    localFile(tree.data(), QStringLiteral("c.txt"), 1);
    localFile(tree.data(), QStringLiteral("d.txt"), 300);
    return tree;
}

// A listing of b as the folder worker would deliver it.
NodeFolderPtr listingOfB(const QString& root, const QString& spelledAs)
{
    NodeFolderPtr b(new LocalFolderNode);
    b->path = spelledAs;
    b->name = QStringLiteral("b");
    b->loadState = FolderLoadState::Read;
    auto* b1 = localFolder(b.data(), QStringLiteral("b1"), 0, 0, true);
    // The path of b1 is set by hand so that it stays under "/b" whatever spelling or other folder
    // the caller passes as the path of the listing.
    b1->path = root + QStringLiteral("/b/b1");
    return b;
}

} // namespace

// Tests the gallery from its parts up to the whole view. The static helpers of the delegate, for
// cache keys and name wrapping, are called directly, and the width scan is held against real font
// metrics. The task queue is driven through a replaced image loader that a semaphore holds back,
// which makes the counts of running and waiting work predictable. The last tests show a full
// DirGalleryView over a tree that also exists on disk, send keys to its strip and play the folder
// worker by handing in listings themselves.
class TestDirGallery : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The one temporary folder serves the whole class; tests that build a tree take their own
    // sub-folder in it, such as "drill" or "resort".
    void initTestCase() { QVERIFY(dir.isValid()); }
    // Runs after each test function and data row. The loaders set below capture locals of their
    // test by reference, so none may stay installed once that test has returned.
    void cleanup() { setCellImageLoader({}); }

    void cellKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<QString>("key");
        // kind: 0 file, 1 folder, 2 placeholder
        QTest::newRow("plain type shares its suffix") << 0 << "/x/notes.TXT" << false << "txt";
        // The same kind of node changes its key with perFile: a file with its own thumbnail cannot
        // share a picture with others of its suffix.
        QTest::newRow("thumbnailed file per path") << 0 << "/x/p.png" << true << "/x/p.png";
        // This row and the next three pass perFile as false and still expect the path: such files
        // carry their own icon, so one picture per suffix would be wrong.
        QTest::newRow("program per path") << 0 << "/x/tool.exe" << false << "/x/tool.exe";
        QTest::newRow("shortcut per path") << 0 << "/x/go.lnk" << false << "/x/go.lnk";
        QTest::newRow("icon per path") << 0 << "/x/a.ICO" << false << "/x/a.ICO";
        QTest::newRow("cursor per path") << 0 << "/x/a.cur" << false << "/x/a.cur";
        // Without a suffix there is nothing to share by, so the path is the key.
        QTest::newRow("no suffix per path") << 0 << "/x/Makefile" << false << "/x/Makefile";
        QTest::newRow("path cleaned") << 0 << "/x//y/../z.bin" << true << "/x/z.bin";
        // The ".d" of a folder is not taken for a type, and the trailing slash is dropped.
        QTest::newRow("folder per path") << 1 << "/x/dir.d/" << false << "/x/dir.d";
        // An empty key means that no picture is looked up or asked for under this node.
        QTest::newRow("placeholder has none") << 2 << "/x/p" << false << "";
        QTest::newRow("empty path has none") << 0 << "" << false << "";
    }
    void cellKeys()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(bool, perFile);
        QFETCH(QString, key);
        std::unique_ptr<Node> node;
        if (kind == 1)
            node.reset(new LocalFolderNode);
        else if (kind == 2)
            node.reset(new PlaceHolderNode);
        else
            node.reset(new LocalFileNode);
        node->path = path;
        // For "/x/dir.d/" fileName() is empty because of the trailing slash, so that row also
        // shows that the key of a folder comes from its path and not its name.
        node->name = QFileInfo(path).fileName();
        QCOMPARE(DirGalleryDelegate::cellCacheKey(node.get(), perFile), key);
        // A null node is accepted and gives the empty key, even with perFile set.
        QVERIFY(DirGalleryDelegate::cellCacheKey(nullptr, true).isEmpty());
    }

    void wrapName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("lines");
        // For each line, the offset in the name where it begins, or -1 for an elided line, whose
        // characters no longer map one to one onto the name. In the lines column "*" stands for
        // such an elided line.
        QTest::addColumn<QList<int>>("starts");
        // The width holds exactly seven characters of the fixed-pitch font.
        QTest::newRow("fits") << "short" << 2 << QStringList{"short"} << QList<int>{0};
        QTest::newRow("exactly the width") << "abcdefg" << 2 << QStringList{"abcdefg"} << QList<int>{0};
        QTest::newRow("one line elides") << "abcdefghijkl" << 1 << QStringList{"*"} << QList<int>{-1};
        // Seven characters would reach "abc_def", but the break moves back to just after the
        // underscore: "abc_" starts at 0 and "defghi", six characters, at 4.
        QTest::newRow("breaks after underscore")
            << "abc_defghi" << 2 << QStringList{"abc_", "defghi"} << QList<int>{0, 4};
        QTest::newRow("breaks after dot") << "ab.cdefgh" << 2 << QStringList{"ab.", "cdefgh"} << QList<int>{0, 3};
        // With no place to break, the name is cut hard at the width: seven characters, then the
        // rest from offset 7.
        QTest::newRow("no break character") << "abcdefghijk" << 2 << QStringList{"abcdefg", "hijk"} << QList<int>{0, 7};
        // The break falls on the space, which is trimmed from the first line. The 13 characters
        // left do not fit into seven, so the second line is elided and its start is -1.
        QTest::newRow("space trimmed, long rest elided")
            << "abc defghijklmnop" << 2 << QStringList{"abc", "*"} << QList<int>{0, -1};
        // The name is too wide only through its trailing spaces. A second line would be blank, so
        // a single elided line is expected even though two are allowed.
        QTest::newRow("only spaces after the fit") << "abcdefg      " << 2 << QStringList{"*"} << QList<int>{-1};
    }
    void wrapName()
    {
        QFETCH(QString, name);
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, starts);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QFontMetrics fm(font);
        // The narrowest and the widest letters have equal advances only in a fixed-pitch font. In
        // another font the width of "abcdefg" would not mean seven characters, and the expected
        // breaks would not hold.
        if (fm.horizontalAdvance(QStringLiteral("iiii")) != fm.horizontalAdvance(QStringLiteral("WWWW")))
            QSKIP("no fixed-pitch font");
        const int width = fm.horizontalAdvance(QStringLiteral("abcdefg"));
        // Starts with a stray value so that a wrapCellName that appends to the list instead of
        // replacing it fails the comparison.
        QList<int> gotStarts{99};
        const QStringList got = DirGalleryDelegate::wrapCellName(fm, name, width, maxLines, gotStarts);
        QCOMPARE(got.size(), lines.size());
        QCOMPARE(gotStarts, starts);
        for (int i = 0; i < got.size(); ++i) {
            // The limit holds for elided lines too: the ellipsis has to fit inside the width and
            // not be added after it.
            QVERIFY2(fm.horizontalAdvance(got.at(i)) <= width, qPrintable(got.at(i)));
            // Only the presence of the ellipsis is checked, since how many characters remain
            // around it depends on the font.
            if (lines.at(i) == u"*")
                QVERIFY2(got.at(i).contains(QChar(0x2026)), qPrintable(got.at(i)));
            else
                QCOMPARE(got.at(i), lines.at(i));
        }
    }

    void nameLineCount_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("lines");
        QTest::newRow("all short") << QStringList{"a", "bb"} << 1;
        // One wide name is enough to give the whole folder two lines; the count is shared by all
        // cells and not kept per name.
        QTest::newRow("one long") << QStringList{"a", QString(60, u'W')} << 2;
        QTest::newRow("empty folder") << QStringList{} << 1;
    }
    void nameLineCount()
    {
        QFETCH(QStringList, names);
        QFETCH(int, lines);
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        root->loadState = FolderLoadState::Read;
        for (const QString& n : names)
            localFile(root.data(), n);
        TreeModel model;
        model.setRootNode(root, localColumns());
        QListView view;
        view.setModel(&model);
        DirGalleryDelegate delegate(&view, nullptr);
        // The invalid index stands for the root of the model, so the names measured are the
        // children of "/r".
        delegate.updateNameLineCount(QModelIndex());
        QCOMPARE(delegate.nameLineCount(), lines);
    }

    // The name-width scan answers as measuring each name whole does, in several fonts and widths, for names that
    // grow across the limit one character at a time (kerned pairs, ligatures, accents, other scripts, marks).
    void nameWidthScanMatchesMeasuring_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("limit");
        QTest::newRow("sans 13 at 80") << "DejaVu Sans" << 13 << 80;
        QTest::newRow("sans 11 at 120") << "DejaVu Sans" << 11 << 120;
        QTest::newRow("serif 14 at 80") << "DejaVu Serif" << 14 << 80;
        QTest::newRow("condensed 17 at 100") << "DejaVu Sans Condensed" << 17 << 100;
        QTest::newRow("mono 12 at 80") << "DejaVu Sans Mono" << 12 << 80;
        // An empty family leaves the application font as it is; the pixel size of 0 is never
        // applied.
        QTest::newRow("application font at 80") << QString() << 0 << 80;
    }
    void nameWidthScanMatchesMeasuring()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(int, limit);
        QFont font = QApplication::font();
        if (!family.isEmpty()) {
            font = QFont(family);
            font.setPixelSize(pixelSize);
        }
        // The metrics and the scan are built from the same font object. If a family is not
        // installed and Qt substitutes another, both sides still measure alike and the row stays
        // valid.
        const QFontMetrics fm(font);
        // The combining accents, the soft hyphen and the control character are written as escapes,
        // which keeps them visible here and stops an editor from merging an accent with its
        // letter.
        const QStringList stems{
            QStringLiteral("f000123.png f004567.png"),
            QStringLiteral("AVATAR WAVE Tower Yacht LT.txt"),
            QStringLiteral("office affine effort fjord fluffy.pdf"),
            QStringLiteral("Ünïcödé àçcéñts ßÿ ÆØÅ «quoted» ¿qué?.doc"),
            QStringLiteral("Привет мир, файл отчёта.txt"),
            QStringLiteral("日本語のファイル名とテキスト.png"),
            QStringLiteral("ملف عربي للاختبار.txt"),
            QStringLiteral("cafe\u0301 re\u0301sume\u0301 nai\u0308ve.txt"),
            QStringLiteral("tab\there soft\u00adhyphen ctrl\x01x.txt"),
            QStringLiteral("mixed Ελληνικά and Latin.txt"),
        };
        QStringList names;
        for (const QString& stem : stems) {
            // Both ends are cut at each length, so "AVATAR" gives "A", "AV", "AVA" and so on. Cuts
            // count UTF-16 units and may part a letter from its combining accent, which is wanted:
            // the scan has to agree on such names as well.
            for (qsizetype n = 1; n <= stem.size(); ++n)
                names << stem.left(n) << stem.right(n);
        }
        // Random Latin-1 names, the kind the estimate settles on its own.
        quint32 seed = 12345;
        // A small generator with a fixed seed gives the same names on each run, so a failure can
        // be repeated. The arithmetic is unsigned and wraps at 32 bits by definition; seed is
        // captured by reference so that each call moves it on.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < 3000; ++i) {
            QString name;
            // The top byte modulo 20 plus 4 gives lengths from 4 to 23.
            const int len = 4 + int(next() >> 24) % 20;
            for (int k = 0; k < len; ++k) {
                const char16_t c = char16_t(0x20 + (next() >> 16) % 0xbf); // printable ASCII, then from U+00A0 on
                // Skips the control range between ASCII and U+00A0: 0x7f becomes 0xa0 and the
                // highest value, 0xde, becomes 0xff. The soft hyphen at 0xad, which comes from
                // 0x8c, is replaced by 0xae; one of the stems above covers it.
                name += QChar(c < 0x7f ? c : char16_t(c + 0x21 == 0xad ? 0xae : c + 0x21));
            }
            names << name;
        }
        // One scan object is used for all the names, so whatever it keeps from earlier names must
        // not change a later answer.
        NameWidthScan scan(font, limit);
        int wide = 0;
        for (const QString& name : names) {
            // The comparison is strict: a name exactly as wide as the limit does not exceed it.
            const bool exact = fm.horizontalAdvance(name) > limit;
            wide += exact ? 1 : 0;
            QVERIFY2(
                scan.exceeds(name) == exact,
                qPrintable(QStringLiteral("%1: %2 px, limit %3").arg(name).arg(fm.horizontalAdvance(name)).arg(limit)));
        }
        // Both answers occur, and most names are settled without shaping them whole.
        QVERIFY(wide > 100 && wide < names.size() - 100);
        // A scan that simply measured each name whole would pass the comparisons above; this bound
        // is what makes it fail.
        QVERIFY2(scan.shapedNames() < names.size() / 4, qPrintable(QString::number(scan.shapedNames())));
    }

    // Two tasks run, 48 wait, the next request is dropped unmarked and asked again on a later paint; a key that
    // is pending, cached or whose path failed starts nothing; results of cancelled tasks are not kept.
    void taskBound()
    {
        // The gate starts without permits, so each loader call blocks until the test releases
        // some. Gate and counter are declared before the delegate and therefore destroyed after
        // it.
        QSemaphore gate;
        std::atomic_int started{0};
        setCellImageLoader([&gate, &started](const QString& path, bool, int size, const CellCancelFlag&) {
            ++started;
            // The wait is limited to 30 seconds so that a check failing before the release does
            // not leave a worker blocked for good. The cancel flag is ignored on purpose: the last
            // part needs a cancelled task that still returns a picture.
            gate.tryAcquire(1, 30000);
            if (path.endsWith(u"fail"))
                return QImage();
            QImage img(size, size, QImage::Format_ARGB32);
            img.fill(Qt::red);
            return img;
        });
        QListView view;
        DirGalleryDelegate delegate(&view, nullptr);
        const auto key = [](int i) { return QStringLiteral("k%1").arg(i); };
        const auto path = [](int i) { return QStringLiteral("/p/%1").arg(i); };
        // Makes 2 + 48 + 1 = 51 requests, numbered 0 to 50: 0 and 1 run, 2 to 49 wait, and 50
        // finds the queue full.
        for (int i = 0; i < 2 + DirGalleryDelegate::kMaxQueued + 1; ++i)
            delegate.requestCellImage(key(i), path(i), false);
        QCOMPARE(delegate.runningWorkers(), 2);
        QCOMPARE(delegate.queuedRequests(), 48);
        QVERIFY(delegate.isPending(key(49)));
        // The dropped key must not be marked as pending, or the later request for it would be
        // ignored and its cell would never get a picture.
        QVERIFY(!delegate.isPending(key(50)));
        // Asking again for a pending key adds nothing.
        delegate.requestCellImage(key(10), path(10), false);
        QCOMPARE(delegate.queuedRequests(), 48);
        // A worker counts as running as soon as it is handed out, while the loader is entered
        // later on its thread, so this number has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), 2, 30000);

        // Far more permits than calls: the two running tasks and the 48 waiting ones pass, and
        // enough remain for the next requests to run without blocking.
        gate.release(1000);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.runningWorkers(), 0, 30000);
        // All the accepted requests ran exactly once: two at the start and 48 from the queue.
        // Neither the dropped request nor the repeated one for key 10 added a call.
        QCOMPARE(started.load(), 50);
        QCOMPARE(delegate.queuedRequests(), 0);
        QVERIFY(delegate.isCached(key(0)));
        QVERIFY(delegate.isCached(key(49)));
        QVERIFY(!delegate.isCached(key(50)));
        // The cost is counted per kept picture, 50 entries of 9 KiB; the dropped request adds
        // nothing.
        QCOMPARE(delegate.cacheCostKiB(), 50 * 9);

        // The dropped one is asked for again; a cached key is not.
        delegate.requestCellImage(key(50), path(50), false);
        delegate.requestCellImage(key(0), path(0), false);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.runningWorkers(), 0, 30000);
        // Two requests but one more loader call, from 50 to 51: key 0 was answered from the cache.
        QCOMPARE(started.load(), 51);
        QVERIFY(delegate.isCached(key(50)));

        // A failed path is not retried before a reset.
        delegate.requestCellImage(QStringLiteral("f"), QStringLiteral("/p/fail"), false);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.runningWorkers(), 0, 30000);
        QVERIFY(delegate.hasFailed(QStringLiteral("/p/fail")));
        // The key is new but the path is the one that failed. Failures are remembered by path, so
        // another key does not start a second attempt.
        delegate.requestCellImage(QStringLiteral("f2"), QStringLiteral("/p/fail"), false);
        // No waiting is needed here: an accepted request would raise the worker count at once, as
        // the check after the first loop shows.
        QCOMPARE(delegate.runningWorkers(), 0);
        QCOMPARE(started.load(), 52);

        // A reset while a task runs: its result comes back cancelled and is neither cached nor marked failed.
        gate.acquire(gate.available());
        delegate.requestCellImage(QStringLiteral("late"), QStringLiteral("/p/late"), false);
        // Waits until the loader has been entered, so that the reset meets a task that is really
        // running and not one still to start.
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), 53, 30000);
        delegate.resetCells();
        QVERIFY(!delegate.isCached(key(0)));
        // The reset empties the cache at once but cannot stop the loader; the worker keeps
        // counting as running until its call returns.
        QCOMPARE(delegate.runningWorkers(), 1);
        gate.release(1000);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.runningWorkers(), 0, 30000);
        QVERIFY(!delegate.isCached(QStringLiteral("late")));
        // The loader returned a valid picture, so its absence from the cache comes from the
        // cancellation. Not marking the path as failed matters too, since a failed path would not
        // be asked for again.
        QVERIFY(!delegate.hasFailed(QStringLiteral("/p/late")));
    }

    // Painting cells requests once per key: two txt files share one picture, two pictures have one each.
    // A drawing the shell gives no thumbnail of is rendered by the picture family's helper, never in this process:
    // its picture comes from the helper, and a cell no longer wanted kills the helper's rendering.
    void cellDrawingsRenderInTheHelper()
    {
        // Takes slots until none is given out and holds them to the end of the test. With no
        // thumbnail slot free, the picture has to come from the helper.
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> held;
        while (auto s = syshandler_thumb::tryAcquireSlot())
            held.push_back(s);
        const QString circle = dir.filePath(QStringLiteral("circle.svg"));
        QVERIFY(writeFile(circle, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='80'>"
                                  "<circle cx='50' cy='40' r='30' fill='#00ff00'/></svg>"));
        const CellCancelFlag wanted = std::make_shared<std::atomic_bool>(false);
        const QImage picture = loadCellImage(circle, true, 64, wanted);
        // The 100 by 80 drawing is scaled to fit 64 pixels: the factor 0.64 gives 64 by 51.2, cut
        // to 51.
        QCOMPARE(picture.size(), QSize(64, 51));
        // The centre of the circle at (50, 40) lands at about (32, 25.6), and its radius of 30
        // becomes about 19, so this pixel lies well inside the fill, away from smoothed edges.
        QCOMPARE(picture.pixelColor(32, 25), QColor(0, 255, 0));

        const QString busy = dir.filePath(QStringLiteral("turbulence.svg"));
        QVERIFY(writeFile(busy, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='t'>"
                                "<feTurbulence baseFrequency='0.05' numOctaves='1000000'/></filter>"
                                "<rect width='100' height='100' filter='url(#t)'/></svg>"));
        const CellCancelFlag cancel = std::make_shared<std::atomic_bool>(false);
        // Starts as a valid picture of one pixel, so the null check at the end proves that the
        // cancelled call returned a null image and that the assignment took place.
        QImage late(1, 1, QImage::Format_ARGB32);
        // loadCellImage blocks its caller until the picture is there or given up, so it runs on a
        // thread of its own while this one waits for the helper and sets the flag.
        std::unique_ptr<QThread> task(QThread::create([&] { late = loadCellImage(busy, true, 64, cancel); }));
        task->start();
        // Cancelling before the helper is at work would only show that a task can be skipped; the
        // flag has to arrive in the middle of a rendering.
        QTRY_COMPARE_WITH_TIMEOUT(glimtest::renderingSvgHelpers().size(), 1, 15000);
        cancel->store(true);
        // Long before the 5 s of processor time that would end it otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(glimtest::renderingSvgHelpers().isEmpty(), 3000);
        // late is written by the other thread, so it may be read only after that thread has
        // finished.
        QTRY_VERIFY(task->isFinished());
        QVERIFY(late.isNull());
    }

    // Four files give three keys: both text files share "txt", while tool.exe and other.exe are
    // keyed by path. The files exist only in the tree, which is enough because the replaced loader
    // does not read them.
    void paintRequestsByKey()
    {
        std::atomic_int started{0};
        setCellImageLoader([&started](const QString&, bool, int size, const CellCancelFlag&) {
            ++started;
            QImage img(size, size, QImage::Format_ARGB32);
            img.fill(Qt::blue);
            return img;
        });
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        root->loadState = FolderLoadState::Read;
        localFile(root.data(), QStringLiteral("one.txt"));
        localFile(root.data(), QStringLiteral("two.txt"));
        localFile(root.data(), QStringLiteral("tool.exe"));
        localFile(root.data(), QStringLiteral("other.exe"));
        TreeModel model;
        model.setRootNode(root, localColumns());
        DirGalleryView gallery;
        gallery.resize(900, 600);
        gallery.setModel(&model, QStringLiteral("/r"));
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        DirGalleryDelegate* d = gallery.cellDelegate();
        QTRY_VERIFY_WITH_TIMEOUT(d->isCached(QStringLiteral("txt")) && d->isCached(QStringLiteral("/r/tool.exe")) &&
                                     d->isCached(QStringLiteral("/r/other.exe")),
                                 30000);
        // repaint() paints at once instead of queuing an update, so the cells have been drawn
        // again, now from cached pictures, before the count is read.
        gallery.stripView()->viewport()->repaint();
        QCOMPARE(started.load(), 3);
    }

    void keyboardDrill_data()
    {
        // R, L, D and U stand for the arrow keys. The current item and the folder are given
        // relative to the root: an empty folder is the root itself, an empty current item means
        // nothing is selected.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("expandRequests");
        QTest::addColumn<bool>("crumbShown");
        QTest::newRow("right selects first") << "R"
                                             << "a"
                                             << "" << 0 << false;
        QTest::newRow("left selects last") << "L"
                                           << "d.txt"
                                           << "" << 0 << false;
        QTest::newRow("down drills in") << "RD"
                                        << "a/a1.txt"
                                        << "a" << 0 << true;
        // Going up selects "a", the folder just left, so a following Down would enter it again.
        QTest::newRow("up selects the folder left") << "RDU"
                                                    << "a"
                                                    << "" << 0 << false;
        // The second key already finds the strip at the top: the selection stays on "a" and is not
        // cleared.
        QTest::newRow("up at the top stays") << "RUU"
                                             << "a"
                                             << "" << 0 << false;
        // Right selects a, Down enters it on a1.txt, Right moves to a2, and Down enters a2, which
        // has no children to select.
        QTest::newRow("empty folder selects nothing") << "RDRD"
                                                      << ""
                                                      << "a/a2" << 0 << true;
        QTest::newRow("down on a file does nothing") << "LD"
                                                     << "d.txt"
                                                     << "" << 0 << false;
        // After two steps to the right b is current. Down sends one request, and the strip stays
        // in the root with b still selected until a listing comes.
        QTest::newRow("unread folder is asked for") << "RRD"
                                                    << "b"
                                                    << "" << 1 << false;
    }
    void keyboardDrill()
    {
        QFETCH(QString, keys);
        QFETCH(QString, current);
        QFETCH(QString, folder);
        QFETCH(int, expandRequests);
        QFETCH(bool, crumbShown);
        const QString root = dir.filePath(QStringLiteral("drill"));
        TreeModel model;
        model.setRootNode(diskTree(root), localColumns());
        DirGalleryView gallery;
        gallery.resize(900, 600);
        gallery.setModel(&model, root);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        // Nothing is selected when the gallery opens, which is why the first arrow key selects the
        // first or the last item instead of moving by one.
        QVERIFY(gallery.currentPath().isEmpty());
        QSignalSpy expand(&gallery, &DirGalleryView::sigRequest2ExpandSubFolder);
        QSignalSpy selection(&gallery, &DirGalleryView::sigSelectionChanged);
        for (QChar k : keys) {
            const int key = k == u'R'   ? Qt::Key_Right
                            : k == u'L' ? Qt::Key_Left
                            : k == u'D' ? Qt::Key_Down
                                        : Qt::Key_Up;
            QTest::keyClick(gallery.stripView(), Qt::Key(key));
        }
        const auto full = [&root](const QString& rel) { return rel.isEmpty() ? root : root + u'/' + rel; };
        QCOMPARE(gallery.currentPath(), current.isEmpty() ? QString() : full(current));
        QCOMPARE(gallery.currentFolderPath(), full(folder));
        QCOMPARE(expand.size(), expandRequests);
        // isVisibleTo tells whether the path bar would show inside the gallery, without depending
        // on the state of the window itself. It is expected only below the root.
        QCOMPARE(gallery.pathBar()->isVisibleTo(&gallery), crumbShown);
        if (current.isEmpty()) {
            // Entering an empty folder has to report an empty path, or listeners would go on
            // showing the item selected before.
            QVERIFY(!selection.isEmpty());
            QVERIFY(selection.last().at(0).toString().isEmpty());
            // The summary may reach the preview later than the selection does, so it is waited
            // for.
            QTRY_COMPARE_WITH_TIMEOUT(gallery.preview()->shownCaption(), DirPreviewPane::folderSummaryText(0, 0),
                                      30000);
        }
    }

    // A drill into an unread folder completes when its listing arrives; another folder's listing or failure changes
    // nothing, and a path that differs only in letter case is another folder here.
    void pendingDrill()
    {
        const QString root = dir.filePath(QStringLiteral("pending"));
        TreeModel model;
        model.setRootNode(diskTree(root), localColumns());
        DirGalleryView gallery;
        gallery.resize(900, 600);
        gallery.setModel(&model, root);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QTest::keyClick(gallery.stripView(), Qt::Key_Right);
        QTest::keyClick(gallery.stripView(), Qt::Key_Right);
        QTest::keyClick(gallery.stripView(), Qt::Key_Down);
        QCOMPARE(gallery.pendingDrill(), root + QStringLiteral("/b"));

        // The node is still named "b" but its path is that of a; the drill is matched by path, so
        // this has to count as another folder.
        NodeFolderPtr other = listingOfB(root, root + QStringLiteral("/a"));
        gallery.onSubFolderLoaded(other);
        gallery.onSubFolderFailed(root + QStringLiteral("/a"), QStringLiteral("denied"));
        QCOMPARE(gallery.pendingDrill(), root + QStringLiteral("/b"));
        QCOMPARE(gallery.currentFolderPath(), root);

        // The model takes the listing first, because the gallery enters the folder through the
        // model's tree. From here b has its children, so only the differing path "/B" in the next
        // call keeps the drill waiting.
        model.loadSubFolder(listingOfB(root, root + QStringLiteral("/b")));
        gallery.onSubFolderLoaded(listingOfB(root, root + QStringLiteral("/B")));
        QCOMPARE(gallery.pendingDrill(), root + QStringLiteral("/b"));
        QCOMPARE(gallery.currentFolderPath(), root);
        gallery.onSubFolderLoaded(listingOfB(root, root + QStringLiteral("/b")));
        QVERIFY(gallery.pendingDrill().isEmpty());
        QCOMPARE(gallery.currentFolderPath(), root + QStringLiteral("/b"));
        // When the drill completes, the first item of the folder becomes current, as with a folder
        // already read.
        QCOMPARE(gallery.currentPath(), root + QStringLiteral("/b/b1"));

        // A failure of the pending folder drops the drill and keeps the strip where it is.
        QTest::keyClick(gallery.stripView(), Qt::Key_Down);
        // b1 was listed as unread, so Down starts a second pending drill, this time from inside b.
        QCOMPARE(gallery.pendingDrill(), root + QStringLiteral("/b/b1"));
        // Failures are compared with regard to case too: "/B/B1" leaves the drill pending, and
        // only the exact path on the later call drops it.
        gallery.onSubFolderFailed(root + QStringLiteral("/B/B1"), QStringLiteral("denied"));
        QCOMPARE(gallery.pendingDrill(), root + QStringLiteral("/b/b1"));
        gallery.onSubFolderFailed(root + QStringLiteral("/b/b1"), QStringLiteral("denied"));
        QVERIFY(gallery.pendingDrill().isEmpty());
        QCOMPARE(gallery.currentFolderPath(), root + QStringLiteral("/b"));
    }

    void positionAcrossResort_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("item");
        QTest::newRow("top level file") << ""
                                        << "c.txt";
        QTest::newRow("inside a sub-folder") << "a"
                                             << "a2";
    }
    void positionAcrossResort()
    {
        QFETCH(QString, folder);
        QFETCH(QString, item);
        const QString root = dir.filePath(QStringLiteral("resort"));
        TreeModel model;
        model.setRootNode(diskTree(root), localColumns());
        DirGalleryView gallery;
        gallery.resize(900, 600);
        gallery.setModel(&model, root);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        const QString folderPath = folder.isEmpty() ? root : root + u'/' + folder;
        const QString itemPath = folderPath + u'/' + item;
        if (!folder.isEmpty()) {
            // Right selects a, the first item, and Down enters it, so the position to keep
            // includes a folder below the root.
            QTest::keyClick(gallery.stripView(), Qt::Key_Right);
            QTest::keyClick(gallery.stripView(), Qt::Key_Down);
        }
        // Keeps the node and not its index: the sort moves rows, while the node pointer stays the
        // same and indexOfNode gives the new index for it.
        Node* node = nullptr;
        // siblingAtRow returns an invalid index past the last row, which ends the loop.
        for (QModelIndex i = model.index(0, 0, gallery.stripRoot()); i.isValid(); i = i.siblingAtRow(i.row() + 1)) {
            if (getNodePath(i) == itemPath)
                node = static_cast<Node*>(i.internalPointer());
        }
        QVERIFY(node);
        QVERIFY(gallery.revealIndex(model.indexOfNode(node, 0)));
        const int rowBefore = model.indexOfNode(node, 0).row();
        // The order is fixed: the position is noted while the old order still stands, and restored
        // only once the model has its new one.
        gallery.rememberPosition();
        model.reorder(TreeModelCol::Size);
        gallery.restorePosition();
        // The sort did move the item, and the gallery followed it.
        QVERIFY(model.indexOfNode(node, 0).row() != rowBefore);
        QCOMPARE(gallery.currentFolderPath(), folderPath);
        QCOMPARE(gallery.currentPath(), itemPath);
    }

    // A double click on a file reports it; on a folder it drills in and reports nothing.
    void doubleClick()
    {
        const QString root = dir.filePath(QStringLiteral("dclick"));
        TreeModel model;
        model.setRootNode(diskTree(root), localColumns());
        DirGalleryView gallery;
        gallery.resize(900, 600);
        gallery.setModel(&model, root);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QSignalSpy dclick(&gallery, &DirGalleryView::sigItemDClicked);
        DirGalleryStrip* strip = gallery.stripView();
        // The top level is a, b, c.txt, d.txt, so row 3 is d.txt; the next line confirms it before
        // the row is relied on.
        const QModelIndex file = model.index(3, 0);
        QCOMPARE(getNodePath(file), root + QStringLiteral("/d.txt"));
        // Emits the view's signal directly, so the test needs no cell position and does not depend
        // on the double-click interval.
        emit strip->doubleClicked(file);
        QCOMPARE(dclick.size(), 1);
        QCOMPARE(dclick.at(0).at(0).toString(), root + QStringLiteral("/d.txt"));
        emit strip->doubleClicked(model.index(0, 0));
        // The count stays at 1 from the file: the folder was entered and not reported.
        QCOMPARE(dclick.size(), 1);
        QCOMPARE(gallery.currentFolderPath(), root + QStringLiteral("/a"));
    }
};

// The class carries Q_OBJECT inside a source file, so the moc output has to be included after it,
// as the next line does.
GLIM_TEST_CLASS(TestDirGallery)
#include "tst_dirgallery.moc"
