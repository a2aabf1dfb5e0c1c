// The folder reader and worker on folders the test makes: nodes and their fields, placeholders, hidden entries,
// failures, one reader per path, and a sub-folder spliced into the tree model.
#include "dirstestutil.h"
#include "platform/registry.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "utilities/glimthread.h"
#include "viewers/dirs/folder/folderdatareader.h"
#include "viewers/dirs/folder/folderworker.h"
#include "viewers/dirs/treemodel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTreeView>
#include <sys/stat.h>

using namespace dirstest;
using namespace glim::platform;

namespace {
// Shared by the delete and the create below, so both act on one key.
const QString kExplorerKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");

// Puts the setting into one of two states: a fresh key holding only Hidden = 1, or no key at all.
// It lives in the registry rather than in a worker, so it carries over from one test to the next
// until another call changes it.
void setShowHidden(bool show)
{
    // Deleting comes first so that no value of an earlier call survives; with show false the key
    // stays absent instead of holding Hidden = 0.
    RegistryKey::deleteTree(RegistryRoot::HKCU, kExplorerKey);
    if (show)
        RegistryKey::create(RegistryRoot::HKCU, kExplorerKey).setValue("Hidden", RegistryValue::dword(1));
}

// Searches the direct children only, by exact name and letter case, and returns nullptr when
// nothing matches. Callers that cast the result and use it at once rely on the name being in the
// listing.
Node* child(const FolderNode* f, const QString& name)
{
    for (Node* n : f->children)
        if (n->name == name)
            return n;
    return nullptr;
}

// Starts a root read and turns its signals into a return value: the tree on sigOk, a null pointer
// on sigErr or after 30 seconds without an answer. err is written only on sigErr, so a timeout
// leaves it as it was.
NodeFolderPtr readRoot(FolderWorker& worker, const QString& path, TreeModelCol sort = TreeModelCol::Name,
                       QString* err = nullptr)
{
    // Both spies must be listening before setRootPath, or an early answer would be missed and the
    // wait would run to its end.
    QSignalSpy ok(&worker, &FolderWorker::sigOk);
    QSignalSpy failed(&worker, &FolderWorker::sigErr);
    worker.setRootPath(path, sort);
    // qWaitFor processes events while it waits, so queued signals can be delivered; a plain
    // blocking sleep would hold them back.
    if (!QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, 30000))
        return {};
    if (err && !failed.isEmpty())
        *err = failed.first().at(0).toString();
    // The returned pointer keeps the tree alive after the spy that recorded it is gone.
    return ok.isEmpty() ? NodeFolderPtr() : ok.first().at(0).value<NodeFolderPtr>();
}
} // namespace

