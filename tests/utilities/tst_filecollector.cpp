/*
 * Checks how files of the same type are listed, how neighbours are picked and announced, and how
 * the ring of invoked entries turns. Listing rules are tested by direct calls on temporary
 * folders. The asynchronous tests drive setFolder() or requestList() and read
 * sigSiblingFilesChanged or a callback; a ListingGate put in as the lister holds listings back and
 * counts them, which makes the order of answers certain. To show that something does not happen,
 * the tests first let pending events and listings finish and then compare counts. The ring tests
 * need no files.
 */
#include "support/flush.h"
#include "support/listinggate.h"
#include "support/testsupport.h"
#include "utilities/filecollector.h"
#include "utilities/invokedlist.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Makes missing parent folders too, so "one/x" is how a test gets a folder named "one". The file
// is closed when f goes out of scope.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

QStringList names(const QList<QFileInfo>& list)
{
    QStringList out;
    for (const QFileInfo& fi : list)
        out << fi.fileName();
    return out;
}

// The names in one announcement, the previous neighbour first and the next one second. The index
// must be below spy.count().
QStringList announced(const QSignalSpy& spy, qsizetype at)
{
    return {spy.at(at).at(0).toString(), spy.at(at).at(1).toString()};
}

// Touches `name` in `dir` and waits until a watcher of our own has seen it and every listing begun has answered: a
// watch the collector wrongly kept would have listed, and announced, by then.
bool changeSeenEverywhere(const QTemporaryDir& dir, const QString& name)
{
    // Must exist before the file is touched, or the change could be missed and the wait would run
    // its full 10 seconds.
    QFileSystemWatcher sentinel({dir.path()});
    QSignalSpy seen(&sentinel, &QFileSystemWatcher::directoryChanged);
    touch(dir.filePath(name));
    // The order matters: the change has to be seen first, then queued events are delivered, which
    // may begin a listing, and only then is it useful to wait for listings to settle.
    return seen.wait(10000) && glimtest::flushPostedEvents() && glimtest::listingsSettled();
}

} // namespace

class TstFileCollector : public QObject {
    Q_OBJECT

private slots:
    // Some tests hold one listing while another runs.
    void initTestCase()
    {
        // A held listing keeps its thread busy. One test holds two at once and another needs a
        // second listing to finish beside a held one, which a pool of one thread could not do. A
        // larger pool is left as it is.
        if (QThreadPool::globalInstance()->maxThreadCount() < 4)
            QThreadPool::globalInstance()->setMaxThreadCount(4);
    }

