// The archive lister with the real 7-Zip on archives the test makes: zip, 7z, compressed tar, encrypted headers,
// truncated, missing, not an archive; its time and size bounds; its reading on a thread of its own, its cancelling,
// and the listing started early for the program's archive.
#include "dirstestutil.h"
#include "services/sevenziprunner.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "viewers/dirs/archive/archiveentrypath.h"
#include "viewers/dirs/archive/archivelistinghandle.h"
#include "viewers/dirs/archive/archiveworker.h"
#include "viewers/dirs/treemodel.h"

#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <thread>

using namespace dirstest;

namespace {
// A file of libarchive's test suite (tests/dirs/data/libarchive).
QString corpus(const QString& name)
{
    return QStringLiteral(GLIM_SOURCE_DIR "/tests/dirs/data/libarchive/") + name;
}

struct Listing {
    bool ok = false;
    NodeFolderPtr root;
    QString error;
    bool complete = true;
    QList<std::pair<QString, QString>> info;
};

Listing list(const QString& archive, void (*tune)(ArchiveWorker&) = nullptr)
{
    ArchiveWorker worker;
    worker.setPath(archive);
    worker.setSortColumn(TreeModelCol::Name);
    if (tune)
        tune(worker);
    QSignalSpy finished(&worker, &AbstractWorker::sigFinished);
    worker.run();
    Listing out;
    if (finished.isEmpty() && !finished.wait(60000))
        return out;
    const QVariant v = finished.first().at(0);
    out.root = v.value<NodeFolderPtr>();
    out.ok = v.isValid() && out.root;
    out.error = worker.errorText();
    out.complete = worker.isComplete();
    out.info = worker.infoList();
    return out;
}

QString infoValue(const Listing& l, const char* label)
{
    for (const auto& [k, v] : l.info)
        if (k == QLatin1String(label))
            return v;
    return {};
}
} // namespace

class TestArchiveWorker : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString src;

