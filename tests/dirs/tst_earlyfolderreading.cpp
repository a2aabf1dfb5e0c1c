// The reading of the program's folder started before its view: taken over for the same unchanged folder with the
// same order, giving what a reading started by the view gives; read anew otherwise; cancelled when nobody takes it.
#include "dirstestutil.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "viewers/dirs/folder/earlyfolderreading.h"
#include "viewers/dirs/folder/folderworker.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace dirstest;

namespace {

constexpr qint64 kLongAgo = 1600000000; // seconds since 1970

// The folder's modification time set to `secs`: one in the past counts as settled.
bool setFolderTime(const QString& path, qint64 secs)
{
    const timespec times[2] = {{secs, 0}, {secs, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool makeFolder(const QString& path, const QStringList& files)
{
    for (const QString& f : files) {
        if (!writeFile(path + u'/' + f, f.toUtf8()))
            return false;
    }
    return QDir().mkpath(path) && setFolderTime(path, kLongAgo);
}

struct Read {
    NodeFolderPtr root;
    QHash<QString, QIcon> icons;
    bool early = false;
};

// The worker's rows and icons for the path, and whether they came from the reading started early.
Read readRoot(const QString& path, TreeModelCol sort)
{
    Read r;
    FolderWorker worker;
    QSignalSpy ok(&worker, &FolderWorker::sigOk);
    QSignalSpy icons(&worker, &FolderWorker::sigIconsOk);
    worker.setRootPath(path, sort);
    r.early = worker.tookEarlyReading();
    if (!ok.wait(30000) || !QTest::qWaitFor([&] { return !icons.isEmpty(); }, 30000))
        return r;
    r.root = ok.first().at(0).value<NodeFolderPtr>();
    r.icons = icons.first().at(1).value<QHash<QString, QIcon>>();
    return r;
}

QImage image(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

// What a row shows, its icon aside.
QString rowText(const Node* n)
{
    QString row = n->name + u'|' + n->path + u'|' + QString::number(int(n->kind()));
    if (n->kind() == NodeKind::LocalFile) {
        const auto* f = static_cast<const LocalFileNode*>(n);
        row += QStringLiteral("|%1|%2|%3|%4|%5")
                   .arg(f->size)
                   .arg(f->typeName, f->times.modifiedText, f->times.createdText)
                   .arg(f->times.modifiedSecs);
    } else if (n->kind() == NodeKind::LocalFolder) {
        const auto* d = static_cast<const LocalFolderNode*>(n);
        row += QStringLiteral("|%1|%2|%3").arg(d->times.modifiedText).arg(int(d->loadState)).arg(d->children.size());
    }
    return row;
}

} // namespace

class TestEarlyFolderReading : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString shown;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        shown = dir.filePath("shown");
        QVERIFY(writeFile(shown + "/sub/inner.c", "x"));
        QVERIFY(QDir().mkpath(shown + "/empty"));
        QVERIFY(makeFolder(shown, {"b.txt", "A.png", "noext", "c.tar.gz"}));
    }

    // None may outlive its test, held or running.
    void cleanup()
    {
        QVERIFY(!glim_dirs::early_folder_reading::isHeld());
        QCOMPARE(glimtest::workerThreadsLeft(), 0);
    }

    // Taken whether its rows have come or not; rows and icons are those of a reading started by the view.
    void takenForTheSameFolder_data()
    {
        QTest::addColumn<bool>("waitForTheRows");
        QTest::newRow("taken at once") << false;
        QTest::newRow("taken after its rows") << true;
    }
    void takenForTheSameFolder()
    {
        QFETCH(bool, waitForTheRows);
        const Read fresh = readRoot(shown, TreeModelCol::Name);
        QVERIFY(fresh.root && !fresh.early);

        glim_dirs::early_folder_reading::start(shown);
        QVERIFY(glim_dirs::early_folder_reading::isHeld());
        if (waitForTheRows)
            QTRY_VERIFY_WITH_TIMEOUT(glim_dirs::early_folder_reading::heldHasRows(), 30000);
        const Read taken = readRoot(shown, TreeModelCol::Name);
        QVERIFY(taken.early);
        QVERIFY(taken.root);
        QCOMPARE(taken.root->path, fresh.root->path);
        QCOMPARE(taken.root->name, fresh.root->name);
        QCOMPARE(taken.root->loadState, FolderLoadState::Read);
        QCOMPARE(taken.root->children.size(), fresh.root->children.size());
        for (qsizetype i = 0; i < fresh.root->children.size(); ++i) {
            const Node* a = taken.root->children.at(i);
            const Node* b = fresh.root->children.at(i);
            QCOMPARE(rowText(a), rowText(b));
            QCOMPARE(a->parent, taken.root.data());
            if (a->kind() == NodeKind::LocalFile)
                QCOMPARE(image(static_cast<const FileNode*>(a)->icon), image(static_cast<const FileNode*>(b)->icon));
        }
        QCOMPARE(taken.icons.size(), fresh.icons.size());
        for (auto it = fresh.icons.cbegin(); it != fresh.icons.cend(); ++it) {
            QVERIFY(taken.icons.contains(it.key()));
            QCOMPARE(image(taken.icons.value(it.key())), image(it.value()));
        }
    }

    // Read anew, with what the folder holds now, when the held reading is not for it as it is.
    void readAnewOtherwise_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("held"); // whether the start held one at all
        QTest::newRow("another folder") << "other" << true;
        QTest::newRow("another order") << "order" << true;
        QTest::newRow("an entry added since") << "added" << true;
        QTest::newRow("the folder replaced") << "replaced" << true;
        QTest::newRow("entries changed just before the start") << "recent" << false;
    }
    void readAnewOtherwise()
    {
        QFETCH(QString, change);
        QFETCH(bool, held);
        const QString path = dir.filePath("case-" + change);
        QVERIFY(makeFolder(path, {"one.txt", "two.txt"}));
        if (change == "recent")
            QVERIFY(writeFile(path + "/three.txt", "3"));
        glim_dirs::early_folder_reading::start(change == "other" ? shown : path);
        QCOMPARE(glim_dirs::early_folder_reading::isHeld(), held);
        if (held)
            QTRY_VERIFY_WITH_TIMEOUT(glim_dirs::early_folder_reading::heldHasRows(), 30000);
        QStringList expected{"one.txt", "two.txt"};
        TreeModelCol sort = TreeModelCol::Name;
        if (change == "order") {
            sort = TreeModelCol::Size;
        } else if (change == "added") {
            // A time of its own, still settled: only the stamp tells.
            QVERIFY(writeFile(path + "/three.txt", "3"));
            QVERIFY(setFolderTime(path, kLongAgo + 60));
            expected << "three.txt";
        } else if (change == "replaced") {
            // Another folder at the same path, with the same time.
            QVERIFY(QDir().rename(path, path + "-gone"));
            QVERIFY(makeFolder(path, {"other.txt"}));
            expected = QStringList{"other.txt"};
        } else if (change == "recent") {
            expected << "three.txt";
        }
        const Read read = readRoot(path, sort);
        QVERIFY(!read.early);
        QVERIFY(!glim_dirs::early_folder_reading::isHeld());
        QVERIFY(read.root);
        QStringList names = childNames(read.root.data());
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
    }

    // One nobody takes goes after a while, its thread with it.
    void unclaimedIsCancelled()
    {
        glim_dirs::early_folder_reading::start(shown);
        QVERIFY(glim_dirs::early_folder_reading::isHeld());
        QTRY_VERIFY_WITH_TIMEOUT(!glim_dirs::early_folder_reading::isHeld(), 60000);
    }
};

GLIM_TEST_CLASS(TestEarlyFolderReading)
#include "tst_earlyfolderreading.moc"
