#include "support/flush.h"
#include "support/testsupport.h"
#include "utilities/filecollector.h"
#include "utilities/invokedlist.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

} // namespace

class TstFileCollector : public QObject {
    Q_OBJECT

private slots:
    void sameTypeList_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("previewed");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("suffix ignoring case")
            << QStringList{"a.JPG", "b.jpg", "c.png", "d.jpeg"} << "b.jpg" << QStringList{"a.JPG", "b.jpg"};
        QTest::newRow("last suffix only")
            << QStringList{"a.tar.gz", "b.gz", "c.tar"} << "a.tar.gz" << QStringList{"a.tar.gz", "b.gz"};
        QTest::newRow("no suffix") << QStringList{"README", "LICENSE", "x.txt"} << "README"
                                   << QStringList{"LICENSE", "README"};
        QTest::newRow("name order, no natural digits") << QStringList{"b9.txt", "b10.txt", "A.txt", "c.txt"} << "c.txt"
                                                       << QStringList{"A.txt", "b10.txt", "b9.txt", "c.txt"};
        QTest::newRow("hidden never listed")
            << QStringList{".h.txt", "v.txt", "w.txt"} << ".h.txt" << QStringList{"v.txt", "w.txt"};
        QTest::newRow("subfolders are not files")
            << QStringList{"a.txt", "dir.txt/inner"} << "a.txt" << QStringList{"a.txt"};
        QTest::newRow("folder lists sibling folders")
            << QStringList{"one/x", "two/x", "three.txt", ".hid/x"} << "two" << QStringList{"one", "two"};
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
        QVERIFY(FileCollector::GetSameTypeFileList(QStringLiteral("/")).isEmpty());
        QVERIFY(FileCollector::GetSameTypeFileList(QString()).isEmpty());
        if (::geteuid() == 0)
            return; // root reads everything
        QTemporaryDir dir;
        touch(dir.filePath("a.txt"));
        touch(dir.filePath("b.txt"));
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
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("a.txt").left(1)); // pre: a
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("a-name-that-is-twenty-s..."));

        touch(dir.filePath("c.txt"));
        QTRY_VERIFY(spy.count() >= 2);
        QCOMPARE(spy.last().at(1).toString(), QStringLiteral("c"));

        c.reset();
        const int before = int(spy.count());
        // A watcher of our own sees the same change at the same moment: once it has, a watch the reset wrongly
        // kept would have reported too.
        QFileSystemWatcher sentinel({dir.path()});
        QSignalSpy seen(&sentinel, &QFileSystemWatcher::directoryChanged);
        touch(dir.filePath("d.txt"));
        QVERIFY(seen.wait(10000));
        QVERIFY(glimtest::flushPostedEvents());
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
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toString(), QString());
        QCOMPARE(spy.last().at(1).toString(), QString());

        spy.clear();
        c.setFolder(QString()); // nothing announced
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
        QCOMPARE(spy.last().at(0).toString(), n25); // 25 stays whole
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
        QTest::newRow("prev from first") << abc << "prev"
                                         << "A"
                                         << "B" << QStringList{"B", "C", "A"};
        QTest::newRow("prev from last") << QStringList{"C", "A", "B"} << "prev"
                                        << "C"
                                        << "A" << QStringList{"A", "B", "C"};
        QTest::newRow("next from first") << abc << "next"
                                         << "A"
                                         << "C" << QStringList{"C", "A", "B"};
        QTest::newRow("next again") << QStringList{"C", "A", "B"} << "next"
                                    << "C"
                                    << "B" << QStringList{"B", "C", "A"};
        QTest::newRow("prev from not first") << abc << "prev"
                                             << "B"
                                             << "C" << QStringList{"C", "A", "B"};
        QTest::newRow("next from not first") << abc << "next"
                                             << "B"
                                             << "C" << QStringList{"C", "A", "B"};
        QTest::newRow("unknown current is added") << QStringList{"A", "B"} << "prev"
                                                  << "X" << QString() << QStringList{"X", "A", "B"};
        QTest::newRow("unknown current next") << QStringList{"A", "B"} << "next"
                                              << "X" << QString() << QStringList{"X", "A", "B"};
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
        list.add("A");
        QCOMPARE(list.entries(), (QStringList{"A", "B"}));
        // prev and next undo each other; adding the answer changes nothing.
        const QString p = list.prev("A");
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