private slots:
    // A listing left running (its viewer gone) ends on its own thread; it must be over before the next case, and
    // before the test's log closes.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }

    void initTestCase()
    {
        QVERIFY(dir.isValid());
        src = dir.filePath("content");
        QVERIFY(writeFile(src + "/docs/readme.txt", QByteArray(3000, 'r')));
        QVERIFY(writeFile(src + "/docs/sub/deep.bin", QByteArray(100, 'x')));
        QVERIFY(writeFile(src + "/top.txt", "top"));
        QByteArray noise;
        for (int i = 0; i < 200000; ++i)
            noise.append(char((i * 7919) ^ (i >> 3)));
        QVERIFY(writeFile(src + "/noise.bin", noise));
        const QString content = src;
        QVERIFY(run7z({"a", "-bd", "-y", "../a.zip", "docs", "top.txt", "noise.bin"}, content));
        QVERIFY(run7z({"a", "-bd", "-y", "../a.7z", "docs", "top.txt", "noise.bin"}, content));
        QVERIFY(run7z({"a", "-bd", "-y", "-ttar", "../a.tar", "docs", "top.txt", "noise.bin"}, content));
        QVERIFY(run7z({"a", "-bd", "-y", "-tgzip", "Backup.TAR.GZ", "a.tar"}, dir.path()));
        QVERIFY(run7z({"a", "-bd", "-y", "-psecret", "-mhe=on", "../enc.7z", "docs"}, content));
        QVERIFY(run7z({"a", "-bd", "-y", "-ms=on", "../solid.7z", "docs", "top.txt", "noise.bin"}, content));
        QVERIFY(run7z({"a", "-bd", "-y", "-ms=off", "../nonsolid.7z", "docs", "top.txt", "noise.bin"}, content));
        for (const char* name : {"a.zip", "a.7z", "Backup.TAR.GZ"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY(writeFile(dir.filePath(QStringLiteral("trunc_") + name), bytes.left(bytes.size() / 2)));
        }
        QVERIFY(writeFile(dir.filePath("plain.zip"), "this is no archive\n"));
        // The suite's compressed tars with bytes after the stream, as its second ones of each kind are made.
        for (const char* name : {"tgz", "tbz"}) {
            QFile f(corpus(QLatin1String(name[1] == 'g' ? "test_compat_gzip_1.tgz" : "test_compat_bzip2_1.tbz")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(writeFile(dir.filePath(QStringLiteral("trailing.") + QLatin1String(name)),
                              f.readAll() + QByteArray("some bytes after the end of the stream\n").repeated(20)));
        }
        QVERIFY(writeFile(dir.filePath("empty.7z"), ""));
    }

    void listsArchives_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("zip") << "a.zip";
        QTest::newRow("7z") << "a.7z";
        QTest::newRow("tar") << "a.tar";
        QTest::newRow("compressed tar, upper-case suffix") << "Backup.TAR.GZ";
    }

    void listsArchives()
    {
        QFETCH(QString, name);
        const Listing l = list(dir.filePath(name));
        QVERIFY2(l.ok, qPrintable(l.error));
        QVERIFY(l.complete);
        QVERIFY(l.error.isEmpty());
        QCOMPARE(childNames(l.root.data()), (QStringList{"docs", "noise.bin", "top.txt"}));
        auto* docs = static_cast<FolderNode*>(l.root->children.at(0));
        QCOMPARE(childNames(docs), (QStringList{"sub", "readme.txt"}));
        auto* readme = static_cast<ArchiveFileNode*>(docs->children.at(1));
        QCOMPARE(readme->path, QStringLiteral("\\docs\\readme.txt"));
        QCOMPARE(readme->size, 3000u);
        QVERIFY(!readme->modifiedText.isEmpty());
        QCOMPARE(infoValue(l, "Count"), QStringLiteral("4 files, 2 folders"));
        QCOMPARE(infoValue(l, "Size"),
                 QLocale::system().formattedDataSize(3000 + 100 + 3 + 200000, 2, QLocale::DataSizeIecFormat));
        QVERIFY(!infoValue(l, "Date time").isEmpty());
    }

    // With icons after the rows: the tree first, then one icon per suffix, which the model gives to every file of
    // the tree with that suffix.
    void iconsComeAfterTheTree()
    {
        ArchiveWorker worker;
        worker.setPath(dir.filePath("a.7z"));
        worker.setSortColumn(TreeModelCol::Name);
        worker.setIconsAfterRows(true);
        QSignalSpy finished(&worker, &AbstractWorker::sigFinished);
        QSignalSpy icons(&worker, &ArchiveWorker::sigIcons);
        QList<int> order;
        connect(&worker, &AbstractWorker::sigFinished, this, [&order] { order << 1; });
        connect(&worker, &ArchiveWorker::sigIcons, this, [&order] { order << 2; });
        worker.run();
        QTRY_COMPARE_WITH_TIMEOUT(icons.count(), 1, 60000);
        QCOMPARE(order, (QList<int>{1, 2}));
        const NodeFolderPtr root = finished.first().at(0).value<NodeFolderPtr>();
        QVERIFY(root);
        const auto bySuffix = icons.first().at(0).value<QHash<QString, QIcon>>();
        QStringList suffixes = bySuffix.keys();
        suffixes.sort();
        QCOMPARE(suffixes, (QStringList{"bin", "txt"}));
        for (const QIcon& icon : bySuffix)
            QVERIFY(!icon.pixmap(16, 16).isNull());

        TreeModel model;
        model.setRootNode(root, {{TreeModelCol::Name, QStringLiteral("Name")}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QPixmap blue(16, 16);
        blue.fill(Qt::blue);
        const QIcon binary(blue);
        model.setFileIcons({{QStringLiteral("bin"), binary}}, true);
        // noise.bin at the top, deep.bin two folders down: one change per folder.
        QCOMPARE(changed.count(), 2);
        auto* docs = static_cast<FolderNode*>(root->children.at(0));
        auto* sub = static_cast<FolderNode*>(docs->children.at(0));
        QCOMPARE(static_cast<FileNode*>(sub->children.at(0))->icon.cacheKey(), binary.cacheKey());
        QCOMPARE(static_cast<FileNode*>(root->children.at(1))->icon.cacheKey(), binary.cacheKey());
        QVERIFY(static_cast<FileNode*>(root->children.at(2))->icon.cacheKey() != binary.cacheKey());
    }

    // What the Packed and Ratio columns show: a size of the entry's own, or nothing where 7-Zip gives none (a solid
    // block's size stands on its first file only; a tar inside a compressor lists tar blocks).
    void packedSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");       // every file has a packed size of its own
        QTest::addColumn<bool>("wholeFile"); // the summary's compressed total is the archive file's size
        QTest::newRow("zip") << "a.zip" << true << false;
        QTest::newRow("7z, one block per file") << "nonsolid.7z" << true << false;
        QTest::newRow("7z, solid") << "solid.7z" << false << false;
        QTest::newRow("tar") << "a.tar" << true << false;
        QTest::newRow("compressed tar") << "Backup.TAR.GZ" << false << true;
    }
    void packedSizes()
    {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QFETCH(bool, wholeFile);
        const Listing l = list(dir.filePath(name));
        QVERIFY2(l.ok, qPrintable(l.error));
        TreeModel model;
        model.setRootNode(l.root, {{TreeModelCol::Name, "Name"},
                                   {TreeModelCol::Size, "Size"},
                                   {TreeModelCol::Packed, "Packed"},
                                   {TreeModelCol::Ratio, "Ratio"}});
        QList<ArchiveFileNode*> files;
        QList<FolderNode*> queue{l.root.data()};
        for (qsizetype i = 0; i < queue.size(); ++i) {
            for (Node* n : queue.at(i)->children) {
                if (isFolderNode(n))
                    queue.append(static_cast<FolderNode*>(n));
                else
                    files.append(static_cast<ArchiveFileNode*>(n));
            }
        }
        QCOMPARE(files.size(), 4);
        for (ArchiveFileNode* f : files) {
            const QString packed = model.data(model.indexOfNode(f, 2), Qt::DisplayRole).toString();
            const QString ratio = model.data(model.indexOfNode(f, 3), Qt::DisplayRole).toString();
            QVERIFY2(packed.isEmpty() != own, qPrintable(f->path + " " + packed));
            if (own) {
                QVERIFY(f->packedKnown);
                // Every ratio is the entry's own: a tar entry takes at least its size.
                QCOMPARE(ratio.isEmpty(), f->size == 0 || f->packedSize == 0);
            } else {
                QVERIFY2(ratio.isEmpty(), qPrintable(f->path + " " + ratio));
            }
        }
        if (wholeFile)
            QCOMPARE(infoValue(l, "Compressed"),
                     QLocale::system().formattedDataSize(QFileInfo(dir.filePath(name)).size(), 2,
                                                         QLocale::DataSizeIecFormat));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // a part of the message
        QTest::newRow("encrypted headers") << "enc.7z"
                                           << "encrypted";
        QTest::newRow("truncated 7z") << "trunc_a.7z"
                                      << "errors";
        QTest::newRow("truncated compressed tar") << "trunc_Backup.TAR.GZ"
                                                  << "unpacked";
        QTest::newRow("missing") << "missing.zip"
                                 << "missing.zip does not exist";
        QTest::newRow("not an archive") << "plain.zip"
                                        << "";
        QTest::newRow("empty file") << "empty.7z"
                                    << "";
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const Listing l = list(dir.filePath(name));
        QVERIFY(!l.ok);
        QVERIFY(!l.error.isEmpty());
        QVERIFY2(l.error.contains(message, Qt::CaseInsensitive), qPrintable(l.error));
    }

    // Archives of another project's test suite, as 7-Zip reads them: RAR by an installed 7-Zip that has the codec
    // (else the reason names the missing support), a compressed tar with bytes after its stream listed as tar lists
    // it, a tar (or a zip cut short) listed with an error shown with its entries and the warning, lzip named as a
    // format no 7-Zip reads.
    void corpusArchives_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");   // an entry at the top when listed; empty: not listed
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("message"); // a part of the error or the warning
        const bool rar = glim_core::sevenzip::formatOf(corpus("test_read_format_rar.rar")).readable;
        const QString rarMessage = rar ? QString() : QStringLiteral("p7zip-full");
        QTest::newRow("RAR 4") << "test_read_format_rar.rar" << (rar ? "testdir" : "") << rar << rarMessage;
        QTest::newRow("RAR 4, Japanese names") << "test_read_format_rar_unicode.rar" << (rar ? "表だよ" : "") << rar
                                               << rarMessage;
        QTest::newRow("RAR 5") << "test_read_format_rar5_multiple_files.rar" << (rar ? "test1.bin" : "") << rar
                               << rarMessage;
        QTest::newRow("gzip tar, bytes after the stream") << "trailing.tgz" << "d1" << true << "";
        QTest::newRow("bzip2 tar, bytes after the stream") << "trailing.tbz" << "d1" << true << "";
        QTest::newRow("tar with an error") << "test_compat_tar_hardlink_1.tar" << "xmcd-3.3.2" << false
                                           << "7-Zip reported errors: the list of entries may be incomplete.";
        // Made here: 7-Zip lists the entries it finds before the cut.
        QTest::newRow("truncated zip") << "trunc_a.zip" << "docs" << false
                                       << "7-Zip reported errors: the list of entries may be incomplete.";
        QTest::newRow("lzip") << "test_compat_lzip_3.lz" << "" << false << "lzip file, a format no installed 7-Zip";
        QTest::newRow("lzip tar") << "test_compat_lzip_1.tlz" << "" << false
                                  << "lzip file, a format no installed 7-Zip";
    }
    void corpusArchives()
    {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(bool, complete);
        QFETCH(QString, message);
        const QString path = QFileInfo::exists(corpus(name)) ? corpus(name) : dir.filePath(name);
        const Listing l = list(path);
        QCOMPARE(l.ok, !entry.isEmpty());
        QCOMPARE(l.complete, complete);
        QVERIFY2(l.error.contains(message), qPrintable(l.error));
        QVERIFY2(!l.error.contains("damaged"), qPrintable(l.error));
        if (!l.ok)
            return;
        QVERIFY2(childNames(l.root.data()).contains(entry), qPrintable(childNames(l.root.data()).join(", ")));
        QCOMPARE(infoValue(l, "Warning"), complete ? QString() : l.error);
    }

    // A pipe under an archive's name (nobody writing) is said to be one, and no 7-Zip is started: its open would
    // wait for a writer for ever.
    void pipeUnderAnArchiveName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("zip") << "a.zip";
        QTest::newRow("7z") << "b.7z";
        QTest::newRow("compressed tar") << "c.tar.gz";
    }
    void pipeUnderAnArchiveName()
    {
        QFETCH(QString, name);
        QTemporaryDir pipes;
        const QString fifo = pipes.filePath(name);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString marker = pipes.filePath("started");
        const QString script = pipes.filePath("mark7z.sh");
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1'\nexec sleep 60\n").arg(marker).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        static QString program;
        program = script;
        const Listing l = list(fifo, [](ArchiveWorker& w) { w.setProgram(program); });
        QVERIFY(!l.ok);
        QCOMPARE(l.error, QStringLiteral("\"%1\" is a pipe, not a file: there is nothing in it to show.").arg(name));
        QVERIFY(!QFileInfo::exists(marker));
    }

    void timeLimit()
    {
        // A lister that never answers is stopped at the time limit.
        const QString script = dir.filePath("hang.sh");
        QVERIFY(writeFile(script, "#!/bin/sh\nexec sleep 60\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        static QString program;
        program = script;
        const Listing l = list(dir.filePath("a.zip"), [](ArchiveWorker& w) {
            w.setProgram(program);
            w.setTimeLimit(300);
        });
        QVERIFY(!l.ok);
        QVERIFY2(l.error.contains("in time"), qPrintable(l.error));
    }

    void scriptedOutput_data()
    {
        // A stand-in for 7-Zip that prints the given output in two parts and ends with the exit code.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("complete");
        const QByteArray records = "--\nPath = x\n\n----------\nPath = a.txt\nSize = 1\n\n";
        QTest::newRow("password prompt split over two reads")
            << records + "\nEnter pass" << QByteArray("word (will not be echoed):") << 255 << false << false;
        QTest::newRow("error summary split, CR LF: the entries with the warning")
            << records + "\r\nErrors" << QByteArray(": 2\r\n") << 2 << true << false;
        QTest::newRow("error count 12 is no marker, listing incomplete")
            << records << QByteArray("\nErrors: 12\n") << 2 << true << false;
        QTest::newRow("non-zero exit with a listing: incomplete") << records << QByteArray() << 1 << true << false;
        QTest::newRow("non-zero exit without a listing fails")
            << QByteArray("banner\n") << QByteArray() << 2 << false << false;
        QTest::newRow("clean listing") << records << QByteArray() << 0 << true << true;
        // A marker at every place within a block of the scan and in the short rest after the blocks.
        for (const int pad : {0, 1, 14, 15, 16, 17, 33}) {
            const QByteArray before(pad, 'x');
            QTest::addRow("password prompt after %d bytes", pad)
                << records << before + "\nEnter password (will not be echoed):" << 255 << false << false;
            QTest::addRow("archive errors after %d bytes, exit 0: incomplete", pad)
                << records << before + "\nERRORS:\n" << 0 << true << false;
        }
    }

    void scriptedOutput()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, exitCode);
        QFETCH(bool, listed);
        QFETCH(bool, complete);
        writeFile(dir.filePath("first.out"), first);
        writeFile(dir.filePath("second.out"), second);
        const QString script = dir.filePath("fake7z.sh");
        // The second part waits until the first has surely been read apart from it.
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\ncat '%1'\nsleep 0.3\ncat '%2'\nexit %3\n")
                                      .arg(dir.filePath("first.out"), dir.filePath("second.out"))
                                      .arg(exitCode)
                                      .toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        static QString program;
        program = script;
        const Listing l = list(dir.filePath("a.zip"), [](ArchiveWorker& w) { w.setProgram(program); });
        QCOMPARE(l.ok, listed);
        QCOMPARE(l.complete, complete);
        if (listed) {
            QCOMPARE(childNames(l.root.data()), QStringList{"a.txt"});
            QCOMPARE(infoValue(l, "Warning").isEmpty(), complete);
        } else {
            QVERIFY(!l.error.isEmpty());
        }
    }

    // A compressed tar is listed from the decompressor's output: when the lister is done before the decompressor's
    // end has come in, that end still decides (a stream cut short fails), and one that never ends is stopped.
    void decompressorEndAfterTheListing_data()
    {
        QTest::addColumn<QString>("decompressorEnd"); // what the stand-in decompressor does after closing its output
        QTest::addColumn<bool>("listed");
        QTest::newRow("ends with an error later") << "sleep 0.3; exit 2" << false;
        QTest::newRow("ends cleanly later") << "sleep 0.3; exit 0" << true;
        QTest::newRow("never ends") << "exec sleep 60" << true;
    }
    void decompressorEndAfterTheListing()
    {
        QFETCH(QString, decompressorEnd);
        QFETCH(bool, listed);
        QVERIFY(writeFile(dir.filePath("records.out"), "--\nPath = x\n\n----------\nPath = a.txt\nSize = 1\n\n"));
        const QString script = dir.filePath("fakezip.sh");
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\n"
                                                 "if [ \"$1\" = e ]; then printf x; exec 1>&-; %1; fi\n"
                                                 "cat >/dev/null; cat '%2'; exit 0\n")
                                      .arg(decompressorEnd, dir.filePath("records.out"))
                                      .toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        static QString program;
        program = script;
        const Listing l = list(dir.filePath("Backup.TAR.GZ"), [](ArchiveWorker& w) { w.setProgram(program); });
        QVERIFY2(l.ok == listed, qPrintable(l.error));
        if (listed)
            QCOMPARE(childNames(l.root.data()), QStringList{"a.txt"});
        else
            QVERIFY2(l.error.contains("unpacked"), qPrintable(l.error));
    }

    void outputLimit()
    {
        const Listing l = list(dir.filePath("a.zip"), [](ArchiveWorker& w) { w.setOutputLimit(200); });
        QVERIFY(!l.ok);
        QVERIFY2(l.error.contains("too large"), qPrintable(l.error));
    }

    void missingProgram()
    {
        const Listing l = list(dir.filePath("a.zip"), [](ArchiveWorker& w) { w.setProgram("/nonexistent/7z"); });
        QVERIFY(!l.ok);
        QCOMPARE(l.error, QStringLiteral("7z not found."));
    }

    // The viewer deletes itself and the worker when told the listing failed: the end is told from the event loop,
    // never from inside run() or a process's signal, which go on using the worker afterwards.
    void receiverDeletesWorker_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program"); // empty: the real 7-Zip
        QTest::addColumn<qsizetype>("outputLimit");
        QTest::newRow("program missing") << "a.zip"
                                         << "/nonexistent/7z" << qsizetype(0);
        QTest::newRow("listing too large, last bytes with the end") << "a.zip"
                                                                    << "" << qsizetype(200);
        QTest::newRow("truncated archive") << "trunc_a.7z"
                                           << "" << qsizetype(0);
        QTest::newRow("not an archive") << "plain.zip"
                                        << "" << qsizetype(0);
        QTest::newRow("listed") << "a.zip"
                                << "" << qsizetype(0);
    }
    void receiverDeletesWorker()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(qsizetype, outputLimit);
        QPointer<ArchiveWorker> worker = new ArchiveWorker;
        worker->setPath(dir.filePath(name));
        if (!program.isEmpty())
            worker->setProgram(program);
        if (outputLimit > 0)
            worker->setOutputLimit(outputLimit);
        int ends = 0;
        connect(worker.data(), &AbstractWorker::sigFinished, this, [&ends, worker] {
            ++ends;
            delete worker.data();
        });
        worker->run();
        QCOMPARE(ends, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 60000);
        QVERIFY(worker.isNull());
    }

    void destroyedWhileListing()
    {
        auto* worker = new ArchiveWorker;
        worker->setPath(dir.filePath("a.7z"));
        QSignalSpy finished(worker, &AbstractWorker::sigFinished);
        worker->run();
        delete worker; // kills the lister; nothing may be emitted or crash afterwards
        QCOMPARE(finished.count(), 0);
    }

    // 7-Zip's output is read, scanned and parsed off the asking thread: a listing far larger than a pipe holds is read
    // to its end while the asking thread runs no events at all, and still ends as it should.
    void readsOffTheAskingThread_data()
    {
        QTest::addColumn<QByteArray>("trailer"); // printed after the entries
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("listed");
        QTest::newRow("big listing") << QByteArray() << 0 << true;
        QTest::newRow("big listing, then an error summary") << QByteArray("\nErrors: 2\n") << 2 << true;
    }
    void readsOffTheAskingThread()
    {
        QFETCH(QByteArray, trailer);
        QFETCH(int, exitCode);
        QFETCH(bool, listed);
        constexpr int kEntries = 30000;
        QByteArray records = "--\nPath = x\n\n----------\n";
        for (int i = 0; i < kEntries; ++i)
            records += "Path = Entry_" + QByteArray::number(i) + ".txt\nSize = 10\nModified = 2024-05-06 07:08:09\n\n";
        QVERIFY(records.size() > 1024 * 1024);
        QVERIFY(writeFile(dir.filePath("big.out"), records));
        // Past its output the stand-in writes into a named pipe, which a helper thread here reads.
        const QString fifo = dir.filePath("big.fifo");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString script = dir.filePath("big7z.sh");
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\ncat '%1'\necho past > '%2'\nprintf '%3'\nexit %4\n")
                                      .arg(dir.filePath("big.out"), fifo, QString::fromLatin1(trailer))
                                      .arg(exitCode)
                                      .toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        QSemaphore past;
        std::thread helper([&fifo, &past] {
            QFile f(fifo);
            if (f.open(QIODevice::ReadOnly))
                f.readAll();
            past.release();
        });

        ArchiveWorker worker;
        worker.setPath(dir.filePath("a.zip"));
        worker.setProgram(script);
        QSignalSpy finished(&worker, &AbstractWorker::sigFinished);
        worker.run();
        // No events here: only a reader elsewhere lets the stand-in write past the pipe's capacity and go on.
        const bool wentOn = past.tryAcquire(1, 60000);
        if (!wentOn) {
            QFile unblock(fifo); // opened for writing, the helper's open returns
            unblock.open(QIODevice::WriteOnly);
        }
        helper.join();
        QVERIFY(wentOn);
        QCOMPARE(finished.count(), 0);

        QVERIFY(finished.wait(60000));
        const NodeFolderPtr root = finished.first().at(0).value<NodeFolderPtr>();
        QCOMPARE(bool(root), listed);
        QCOMPARE(root->children.size(), kEntries);
        // After an error summary every entry before it is still shown, as possibly not all of them.
        QCOMPARE(worker.isComplete(), exitCode == 0);
        QCOMPARE(infoValue(Listing{true, root, {}, true, worker.infoList()}, "Count"),
                 QStringLiteral("%1 files").arg(kEntries));
    }

    // The viewer goes while 7-Zip is still writing: its processes (both halves of a compressed tar's pipe) are
    // killed and reaped, and nothing is reported.
    void cancelledMidListing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("halves"); // the first argument of each process
        QTest::newRow("one process") << "a.zip" << QStringList{"l"};
        QTest::newRow("compressed tar pipe") << "Backup.TAR.GZ" << QStringList{"e", "l"};
    }
    void cancelledMidListing()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, halves);
        QVERIFY(writeFile(dir.filePath("head.out"), "--\nPath = x\n\n----------\nPath = a.txt\nSize = 1\n\n"));
        for (const QString& h : halves)
            QFile::remove(dir.filePath("pid." + h));
        const QString script = dir.filePath("slow7z.sh");
        // Each half notes its pid, writes a little and stays (exec keeps the pid).
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\necho $$ > '%1/pid.'\"$1\"\n"
                                                 "if [ \"$1\" = e ]; then printf x; else cat '%2'; fi\n"
                                                 "exec sleep 60\n")
                                      .arg(dir.path(), dir.filePath("head.out"))
                                      .toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        auto* worker = new ArchiveWorker;
        worker->setPath(dir.filePath(name));
        worker->setProgram(script);
        QSignalSpy finished(worker, &AbstractWorker::sigFinished);
        worker->run();
        QStringList pids;
        const auto pidOf = [this](const QString& half) {
            QFile f(dir.filePath("pid." + half));
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
        };
        for (const QString& h : halves) {
            QTRY_VERIFY_WITH_TIMEOUT(!pidOf(h).isEmpty(), 30000);
            pids << pidOf(h);
            QVERIFY(QFileInfo::exists("/proc/" + pids.last()));
        }
        delete worker;
        for (const QString& pid : pids)
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + pid), 30000);
        QCOMPARE(glimtest::workerThreadsLeft(), 0);
        QCOMPARE(finished.count(), 0);
    }

    // The listing started before the viewer for the program's archive: taken over for the same unchanged file,
    // whether it has ended or not; a file changed since is listed anew.
    void earlyListing_data()
    {
        QTest::addColumn<bool>("waitForTheRun"); // take it once the early run has read the file
        QTest::addColumn<bool>("changeFile");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("listed");
        QTest::newRow("same file, taken at once") << false << false << 1 << "old.txt";
        QTest::newRow("same file, taken after its end") << true << false << 1 << "old.txt";
        QTest::newRow("file changed since") << true << true << 2 << "newer.txt";
    }
    void earlyListing()
    {
        QFETCH(bool, waitForTheRun);
        QFETCH(bool, changeFile);
        QFETCH(int, runs);
        QFETCH(QString, listed);
        // The stand-in lists the "archive" file's own text and counts its runs.
        const QString archive = dir.filePath("early.zip");
        const QString runsFile = dir.filePath("early.runs");
        QFile::remove(runsFile);
        const QByteArray head = "--\nPath = x\n\n----------\n";
        QVERIFY(writeFile(archive, head + "Path = old.txt\nSize = 1\n\n"));
        const QString script = dir.filePath("early7z.sh");
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\necho run >> '%1'\ncat \"$5\"\n").arg(runsFile).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        const auto runCount = [&runsFile] {
            QFile f(runsFile);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
        };

        ArchiveListingOptions options;
        options.path = archive;
        options.program = script;
        options.iconsAfterRows = true; // an early listing makes them only once taken
        glim_dirs::early_archive_listing::start(options);
        QVERIFY(glim_dirs::early_archive_listing::isHeld());
        if (waitForTheRun)
            QTRY_COMPARE_WITH_TIMEOUT(runCount(), 1, 30000);
        if (changeFile)
            QVERIFY(writeFile(archive, head + "Path = newer.txt\nSize = 22\n\n"));

        ArchiveWorker worker;
        worker.setPath(archive);
        worker.setProgram(script);
        worker.setIconsAfterRows(true);
        QSignalSpy finished(&worker, &AbstractWorker::sigFinished);
        QSignalSpy icons(&worker, &ArchiveWorker::sigIcons);
        worker.run();
        QVERIFY(!glim_dirs::early_archive_listing::isHeld());
        QVERIFY(finished.wait(30000));
        const NodeFolderPtr root = finished.first().at(0).value<NodeFolderPtr>();
        QVERIFY2(root, qPrintable(worker.errorText()));
        QCOMPARE(childNames(root.data()), QStringList{listed});
        QTRY_COMPARE_WITH_TIMEOUT(icons.count(), 1, 30000);
        using Icons = QHash<QString, QIcon>;
        QCOMPARE(icons.first().at(0).value<Icons>().keys(), QStringList{"txt"});
        QCOMPARE(glimtest::workerThreadsLeft(), 0);
        QCOMPARE(runCount(), runs);
    }

    // An early listing nobody takes is cancelled after a while, its 7-Zip killed.
    void unclaimedEarlyListingEnds()
    {
        const QString pidFile = dir.filePath("pid.early");
        QFile::remove(pidFile);
        const QString script = dir.filePath("hang7z.sh");
        QVERIFY(writeFile(script, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        ArchiveListingOptions options;
        options.path = dir.filePath("a.zip");
        options.program = script;
        glim_dirs::early_archive_listing::start(options);
        const auto pid = [&pidFile] {
            QFile f(pidFile);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!pid().isEmpty(), 30000);
        QVERIFY(QFileInfo::exists("/proc/" + pid()));
        QTRY_VERIFY_WITH_TIMEOUT(!glim_dirs::early_archive_listing::isHeld(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + pid()), 30000);
    }

    void entryTargets_data()
    {
        QTest::addColumn<QString>("nodePath");
        QTest::addColumn<bool>("contained");
        QTest::addColumn<QString>("target"); // relative to the temporary folder; empty: refused
        QTest::newRow("plain") << "docs\\readme.txt" << true << "readme.txt";
        QTest::newRow("dot-dot climbing") << "..\\..\\etc\\passwd" << false << "passwd";
        QTest::newRow("absolute") << "/etc/passwd" << false << "passwd";
        QTest::newRow("drive") << "C:\\x.txt" << false << "x.txt";
        QTest::newRow("named dot-dot") << "\\a\\.." << false << "";
        QTest::newRow("inner dot-dot that stays") << "a/../b.txt" << true << "b.txt";
    }

    void entryTargets()
    {
        QFETCH(QString, nodePath);
        QFETCH(bool, contained);
        QFETCH(QString, target);
        QCOMPARE(isContainedArchiveEntryPath(nodePath), contained);
        const QString got = archiveEntryTarget(dir.path(), nodePath);
        QCOMPARE(got, target.isEmpty() ? QString() : dir.path() + u'/' + target);
    }
};

GLIM_TEST_CLASS(TestArchiveWorker)
#include "tst_archiveworker.moc"