    void sameTypeList_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("previewed");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("suffix ignoring case")
            << QStringList{"a.JPG", "b.jpg", "c.png", "d.jpeg"} << "b.jpg" << QStringList{"a.JPG", "b.jpg"};
        // The type is what follows the last dot: a.tar.gz counts as gz, so b.gz belongs with it
        // and c.tar does not.
        QTest::newRow("last suffix only")
            << QStringList{"a.tar.gz", "b.gz", "c.tar"} << "a.tar.gz" << QStringList{"a.tar.gz", "b.gz"};
        QTest::newRow("no suffix") << QStringList{"README", "LICENSE", "x.txt"} << "README"
                                   << QStringList{"LICENSE", "README"};
        // Names are compared character by character, so b10 comes before b9 because 1 sorts before
        // 9. Case is ignored, or the order of A and b would not show it; digits are simply not
        // read as numbers.
        QTest::newRow("name order, no natural digits") << QStringList{"b9.txt", "b10.txt", "A.txt", "c.txt"} << "c.txt"
                                                       << QStringList{"A.txt", "b10.txt", "b9.txt", "c.txt"};
        // The previewed file still supplies the suffix, but being hidden it is missing from its
        // own list.
        QTest::newRow("hidden never listed")
            << QStringList{".h.txt", "v.txt", "w.txt"} << ".h.txt" << QStringList{"v.txt", "w.txt"};
        // touch() makes dir.txt a folder here, so its matching suffix must not bring it in.
        QTest::newRow("subfolders are not files")
            << QStringList{"a.txt", "dir.txt/inner"} << "a.txt" << QStringList{"a.txt"};
        QTest::newRow("folder lists sibling folders")
            << QStringList{"one/x", "two/x", "three.txt", ".hid/x"} << "two" << QStringList{"one", "two"};
        // gone.md is never created; the list is built from the path alone.
        QTest::newRow("missing path uses its suffix")
            << QStringList{"a.md", "b.md"} << "gone.md" << QStringList{"a.md", "b.md"};
    }

    void sameTypeList()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, previewed);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const QString& f : files)
            touch(dir.filePath(f));
        QCOMPARE(names(FileCollector::GetSameTypeFileList(dir.filePath(previewed))), expected);
    }

    void unreadableAndRoot()
    {
        // The root folder has no siblings and an empty path names nothing, so both give an empty
        // list.
        QVERIFY(FileCollector::GetSameTypeFileList(QStringLiteral("/")).isEmpty());
        QVERIFY(FileCollector::GetSameTypeFileList(QString()).isEmpty());
        if (::geteuid() == 0)
            return; // root reads everything
        QTemporaryDir dir;
        touch(dir.filePath("a.txt"));
        touch(dir.filePath("b.txt"));
        // Write-only for its owner: the name is still visible in the folder, but the file can't be
        // read and must be left out.
        QFile::setPermissions(dir.filePath("b.txt"), QFile::WriteOwner);
        QCOMPARE(names(FileCollector::GetSameTypeFileList(dir.filePath("a.txt"))), QStringList{"a.txt"});
    }

    void neighbours_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward wraps") << "z.txt" << true << "x.txt";
        QTest::newRow("backward") << "z.txt" << false << "y.txt";
        QTest::newRow("backward wraps") << "x.txt" << false << "z.txt";
        QTest::newRow("middle forward") << "y.txt" << true << "z.txt";
        // A path that isn't in the list gives the first entry whichever way the step goes:
        // backward here, forward in the next row.
        QTest::newRow("not listed") << "q.txt" << false << "x.txt";
        QTest::newRow("other case is another path") << "Y.txt" << true << "x.txt";
    }

    void neighbours()
    {
        QFETCH(QString, current);
        QFETCH(bool, forward);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const char* f : {"x.txt", "y.txt", "z.txt"})
            touch(dir.filePath(f));
        FileCollector c;
        const auto list = FileCollector::GetSameTypeFileList(dir.filePath("x.txt"));
        QCOMPARE(c.neighbourOf(forward, list, dir.filePath(current)).fileName(), expected);
        // With no list to choose from, the result is a QFileInfo without a file name.
        QVERIFY(c.neighbourOf(true, {}, dir.filePath(current)).fileName().isEmpty());
    }

    void announcesAndFollowsTheFolder()
    {
        QTemporaryDir dir;
        touch(dir.filePath("a.txt"));
        touch(dir.filePath("b.txt"));
        touch(dir.filePath("a-name-that-is-twenty-sixx.txt")); // 26 units before the suffix
        FileCollector c;
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        c.setFolder(dir.filePath("b.txt"));
        // Zero right after the call shows that setFolder() returns before the answer; the signal
        // needs the event loop, which spy.wait() runs.
        QCOMPARE(spy.count(), 0); // listed off this thread
        QVERIFY(spy.wait());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("a.txt").left(1)); // pre: a
        // The order is a-name..., a, b, since "-" sorts before ".", so the step after b wraps to
        // the long name. Its 26 units are over the limit and become the first 23 plus three dots.
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("a-name-that-is-twenty-s..."));

        touch(dir.filePath("c.txt"));
        // One new file may be reported more than once, so the count is a lower bound and the last
        // announcement is the one read.
        QTRY_VERIFY(spy.count() >= 2);
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("c"));

        c.reset();
        // Taken after reset(), so that d.txt must not raise it if the folder is no longer watched.
        const int before = int(spy.count());
        QVERIFY(changeSeenEverywhere(dir, "d.txt"));
        QCOMPARE(int(spy.count()), before);
    }

    void singleCandidateAnnouncesNothing()
    {
        QTemporaryDir dir;
        touch(dir.filePath("only.pdf"));
        touch(dir.filePath("other.txt"));
        touch(dir.filePath(".gitignore"));
        FileCollector c;
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        c.setFolder(dir.filePath("only.pdf"));
        QVERIFY(spy.wait());
        // The signal does come once, with both names empty: a file alone of its type is not its
        // own neighbour.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toString(), QString());
        QCOMPARE(spy.last().at(1).toString(), QString());

        spy.clear();
        c.setFolder(QString()); // nothing announced
        QVERIFY(glimtest::listingsSettled());
        QCOMPARE(spy.count(), 0);
    }

    void displayNameLengths()
    {
        QTemporaryDir dir;
        const QString n25 = QString(25, 'k');
        touch(dir.filePath(n25 + ".log"));
        touch(dir.filePath("m.log"));
        FileCollector c;
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        c.setFolder(dir.filePath("m.log"));
        QVERIFY(spy.wait());
        // With two files in the list, m.log has the same neighbour on both sides; reading one side
        // is enough.
        QCOMPARE(spy.last().at(0).toString(), n25); // 25 stays whole
    }

    // The listing sorts what it read as the folder listing does; names equal ignoring case may come either way, so
    // there are none here.
    void orderIsTheFolderListings()
    {
        QTemporaryDir dir;
        // The names mix cases, punctuation and letters whose case folding is special, such as the
        // long s and the three sigmas. The digits after the sigmas keep those names different even
        // when case is ignored, so their order is fixed.
        const QStringList files{"t.txt",  "\u017Fa.txt", "sb.txt", "_x.txt", "[y.txt", "Zz.txt",  "\u00E9.txt",
                                "E2.txt", "\u03A31.txt", "\u03C32.txt", "\u03C23.txt", "\u00DF.txt", "ss.txt", "10.txt",
                                "9.txt",  "a b.txt",     "a.b.txt"};
        for (const QString& f : files)
            touch(dir.filePath(f));
        const QStringList listing = names(QDir(dir.path()).entryInfoList(QDir::Files | QDir::Readable));
        // Makes sure each name really became a separate readable file before the two orders are
        // compared.
        QCOMPARE(listing.size(), files.size());
        QCOMPARE(names(FileCollector::GetSameTypeFileList(dir.filePath("t.txt"))), listing);
    }

    // Past the bound on candidates, or on entries read (ten times as many), the listing is empty and says so once.
    void entryBound_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("others"); // files of another type beside them
        QTest::addColumn<QString>("previewed");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QStringList>("expected"); // empty: over the bound

        QTest::newRow("candidates at the bound") << QStringList{"a.txt", "b.txt", "c.txt"} << 5 << "a.txt" << 3
                                                 << QStringList{"a.txt", "b.txt", "c.txt"};
        QTest::newRow("one candidate over") << QStringList{"a.txt", "b.txt", "c.txt", "d.txt"} << 0 << "b.txt" << 3
                                            << QStringList();
        // 2 candidates and 18 others are 20 entries, exactly ten times the bound of 2; the next
        // row has 21 and gets nothing, though its candidates are still within the bound.
        QTest::newRow("entries read at the bound")
            << QStringList{"a.txt", "b.txt"} << 18 << "a.txt" << 2 << QStringList{"a.txt", "b.txt"};
        QTest::newRow("one entry read over") << QStringList{"a.txt", "b.txt"} << 19 << "a.txt" << 2 << QStringList();
        QTest::newRow("folders at the bound")
            << QStringList{"one/x", "two/x", "three/x"} << 0 << "two" << 3 << QStringList{"one", "three", "two"};
        QTest::newRow("folders over") << QStringList{"one/x", "two/x", "three/x"} << 0 << "two" << 2 << QStringList();
    }

    void entryBound()
    {
        QFETCH(QStringList, files);
        QFETCH(int, others);
        QFETCH(QString, previewed);
        QFETCH(int, bound);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const QString& f : files)
            touch(dir.filePath(f));
        for (int i = 0; i < others; ++i)
            touch(dir.filePath(QStringLiteral("other%1.dat").arg(i)));
        const QRegularExpression line(QStringLiteral("no same-type navigation in"));
        if (expected.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, line);
        // ignoreMessage() uses up one matching warning, and any further one fails the test. A row
        // over the bound must therefore warn exactly once, and a row within it not at all.
        QTest::failOnWarning(line);
        QCOMPARE(names(FileCollector::listSameType(dir.filePath(previewed), bound)), expected);
    }

    // A folder over the bound has no neighbours.
    void overTheBoundAnnouncesNoNames()
    {
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.txt", "c.txt"})
            touch(dir.filePath(f));
        FileCollector c;
        // Lowers the bound to 2 so that three small files are enough to exceed it.
        c.setListerForTest([](const QString& path) { return FileCollector::listSameType(path, 2); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no same-type navigation in")));
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        c.setFolder(dir.filePath("a.txt"));
        QVERIFY(spy.wait());
        // The announcement still arrives, with two empty names, so a listener hears that there is
        // nothing to step to.
        QCOMPARE(announced(spy, 0), (QStringList{QString(), QString()}));
    }

    // setFolder(A) then setFolder(B) while A's listing is out: only B's names are announced, and A's watch is gone
    // with its listing.
    void supersededListingNeverAnnounced()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        for (const char* f : {"a1.txt", "a2.txt", "a3.txt"})
            touch(a.filePath(f));
        for (const char* f : {"b1.txt", "b2.txt"})
            touch(b.filePath(f));
        // Declared before the collector and so destroyed after it; the collector keeps a lister
        // obtained from this gate.
        glimtest::ListingGate gate;
        FileCollector c;
        c.setListerForTest(gate.lister());
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        gate.hold();
        c.setFolder(a.filePath("a1.txt"));
        // Waits until A's listing has really begun, so that the second setFolder() overtakes a
        // listing that is out and not one still to start.
        QTRY_COMPARE(gate.held(), 1);
        // A's listing stays held while new ones pass, which lets B answer first and A come late,
        // after release().
        gate.stopHolding();
        c.setFolder(b.filePath("b1.txt"));
        QVERIFY(spy.wait());
        gate.release();
        QVERIFY(glimtest::listingsSettled());
        QCOMPARE(gate.started(), 2);
        QCOMPARE(spy.count(), 1);
        // b1 has a single sibling, so stepping either way reaches b2.
        QCOMPARE(announced(spy, 0), (QStringList{"b2", "b2"}));

        QVERIFY(changeSeenEverywhere(a, "a4.txt"));
        // Still two listings after a change in A: had its watch survived, the new file would have
        // begun a third.
        QCOMPARE(gate.started(), 2);
        QCOMPARE(spy.count(), 1);
    }

    // A reset drops the answer on its way, and the watch that came with it.
    void resetDropsPendingAnswer()
    {
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.txt"})
            touch(dir.filePath(f));
        glimtest::ListingGate gate;
        FileCollector c;
        c.setListerForTest(gate.lister());
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        gate.hold();
        c.setFolder(dir.filePath("a.txt"));
        QTRY_COMPARE(gate.held(), 1);
        c.reset();
        gate.release();
        QVERIFY(glimtest::listingsSettled());
        QCOMPARE(spy.count(), 0);

        QVERIFY(changeSeenEverywhere(dir, "c.txt"));
        // No listing beyond the dropped one, so the folder's change reached no watch.
        QCOMPARE(gate.started(), 1);
        QCOMPARE(spy.count(), 0);
    }

    // The collector goes while its listings are out: their answers find nothing to touch.
    void destroyedWithListingsOut()
    {
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.txt"})
            touch(dir.filePath(f));
        glimtest::ListingGate gate;
        auto* c = new FileCollector;
        c->setListerForTest(gate.lister());
        // The callback writes here by reference, so this must live until the listings have
        // settled.
        bool answered = false;
        gate.hold();
        c->setFolder(dir.filePath("a.txt"));
        c->requestList(dir.filePath("a.txt"), [&answered](const QList<QFileInfo>&) { answered = true; });
        // Both listings are out together: the one for the folder does not make the request wait.
        QTRY_COMPARE(gate.held(), 2);
        delete c;
        gate.release();
        QVERIFY(glimtest::listingsSettled());
        QVERIFY(!answered);
    }

    // Changes that come while a listing is out give one more listing after it, however many they are.
    void burstOfChangesListsOnceMore()
    {
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.txt"})
            touch(dir.filePath(f));
        glimtest::ListingGate gate;
        FileCollector c;
        c.setListerForTest(gate.lister());
        QSignalSpy spy(&c, &FileCollector::sigSiblingFilesChanged);
        c.setFolder(dir.filePath("a.txt"));
        QVERIFY(spy.wait());
        QCOMPARE(gate.started(), 1);

        gate.hold();
        touch(dir.filePath("c.txt"));
        // c.txt has begun the second listing, now held; the changes below arrive while it is out.
        QTRY_COMPARE(gate.held(), 1);
        QFileSystemWatcher sentinel({dir.path()});
        QSignalSpy seen(&sentinel, &QFileSystemWatcher::directoryChanged);
        for (int i = 0; i < 50; ++i)
            touch(dir.filePath(QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(seen.wait(10000));
        // The burst may be reported in several pieces, so the record is emptied and a separate
        // change, z.txt, is awaited. flushPostedEvents() then lets the collector take in what is
        // queued before the count is read.
        seen.clear();
        touch(dir.filePath("z.txt"));
        QVERIFY(seen.wait(10000));
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(gate.started(), 2);

        gate.release();
        // The three announcements are the first listing, the held one and a single follow-up for
        // all 51 later files.
        QTRY_COMPARE(spy.count(), 3);
        QVERIFY(glimtest::listingsSettled());
        QCOMPARE(gate.started(), 3);
        QCOMPARE(spy.count(), 3);
        // Only a listing begun after the burst is sure to hold z.txt. From a.txt, the step back
        // wraps to z and the step forward gives b.
        QCOMPARE(announced(spy, 2), (QStringList{"z", "b"}));
    }

    // One request is listed at a time; one made meanwhile waits, and a later one takes its place.
    void requestsOneAtATime()
    {
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.txt", "c.txt"})
            touch(dir.filePath(f));
        glimtest::ListingGate gate;
        FileCollector c;
        c.setListerForTest(gate.lister());
        QStringList answers;
        auto answer = [&answers](const char* name) {
            // The name is captured as a pointer, which is fine for the string literals passed in;
            // answers is captured by reference and outlives the collector's callbacks here, as the
            // listings settle before the test ends.
            return [&answers, name](const QList<QFileInfo>& list) {
                answers << QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(list.size());
            };
        };
        gate.hold();
        c.requestList(dir.filePath("a.txt"), answer("first"));
        QTRY_COMPARE(gate.held(), 1);
        c.requestList(dir.filePath("a.txt"), answer("second"));
        c.requestList(dir.filePath("b.txt"), answer("third"));
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(gate.started(), 1);
        QVERIFY(answers.isEmpty());
        gate.release();
        QTRY_COMPARE(answers.size(), 2);
        QVERIFY(glimtest::listingsSettled());
        // The second request was replaced while it waited and its callback is not called, so two
        // listings serve three requests.
        QCOMPARE(answers, (QStringList{"first:3", "third:3"}));
        QCOMPARE(gate.started(), 2);
    }
};

class TstInvokedList : public QObject {
    Q_OBJECT
private slots:
    void ring_data()
    {
        QTest::addColumn<QStringList>("start"); // first entry is current
        QTest::addColumn<QString>("op");        // "prev" or "next"
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("after");

        const QStringList abc{"A", "B", "C"};
        // prev() answers with the entry after the current one and turns the ring until that entry
        // is first: A B C becomes B C A.
        QTest::newRow("prev from first") << abc << "prev"
                                         << "A"
                                         << "B" << QStringList{"B", "C", "A"};
        QTest::newRow("prev from last") << QStringList{"C", "A", "B"} << "prev"
                                        << "C"
                                        << "A" << QStringList{"A", "B", "C"};
        // next() turns the other way: the last entry, C, comes to the front and is the answer.
        QTest::newRow("next from first") << abc << "next"
                                         << "A"
                                         << "C" << QStringList{"C", "A", "B"};
        QTest::newRow("next again") << QStringList{"C", "A", "B"} << "next"
                                    << "C"
                                    << "B" << QStringList{"B", "C", "A"};
        QTest::newRow("prev from not first") << abc << "prev"
                                             << "B"
                                             << "C" << QStringList{"C", "A", "B"};
        // The answer is the last entry, C, just as it is from A: the place of the current entry in
        // the list does not change it.
        QTest::newRow("next from not first") << abc << "next"
                                             << "B"
                                             << "C" << QStringList{"C", "A", "B"};
        // An entry the ring doesn't know is put in front and there is no answer yet, so the caller
        // gets an empty string.
        QTest::newRow("unknown current is added") << QStringList{"A", "B"} << "prev"
                                                  << "X" << QString() << QStringList{"X", "A", "B"};
        QTest::newRow("unknown current next") << QStringList{"A", "B"} << "next"
                                              << "X" << QString() << QStringList{"X", "A", "B"};
        // With fewer than two entries the ring is left untouched, so here X is not added.
        QTest::newRow("single entry") << QStringList{"A"} << "next"
                                      << "X" << QString() << QStringList{"A"};
        QTest::newRow("case counts") << QStringList{"C:/a", "B"} << "prev"
                                     << "c:/a" << QString() << QStringList{"c:/a", "C:/a", "B"};
    }

    void ring()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, op);
        QFETCH(QString, current);
        QFETCH(QString, answer);
        QFETCH(QStringList, after);
        InvokedList list;
        // add() puts an entry in front, so the list is filled from the back to end up in the order
        // of start.
        for (auto it = start.crbegin(); it != start.crend(); ++it)
            list.add(*it);
        QCOMPARE(list.entries(), start);
        QCOMPARE(op == "prev" ? list.prev(current) : list.next(current), answer);
        QCOMPARE(list.entries(), after);
    }

    void addRules()
    {
        InvokedList list;
        list.add(QString());
        QVERIFY(list.entries().isEmpty());
        list.add("A");
        list.add("B");
        // Adding a known entry moves it to the front without a duplicate: B A becomes A B.
        list.add("A");
        QCOMPARE(list.entries(), (QStringList{"A", "B"}));
        // prev and next undo each other; adding the answer changes nothing.
        const QString p = list.prev("A");
        // p is B and the ring is now B A. Adding B keeps that order, and next("B") then brings A
        // back to the front.
        list.add(p);
        QCOMPARE(list.next(p), QStringLiteral("A"));
        QCOMPARE(list.entries(), (QStringList{"A", "B"}));
        list.clear();
        QVERIFY(list.entries().isEmpty());
    }
};

GLIM_TEST_CLASS(TstFileCollector)
GLIM_TEST_CLASS(TstInvokedList)
#include "tst_filecollector.moc"