// The tests share one folder that is built once. Tests needing other content make their own
// sub-folder beside "tree" instead of changing it, because several tests compare its listing or
// its entries exactly.
class TestFolderReader : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private slots:
    // A reader whose worker went keeps running to its end; none may outlive its test and log after the last one.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }

    // QtTest runs this once before the tests and skips them all if it fails. The fixture mixes
    // letter cases, hidden names, a file without a suffix, and sub-folders that hold a visible
    // entry, only a hidden one, or nothing.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(dir.filePath("tree/a.txt"), "aaaa"));
        // The upper-case name serves two checks: by character code "B" (0x42) would come before
        // "a" (0x61), so the listing shows that order ignores case, and the suffix must still
        // count as the same kind as "txt".
        QVERIFY(writeFile(dir.filePath("tree/B.TXT"), "bb"));
        QVERIFY(writeFile(dir.filePath("tree/README"), "r"));
        QVERIFY(writeFile(dir.filePath("tree/.gitignore"), "g"));
        QVERIFY(writeFile(dir.filePath("tree/full/x.c"), "x"));
        QVERIFY(writeFile(dir.filePath("tree/onlyhidden/.secret"), "s"));
        QVERIFY(QDir().mkpath(dir.filePath("tree/empty")));
        QVERIFY(QDir().mkpath(dir.filePath("emptyroot")));
        QFile big(dir.filePath("tree/huge.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 5 << 30 is 5368709120, above the 32-bit limit of 4294967296; a size cut to 32 bits would
        // come out as 1073741824. The cast precedes the shift because the result does not fit an
        // int.
        QVERIFY(big.resize(qint64(5) << 30)); // sparse: sizes above 4 GiB
        big.close();
        // The link sits beside "tree", not in it, so it does not show up in that folder's listing.
        QVERIFY(QFile::link(dir.filePath("tree"), dir.filePath("treelink")));
    }

    void readsAFolder()
    {
        setShowHidden(false);
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, dir.filePath("tree"), TreeModelCol::Name);
        QVERIFY(root);
        QCOMPARE(root->kind(), NodeKind::LocalFolder);
        QCOMPARE(root->name, QStringLiteral("tree"));
        QCOMPARE(root->path, dir.filePath("tree"));
        QCOMPARE(root->loadState, FolderLoadState::Read);
        // Folders come before files, and each group is ordered without regard to case.
        // ".gitignore" is absent because hidden entries are switched off.
        QCOMPARE(childNames(root.data()),
                 (QStringList{"empty", "full", "onlyhidden", "a.txt", "B.TXT", "huge.bin", "README"}));
        // "full" holds x.c, so it is listed as Unread with one placeholder child that stands in
        // for the content until the folder is expanded.
        auto* full = static_cast<LocalFolderNode*>(child(root.data(), "full"));
        QCOMPARE(full->loadState, FolderLoadState::Unread);
        QCOMPARE(full->children.size(), 1);
        QCOMPARE(full->children.first()->kind(), NodeKind::PlaceHolder);
        QCOMPARE(full->children.first()->parent, full);
        // Hidden entries count for the placeholder even when they are not shown.
        QCOMPARE(static_cast<FolderNode*>(child(root.data(), "onlyhidden"))->loadState, FolderLoadState::Unread);
        // With nothing inside there is nothing left to load: the folder counts as Read at once and
        // gets no placeholder.
        auto* empty = static_cast<FolderNode*>(child(root.data(), "empty"));
        QCOMPARE(empty->loadState, FolderLoadState::Read);
        QVERIFY(empty->children.isEmpty());

        auto* a = static_cast<LocalFileNode*>(child(root.data(), "a.txt"));
        auto* b = static_cast<LocalFileNode*>(child(root.data(), "B.TXT"));
        QCOMPARE(a->size, 4u);
        QCOMPARE(a->path, dir.filePath("tree/a.txt"));
        QCOMPARE(a->parent, root.data());
        QVERIFY(!a->typeName.isEmpty());
        QCOMPARE(a->typeName, b->typeName); // one suffix, one type text
        // Equal cache keys mean that both files share one icon, not merely two that look alike.
        QCOMPARE(a->icon.cacheKey(), b->icon.cacheKey());
        QVERIFY(!a->icon.isNull());
        QVERIFY(!a->icon.pixmap(16, 16).isNull()); // made on the reader's thread, painted here
        // The expected time is taken from the file itself, since it depends on when the fixture
        // was written.
        const qint64 mtime = QFileInfo(a->path).lastModified().toSecsSinceEpoch();
        QCOMPARE(a->times.modifiedSecs, mtime);
        QCOMPARE(a->times.modifiedText, QDateTime::fromSecsSinceEpoch(mtime).toString(
                                            QLocale::system().dateFormat(QLocale::ShortFormat) + " hh:mm"));
        QVERIFY(!a->times.hidden);
        QCOMPARE(static_cast<LocalFileNode*>(child(root.data(), "huge.bin"))->size, quint64(5) << 30);
    }

    // The root folder's file icons come after its rows, one per suffix; the model gives them to its files by suffix
    // and tells the views only when an icon changed.
    void rootIconsComeAfterTheRows()
    {
        setShowHidden(false);
        FolderWorker worker;
        // Attached before the read: readRoot returns as soon as the rows are there, and the icons
        // arrive in a signal of their own that may follow closely.
        QSignalSpy icons(&worker, &FolderWorker::sigIconsOk);
        const NodeFolderPtr root = readRoot(worker, dir.filePath("tree"), TreeModelCol::Name);
        QVERIFY(root);
        QTRY_COMPARE_WITH_TIMEOUT(icons.count(), 1, 30000);
        QCOMPARE(icons.first().at(0).toString(), dir.filePath("tree"));
        const auto bySuffix = icons.first().at(1).value<QHash<QString, QIcon>>();
        // A hash has no fixed order, so the keys are sorted before they are compared.
        QStringList suffixes = bySuffix.keys();
        suffixes.sort();
        // Four visible files give three keys, because "TXT" and "txt" fall together in lower case.
        // The three sub-folders and the hidden .gitignore add none.
        QCOMPARE(suffixes, (QStringList{"", "bin", "txt"})); // README, huge.bin, a.txt and B.TXT
        for (const QIcon& icon : bySuffix)
            QVERIFY(!icon.pixmap(16, 16).isNull());

        TreeModel model;
        // The model works on the nodes of root themselves, so the checks below can read the new
        // icons straight from root.
        model.setRootNode(root, {{TreeModelCol::Name, QStringLiteral("Name")}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        const QIcon text(red);
        model.setFileIcons({{QStringLiteral("txt"), text}});
        // Two files changed, yet one signal is enough: a.txt and B.TXT are neighbouring rows, 3
        // and 4 after the three folders.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
        for (const char* name : {"a.txt", "B.TXT"})
            QCOMPARE(static_cast<LocalFileNode*>(child(root.data(), name))->icon.cacheKey(), text.cacheKey());
        // README's suffix is not among the icons passed in, so it keeps the one it had.
        QVERIFY(static_cast<LocalFileNode*>(child(root.data(), "README"))->icon.cacheKey() != text.cacheKey());
        // Giving the same icon again changes nothing, so the count of signals must stay at one.
        model.setFileIcons({{QStringLiteral("txt"), text}});
        QCOMPARE(changed.count(), 1);
        // A sub-folder's reader gives its icons with its rows.
        QSignalSpy sub(&worker, &FolderWorker::sigSubOk);
        worker.expandSubFolder(dir.filePath("tree/full"), TreeModelCol::Name);
        QVERIFY(sub.wait(30000));
        const NodeFolderPtr full = sub.first().at(0).value<NodeFolderPtr>();
        QVERIFY(full && !full->children.isEmpty());
        QVERIFY(!static_cast<LocalFileNode*>(full->children.first())->icon.isNull());
        // Still one: reading the sub-folder has not sent a second icon signal.
        QCOMPARE(icons.count(), 1);
    }

    // A folder large enough for its entries' status to be read on several threads: every entry once, each with
    // its own size and kind, a dangling link described as the link itself.
    void largeFolderReadsEveryEntryOnce()
    {
        setShowHidden(false);
        const QString many = dir.filePath("many");
        constexpr int kFiles = 10000;
        // Filled in the order the sort should give: the folders d0 to d3, then "dangling", then
        // the files, since "d" comes before "f".
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            QVERIFY(QDir().mkpath(many + QStringLiteral("/d%1").arg(i)));
            expected << QStringLiteral("d%1").arg(i);
        }
        QVERIFY(QFile::link(many + QStringLiteral("/nowhere"), many + QStringLiteral("/dangling")));
        expected << QStringLiteral("dangling");
        for (int i = 0; i < kFiles; ++i) {
            // Padding to five digits makes name order equal to number order; without it "f10"
            // would sort before "f2" and the index arithmetic below would fail.
            const QString name = QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'));
            // Sizes run from 0 to 6 and start over, so i = 6 gives 6 and i = 7 gives 0. Neighbours
            // always differ, which exposes an entry that was given the status of the one beside
            // it.
            QVERIFY(writeFile(many + u'/' + name, QByteArray(i % 7, 'x')));
            expected << name;
        }
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, many, TreeModelCol::Name);
        QVERIFY(root);
        // Comparing the whole list catches lost, doubled and misplaced entries at once.
        QCOMPARE(childNames(root.data()), expected);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(root->children.at(i)->kind(), NodeKind::LocalFolder);
        QCOMPARE(root->children.at(4)->kind(), NodeKind::LocalFile);
        QCOMPARE(static_cast<LocalFileNode*>(root->children.at(4))->size, quint64(many.size() + 8)); // "/nowhere"
        for (int i = 0; i < kFiles; ++i) {
            // The offset 5 skips the four folders and the dangling link.
            const auto* file = static_cast<const LocalFileNode*>(root->children.at(5 + i));
            QCOMPARE(file->size, quint64(i % 7));
            QCOMPARE(file->path, many + u'/' + expected.at(5 + i));
        }
    }

    // Every file's type text is the one its name gives, whether its kind is common or turns up once among many
    // names of another kind.
    void typeTextsOfEveryKind()
    {
        setShowHidden(false);
        const QString mixed = dir.filePath("mixed");
        QVERIFY(QDir().mkpath(mixed));
        QStringList names;
        // 1500 names of one kind surround five names that each have a kind of their own, so a text
        // reused from the common kind would show up on a rare one.
        for (int i = 0; i < 1500; ++i)
            names << QStringLiteral("t%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        names << QStringLiteral("picture.png") << QStringLiteral("notes.md") << QStringLiteral("data.JSON")
              << QStringLiteral("no_suffix") << QStringLiteral("archive.tar.gz");
        for (const QString& name : std::as_const(names))
            QVERIFY(writeFile(mixed + u'/' + name, "x"));
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, mixed, TreeModelCol::Name);
        QVERIFY(root);
        QCOMPARE(root->children.size(), names.size());
        const QMimeDatabase db;
        for (const Node* n : std::as_const(root->children)) {
            const auto* file = static_cast<const LocalFileNode*>(n);
            // The expected text comes from the name alone. Every file contains just "x", so for
            // no_suffix the content would suggest plain text while the name gives only the
            // database's default type.
            QCOMPARE(file->typeName, db.mimeTypeForFile(file->name, QMimeDatabase::MatchExtension).comment());
        }
    }

    void hiddenEntries()
    {
        setShowHidden(true);
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, dir.filePath("tree"));
        QVERIFY(root);
        auto* ignore = static_cast<LocalFileNode*>(child(root.data(), ".gitignore"));
        QVERIFY(ignore);
        // The flag is set even though the entry is listed; it describes the file, not whether it
        // is shown.
        QVERIFY(ignore->times.hidden);
        // Leaves the setting off for the later tests, which read without choosing it.
        setShowHidden(false);
    }

    // The reader must report the path it was asked for, not the link's target, while the entries
    // are those of the target.
    void symlinkedFolderKeepsItsPath()
    {
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, dir.filePath("treelink"));
        QVERIFY(root);
        QCOMPARE(root->path, dir.filePath("treelink"));
        QCOMPARE(root->name, QStringLiteral("treelink"));
        QVERIFY(child(root.data(), "a.txt"));
    }

    // A missing path and a plain file both give a null tree with the same text, whereas an empty
    // folder is a success with no children. One worker serves all three reads, so a failure must
    // not stop the next one.
    void failures()
    {
        FolderWorker worker;
        QString err;
        QVERIFY(!readRoot(worker, dir.filePath("missing"), TreeModelCol::Name, &err));
        QCOMPARE(err, QStringLiteral("INVALID_HANDLE_VALUE!!!"));
        // Cleared so that the second comparison cannot pass on the text of the first failure.
        err.clear();
        QVERIFY(!readRoot(worker, dir.filePath("tree/a.txt"), TreeModelCol::Name, &err));
        QCOMPARE(err, QStringLiteral("INVALID_HANDLE_VALUE!!!"));
        const NodeFolderPtr empty = readRoot(worker, dir.filePath("emptyroot"));
        QVERIFY(empty);
        QVERIFY(empty->children.isEmpty());
        QCOMPARE(empty->loadState, FolderLoadState::Read);
    }

    // While a path is being read, further requests for it are dropped; other paths get readers of
    // their own, and a path is free again once it was answered.
    void oneReaderPerPath()
    {
        FolderWorker worker;
        QSignalSpy ok(&worker, &FolderWorker::sigOk);
        QSignalSpy subOk(&worker, &FolderWorker::sigSubOk);
        QSignalSpy subErr(&worker, &FolderWorker::sigSubErr);
        const QString tree = dir.filePath("tree");
        worker.setRootPath(tree, TreeModelCol::Name);
        // No events are processed between these calls, so the repeated requests meet the first one
        // still open. Together they must give one sigOk.
        worker.setRootPath(tree, TreeModelCol::Name);
        worker.expandSubFolder(tree, TreeModelCol::Name); // dropped: the root read runs
        QVERIFY(worker.isReading(tree));
        QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 30000);
        QVERIFY(!worker.isReading(tree));
        QCOMPARE(subOk.count(), 0);

        // Three sub-folders at once, and a failing one answered with the path as requested.
        const QStringList subs{tree + "/full", tree + "/empty", tree + "/onlyhidden"};
        for (const QString& s : subs)
            worker.expandSubFolder(s, TreeModelCol::Name);
        // The trailing slash matters: the error must carry the path exactly as passed, because a
        // cleaned form would not match the caller's request.
        const QString bad = tree + "/nothing/";
        worker.expandSubFolder(bad, TreeModelCol::Name);
        QTRY_COMPARE_WITH_TIMEOUT(subOk.count() + subErr.count(), 4, 30000);
        QCOMPARE(subErr.count(), 1);
        QCOMPARE(subErr.first().at(0).toString(), bad);
        // The readers run side by side and may finish in any order, so both lists are sorted
        // before the comparison.
        QStringList paths;
        for (const auto& args : subOk)
            paths << args.at(0).value<NodeFolderPtr>()->path;
        paths.sort();
        QStringList expected = subs;
        expected.sort();
        QCOMPARE(paths, expected);

        // Answered paths can be read again.
        worker.setRootPath(tree, TreeModelCol::Name);
        QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 2, 30000);
    }

    void subFolderSplicedIntoTheModel()
    {
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, dir.filePath("tree"));
        QVERIFY(root);
        TreeModel model;
        model.setRootNode(root, {{TreeModelCol::Name, "Name"}, {TreeModelCol::Size, "Size"}});
        // Checks the model's signals and indexes as it changes and reports breaches as test
        // failures; it must be attached before the sub-folder is loaded.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        connect(&worker, &FolderWorker::sigSubOk, &model, &TreeModel::loadSubFolder);
        // The pointer is used again after the load, so the model has to fill this node rather than
        // replace it.
        Node* full = child(root.data(), "full");
        const QModelIndex fullIndex = model.indexOfNode(full, 0);
        // The status is 1 while the folder is unread and 3 once its content is in place.
        QCOMPARE(getNodeStatus(fullIndex), 1);
        worker.expandSubFolder(full->path, TreeModelCol::Name);
        // The index is looked up anew on each poll, since a QModelIndex should not be kept across
        // changes to the model.
        QTRY_COMPARE_WITH_TIMEOUT(int(getNodeStatus(model.indexOfNode(full, 0))), 3, 30000);
        QCOMPARE(model.rowCount(model.indexOfNode(full, 0)), 1);
        // The row count is 1 before the load as well, for the placeholder; only the name proves
        // that the real entry took its place.
        QCOMPARE(model.index(0, 0, model.indexOfNode(full, 0)).data().toString(), QStringLiteral("x.c"));
    }

    void viewPaintsTheTree()
    {
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, dir.filePath("tree"));
        QVERIFY(root);
        TreeModel model;
        model.setRootNode(root, {{TreeModelCol::Name, "Name"},
                                 {TreeModelCol::Size, "Size"},
                                 {TreeModelCol::Type, "Type"},
                                 {TreeModelCol::Modified, "Modified"}});
        QTreeView view;
        view.setModel(&model);
        view.resize(720, 260);
        view.header()->resizeSection(0, 200);
        // No worker feeds this model, so "full" opens on its placeholder, which gives the view
        // that kind of row to paint too.
        view.expand(model.indexOfNode(child(root.data(), "full"), 0));
        view.show();
        const QImage shot = view.grab().toImage();
        // Setting the variable to a file path keeps the picture for inspection; the checks do not
        // depend on it.
        if (!qEnvironmentVariableIsEmpty("GLIM_DIRS_SNAPSHOT"))
            shot.save(qEnvironmentVariable("GLIM_DIRS_SNAPSHOT"));
        // The icon of a file row is painted: its cell holds more than one colour.
        const QRect iconCell = view.visualRect(model.indexOfNode(child(root.data(), "a.txt"), 0));
        QVERIFY(iconCell.isValid());
        // visualRect counts from the viewport, but the picture covers the whole view with its
        // header. Without the mapping the samples would be taken too high.
        const QPoint origin = view.viewport()->mapTo(&view, iconCell.topLeft());
        QSet<QRgb> colours;
        for (int y = 0; y < iconCell.height(); ++y)
            for (int x = 0; x < 24; ++x)
                colours.insert(shot.pixel(origin + QPoint(x, y)));
        // At least three colours are required among the leftmost 24 pixels, so a background with
        // one flat colour does not pass.
        QVERIFY(colours.size() > 2);
    }

    void specialFilesDoNotBlock()
    {
        // Type texts and icons come from the name or from a regular file's content: a pipe is never opened.
        const QString special = dir.filePath("special");
        QVERIFY(QDir().mkpath(special));
        // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
        // a reader that tried would run into readRoot's timeout. One name has a suffix and one has
        // none, since only the first offers a hint of its type.
        QCOMPARE(::mkfifo(QFile::encodeName(special + "/data.pipe").constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(special + "/noext").constData(), 0600), 0);
        QVERIFY(QFile::link(special + "/gone", special + "/dangling.txt"));
        QVERIFY(QFile::link(dir.filePath("tree/full"), special + "/linkdir"));
        FolderWorker worker;
        const NodeFolderPtr root = readRoot(worker, special);
        QVERIFY(root);
        // A link to a folder is a folder; a dangling link is listed as itself.
        QCOMPARE(childNames(root.data()), (QStringList{"linkdir", "dangling.txt", "data.pipe", "noext"}));
        QCOMPARE(static_cast<FolderNode*>(child(root.data(), "linkdir"))->loadState, FolderLoadState::Unread);
    }

    // Drives the reader without a worker. Nothing here deletes it: its own destruction ends the
    // thread's event loop, and the finished thread then deletes itself.
    void interruptedReaderReportsOnce()
    {
        // Created without a parent, because an object with a parent cannot be moved to another
        // thread.
        auto* reader = new FolderDataReader(dir.filePath("tree"), TreeModelCol::Name);
        QSignalSpy done(reader, &FolderDataReader::sigDone);
        QSignalSpy gone(reader, &QObject::destroyed);
        auto* thread = new GlimThread;
        // Asked to stop as it starts (start() clears an earlier request), before the reader runs.
        connect(
            thread, &QThread::started, thread, [thread] { thread->requestInterruption(); }, Qt::DirectConnection);
        // Connected after the interruption on purpose: slots run in the order of connection, so
        // the request is already set when run begins.
        connect(thread, &QThread::started, reader, &FolderDataReader::run);
        // Direct, so that quit is called where the reader is destroyed instead of waiting for the
        // main thread's events.
        connect(reader, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        reader->moveToThread(thread);
        thread->start();
        // Waits for the destruction, not for sigDone: only then can no second report follow, which
        // makes the count of one final.
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 30000);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(1).toString(), QStringLiteral("Thread interrupted: interrupted before processing"));
        QVERIFY(!done.first().at(2).value<NodeFolderPtr>());
    }

    // Deletes the worker right after its request. The reader may still be running then, and
    // cleanup() checks that its thread has ended too.
    void destroyedWorkerStaysSilent()
    {
        auto* worker = new FolderWorker;
        QSignalSpy ok(worker, &FolderWorker::sigOk);
        worker->setRootPath(dir.filePath("tree"), TreeModelCol::Name);
        delete worker;
        QCOMPARE(ok.count(), 0);
    }
};

GLIM_TEST_CLASS(TestFolderReader)
#include "tst_folderreader.moc"
