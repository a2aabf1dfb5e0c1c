// The 7-Zip runs of the plug-in ZIP reader: cancelling in each phase, a restart while a run ends, the checks and the
// unpacking's file work off the reader's thread, a reader deleted or destroyed mid-run, the run time limit, failed
// runs and a missing 7-Zip.
#include "support/testsupport.h"
#include "zipreaderkit.h"
#include "ziptestkit.h"

#include "plugins/pluginzipextraction.h"
#include "plugins/pluginzipreader.h"
#include "services/sevenziprunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

using glim_plugin::PluginZipReader;
using glim_plugin::ZipInventory;
using ziptest::extract;
using ziptest::inspect;
using ziptest::kManifest;
using ziptest::Outcome;

class TestPluginZipRuns : public QObject {
    Q_OBJECT
private slots:
    // Cancel while 7-Zip runs in each phase: exactly one cancelled, no failed; the reader is usable again.
    void cancelInEachPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("listing") << "listing";
        QTest::newRow("manifest") << "manifest";
        QTest::newRow("extraction") << "extraction";
    }
    void cancelInEachPhase()
    {
        QFETCH(QString, phase);
        QTemporaryDir dir;
        const QString marker = dir.filePath("running");
        // Blocks (and leaves a marker) in the phase asked for, answers at once in the others. The whole archive's
        // run, started with the listing, ends at once: this listing gives no CRC, so its unpacking has a run per file.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("for last; do :; done\n"
                                       "if [ \"$1\" = l ]; then p=listing; elif [ \"$last\" = plugin.json ]; then "
                                       "p=manifest; elif [ \"$last\" = data ]; then p=extraction; else exit 0; fi\n"
                                       "if [ $p = %1 ]; then touch '%2'; exec sleep 60; fi\n"
                                       "case $p in listing) printf -- '----------\\nPath = plugin.json\\nSize = 2\\n\\n"
                                       "Path = data\\nSize = 1\\n';; manifest) printf '{}';; *) printf x;; esac")
                            .arg(phase, marker));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        QSignalSpy inspected(&reader, &PluginZipReader::inspected);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip);
        if (phase == "extraction") {
            QTRY_COMPARE_WITH_TIMEOUT(inspected.size(), 1, 20000);
            reader.extract(zip, inspected.first().first().value<ZipInventory>(),
                           glim_plugin::PackagePath::withFields(dir.path(), dir.filePath("pkg")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        reader.cancel();
        // Not waited for: the killed run's end reports it.
        QCOMPARE(cancelled.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        QVERIFY(failed.isEmpty());
        reader.cancel(); // idle: nothing more
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(failed.isEmpty());
    }

    // A cancel right after the unpacking started ends it (once the killed run has ended), and the reader unpacks the
    // archive again after.
    void cancelWhileUnpacking()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(
            ziptest::makeZip(zip, {{"plugin.json", kManifest}, {"bin/tool", "#!/bin/sh\n"}, {"a", "x", 0, 600000}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        QSignalSpy extracted(&reader, &PluginZipReader::extracted);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        reader.extract(zip, listed.inventory, glim_plugin::PackagePath::withFields(dir.path(), dir.filePath("pkg")));
        reader.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        QVERIFY(extracted.isEmpty());
        const Outcome again = inspect(reader, zip);
        QVERIFY2(again.ok, qPrintable(again.error));
        const Outcome done = extract(reader, zip, again.inventory, dir.path(), dir.filePath("pkg2"));
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(QFileInfo(dir.filePath("pkg2/a")).size(), 600000);
        QCOMPARE(extracted.size(), 1);
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(failed.isEmpty());
    }

    // A new listing asked for while a cancelled run is still ending starts once it has ended.
    void restartWhileEnding()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath("running");
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("if [ \"$1\" = l ] && [ ! -e '%1' ]; then touch '%1'; exec sleep 60; fi\n"
                                       "printf -- '----------\\nPath = plugin.json\\nSize = 2\\n\\n'")
                            .arg(marker));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        reader.cancel();
        reader.readInventory(zip);
        QCOMPARE(cancelled.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        // The second listing runs: it gets as far as the manifest, which this stand-in can't give.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(failed.first().first().toString().startsWith("Invalid plugin.json in ZIP archive"),
                 qPrintable(failed.first().first().toString()));
    }

    // The listing and the manifest are checked on a pool thread, never the reader's. With one check held there, a
    // cancel ends the inspection at once, a new request starts afresh, and a reader destroyed meanwhile goes without
    // waiting for it; the held check's late answer (this manifest is not JSON) is heard by no one.
    void checksOffTheReaderThread_data()
    {
        QTest::addColumn<int>("held"); // the check held: 1 the listing, 2 the manifest
        QTest::addColumn<QString>("then");
        for (const int held : {1, 2})
            for (const char* then : {"cancel", "new request", "destroy"})
                QTest::addRow("%s during the %s check", then, held == 1 ? "listing" : "manifest")
                    << held << QString::fromLatin1(then);
    }
    void checksOffTheReaderThread()
    {
        QFETCH(int, held);
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString bad = dir.filePath("bad.zip");
        const QString good = dir.filePath("good.zip");
        QVERIFY(ziptest::makeZip(bad, {{"plugin.json", "{ nope"}}));
        QVERIFY(ziptest::makeZip(good, {{"plugin.json", kManifest}, {"second.txt", "2"}}));
        struct Held {
            QMutex mutex;
            QList<QThread*> threads;
            QSemaphore release;
            std::atomic_bool holding{false};
            std::atomic_bool timedOut{false};
        };
        const auto h = std::make_shared<Held>();
        auto reader = std::make_unique<PluginZipReader>();
        reader->setCheckHook([h, held, readerThread = QThread::currentThread()] {
            qsizetype n = 0;
            {
                const QMutexLocker lock(&h->mutex);
                h->threads << QThread::currentThread();
                n = h->threads.size();
            }
            // Held only off the reader's thread: held on it, nothing could let it go.
            if (n != held || QThread::currentThread() == readerThread)
                return;
            h->holding = true;
            h->timedOut = !h->release.tryAcquire(1, 30000);
            h->holding = false;
        });
        QSignalSpy inspected(reader.get(), &PluginZipReader::inspected);
        QSignalSpy failed(reader.get(), &PluginZipReader::failed);
        QSignalSpy cancelled(reader.get(), &PluginZipReader::cancelled);
        reader->readInventory(bad);
        QTRY_VERIFY_WITH_TIMEOUT(h->holding, 20000);
        if (then == "cancel") {
            reader->cancel();
            QCOMPARE(cancelled.size(), 1); // nothing runs: ended at once
        } else if (then == "new request") {
            reader->readInventory(good);
            QCOMPARE(cancelled.size(), 1);
        } else {
            reader.reset();
            QVERIFY(h->holding); // gone while its check is still held
        }
        h->release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!h->holding && QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QCoreApplication::processEvents(); // the held check's answer, posted before its thread went idle
        QVERIFY(!h->timedOut);
        if (then == "new request")
            QTRY_COMPARE_WITH_TIMEOUT(inspected.size(), 1, 20000);
        if (reader) {
            // Idle, not running on from the dropped answer: the next inspection cancels nothing.
            const Outcome again = inspect(*reader, good);
            QVERIFY2(again.ok, qPrintable(again.error));
            QCOMPARE(again.inventory.entries.size(), 2);
            QCOMPARE(cancelled.size(), 1);
            QVERIFY(failed.isEmpty());
            QCOMPARE(inspected.size(), then == "new request" ? 2 : 1);
            QCOMPARE(inspected.first().first().value<ZipInventory>().entries.size(), 2);
        }
        const QMutexLocker lock(&h->mutex);
        QVERIFY(h->threads.size() >= held);
        for (QThread* thread : std::as_const(h->threads))
            QVERIFY(thread != QThread::currentThread());
    }

    // A new request made while a check is held cancels at once; a receiver that deletes the reader on that cancelled
    // ends the request there: no 7-Zip run starts for it.
    void deletedOnCancelDuringCheck()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}}));
        const QString runs = dir.filePath("runs");
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("echo run >> '%1'\nexec '%2' \"$@\"").arg(runs, glim_core::sevenzip::program()));
        struct Held {
            QSemaphore release;
            std::atomic_bool holding{false};
        };
        const auto h = std::make_shared<Held>();
        QPointer<PluginZipReader> reader = new PluginZipReader;
        reader->setSevenZipProgram(sevenZip);
        reader->setCheckHook([h] {
            h->holding = true;
            h->release.tryAcquire(1, 30000);
            h->holding = false;
        });
        connect(reader, &PluginZipReader::cancelled, reader, [&reader] { delete reader.data(); });
        reader->readInventory(zip);
        QTRY_VERIFY_WITH_TIMEOUT(h->holding, 20000);
        reader->readInventory(zip);
        QVERIFY(reader.isNull());
        h->release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!h->holding && QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QCoreApplication::processEvents();
        QFile log(runs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The first listing and the manifest's run beside it only.
        QCOMPARE(log.readAll(), QByteArray("run\nrun\n"));
    }

    // A listing past its bound fails while 7-Zip still runs: the failure comes once, from the killed run's end.
    void failWhileRunning()
    {
        QTemporaryDir dir;
        const QString sevenZip =
            ziptest::makeStandIn(dir.path(), QStringLiteral("head -c 17000000 /dev/zero; exec sleep 60"));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("ZIP inventory output exceeded maximum allowed size."));
        reader.cancel();
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(failed.size(), 1);
    }

    // The listing is checked as 7-Zip writes it: an entry refused while 7-Zip still runs fails the inspection there,
    // and that 7-Zip is ended, not waited for.
    void refusedWhileListing()
    {
        QTemporaryDir dir;
        const QString pid = dir.filePath("pid");
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("if [ \"$1\" = l ]; then echo $$ > '%1'; printf -- '----------\\n"
                                       "Path = plugin.json\\nSize = 2\\n\\nPath = x\\nEncrypted = +\\n\\n'; "
                                       "exec sleep 600; fi")
                            .arg(pid));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        QCOMPARE(inspect(reader, zip).error, QStringLiteral("Encrypted ZIP entries are not supported."));
        QFile f(pid);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString listing = QString::fromLatin1(f.readAll()).trimmed();
        QVERIFY(!listing.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + listing), 20000);
    }

    // The unpacking's run starts only with an unpacking: whatever comes after an inspection (a cancel of the idle
    // reader, which reports nothing; a new inspection; the reader's end; an unpacking; nothing at all), no run of the
    // whole archive was started for it, and none is left.
    void noWholeArchiveRunBeforeUnpacking_data()
    {
        QTest::addColumn<QString>("then");
        for (const char* then : {"cancel", "new inspection", "destroy", "unpacking", "nothing"})
            QTest::newRow(then) << QString::fromLatin1(then);
    }
    void noWholeArchiveRunBeforeUnpacking()
    {
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("for last; do :; done\n"
                           "if [ \"$1\" = l ]; then printf -- '----------\\nPath = plugin.json\\nSize = 2\\n"
                           "CRC = A3A6BF43\\n\\nPath = a\\nSize = 1\\nCRC = E8B7BE43\\n'; exit 0; fi\n"
                           "if [ $# = 6 ]; then echo $$ >> '%1'; printf '{}a'; exit 0; fi\n"
                           "if [ \"$last\" = plugin.json ]; then printf '{}'; else printf a; fi")
                .arg(pids));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        const auto started = [&pids] {
            QFile f(pids);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
        };
        auto reader = std::make_unique<PluginZipReader>();
        reader->setSevenZipProgram(sevenZip);
        QSignalSpy cancelled(reader.get(), &PluginZipReader::cancelled);
        const Outcome listed = inspect(*reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        if (then == "cancel") {
            reader->cancel();
        } else if (then == "new inspection") {
            const Outcome again = inspect(*reader, zip);
            QVERIFY2(again.ok, qPrintable(again.error));
        } else if (then == "destroy") {
            reader.reset();
        } else if (then == "unpacking") {
            QVERIFY(started().isEmpty());
            const Outcome done = extract(*reader, zip, listed.inventory, dir.path(), dir.filePath("pkg"));
            QVERIFY2(done.ok, qPrintable(done.error));
            QFile a(dir.filePath("pkg/a"));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), QByteArray("a"));
            // The one run the unpacking made.
            QCOMPARE(started().size(), 1);
        }
        QCOMPARE(cancelled.size(), 0);
        reader.reset();
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QCOMPARE(started().size(), then == "unpacking" ? 1 : 0);
    }

    // A reader destroyed while its runs go (the installer's task closed mid-unpacking) waits for none of them, yet
    // leaves no 7-Zip behind: each is killed and reaped once it has ended. Destroyed with a file half unpacked, it
    // leaves none of the files and folders it made either.
    void destroyedWhileRunning_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("listing") << "listing";
        QTest::newRow("extraction") << "extraction";
        QTest::newRow("whole archive's extraction") << "whole";
    }
    void destroyedWhileRunning()
    {
        QFETCH(QString, phase);
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        // For the extraction: the listing, the manifest's run beside it, the manifest's own (the listing gives no CRC)
        // and plugin.json's own run answer; data's run gives 3 of its 10 bytes and blocks. For the whole archive's:
        // the listing gives CRCs, and the one run of the unpacking gives the manifest and 3 of data's 10 bytes and
        // blocks.
        const QString crcs = phase == "whole" ? QStringLiteral("CRC = A3A6BF43\\n") : QString();
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), phase == "listing"
                            ? QStringLiteral("echo $$ >> '%1'; exec sleep 60").arg(pids)
                            : QStringLiteral("echo $$ >> '%1'\nfor last; do :; done\n"
                                             "if [ \"$1\" = l ]; then printf -- '----------\\nPath = plugin.json\\n"
                                             "Size = 2\\n%2\\nPath = d/data\\nSize = 10\\n%2'; exit 0; fi\n"
                                             "if [ \"$last\" = plugin.json ]; then printf '{}'; exit 0; fi\n"
                                             "if [ $# = 6 ] && [ -n '%2' ]; then printf '{}abc'; exec sleep 60; fi\n"
                                             "printf abc; exec sleep 60")
                                  .arg(pids, crcs));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        const QString pkg = dir.filePath("pkg");
        auto reader = std::make_unique<PluginZipReader>();
        reader->setSevenZipProgram(sevenZip);
        const auto started = [&pids] {
            QFile f(pids);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
        };
        if (phase == "listing") {
            reader->readInventory(zip);
            QTRY_VERIFY_WITH_TIMEOUT(!started().isEmpty(), 20000);
        } else {
            const Outcome listed = inspect(*reader, zip);
            QVERIFY2(listed.ok, qPrintable(listed.error));
            reader->extract(zip, listed.inventory, glim_plugin::PackagePath::withFields(dir.path(), pkg));
            const int runs = phase == "whole" ? 3 : 5;
            QTRY_VERIFY_WITH_TIMEOUT(started().size() == runs && QFileInfo::exists(pkg + "/d/data"), 20000);
            QVERIFY(QFileInfo(pkg + "/plugin.json").isFile());
        }
        reader.reset();
        for (const QString& pid : started())
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + pid), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QVERIFY(!QFileInfo::exists(pkg));
    }

    // The unpacking opens every file on a pool thread, never the reader's: each destination and the unpacked
    // manifest when it is read for the executables. Held at the first destination, nothing is written yet and the
    // reader's thread goes on; held at the manifest, every file is written, and a cancel then still ends it cancelled.
    void fileWorkOffTheReaderThread_data()
    {
        QTest::addColumn<int>("held"); // the file held at: 0 the first destination, 3 the manifest read
        QTest::addColumn<bool>("cancel");
        QTest::newRow("held at the first destination") << 0 << false;
        QTest::newRow("cancelled at the manifest read") << 3 << true;
    }
    void fileWorkOffTheReaderThread()
    {
        QFETCH(int, held);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, {{"P/plugin.json", kManifest}, {"P/bin/tool", "#!/bin/sh\n"}, {"P/d", "x"}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        struct Held {
            QMutex mutex;
            QList<QThread*> threads;
            QStringList paths;
            QSemaphore release;
            std::atomic_bool holding{false};
            std::atomic_bool timedOut{false};
        };
        const auto h = std::make_shared<Held>();
        reader.setFileHook([h, held, readerThread = QThread::currentThread()](const QString& path) {
            qsizetype n = 0;
            {
                const QMutexLocker lock(&h->mutex);
                h->threads << QThread::currentThread();
                h->paths << path;
                n = h->paths.size();
            }
            if (n != held + 1 || QThread::currentThread() == readerThread)
                return;
            h->holding = true;
            h->timedOut = !h->release.tryAcquire(1, 30000);
            h->holding = false;
        });
        QSignalSpy extracted(&reader, &PluginZipReader::extracted);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        const QString pkg = dir.filePath("pkg");
        reader.extract(zip, listed.inventory, glim_plugin::PackagePath::withFields(dir.path(), pkg));
        QTRY_VERIFY_WITH_TIMEOUT(h->holding, 20000);
        QCOMPARE(QFileInfo::exists(pkg + "/d"), held == 3);
        if (cancel)
            reader.cancel();
        QCoreApplication::processEvents();
        QVERIFY(extracted.isEmpty() && cancelled.isEmpty() && failed.isEmpty());
        h->release.release();
        QTRY_COMPARE_WITH_TIMEOUT(extracted.size() + cancelled.size() + failed.size(), 1, 20000);
        QVERIFY(!h->timedOut);
        QCOMPARE(extracted.size(), cancel ? 0 : 1);
        QCOMPARE(cancelled.size(), cancel ? 1 : 0);
        QVERIFY(failed.isEmpty());
        const QMutexLocker lock(&h->mutex);
        QCOMPARE(h->paths, QStringList({pkg + "/plugin.json", pkg + "/bin/tool", pkg + "/d", pkg + "/plugin.json"}));
        for (QThread* thread : std::as_const(h->threads))
            QVERIFY(thread != QThread::currentThread());
        if (!cancel)
            QVERIFY(QFileInfo(pkg + "/bin/tool").isExecutable());
    }

    // A run past its limit is killed and fails its step, the unpacking's runs on its worker included.
    void runTimeLimit_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("error");
        QTest::newRow("listing") << "listing"
                                 << "ZIP inventory failed: the 7-Zip run took too long";
        QTest::newRow("extraction") << "extraction"
                                    << "ZIP extraction failed or size mismatch for data";
        // Every file has a CRC: one run for the whole archive, the one started with the inspection or a new one.
        QTest::newRow("whole archive's extraction") << "whole"
                                                    << "ZIP extraction failed or size mismatch for plugin.json";
    }
    void runTimeLimit()
    {
        QFETCH(QString, phase);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), phase == "listing"
                            ? QStringLiteral("exec sleep 60")
                            : QStringLiteral("for last; do :; done\n"
                                             "if [ \"$1\" = l ]; then printf -- '----------\\nPath = plugin.json\\n"
                                             "Size = 2\\n%1\\nPath = data\\nSize = 1\\n%2'; exit 0; fi\n"
                                             "if [ \"$last\" = plugin.json ]; then printf '{}'; exit 0; fi\n"
                                             "exec sleep 60")
                                  .arg(phase == "whole" ? QStringLiteral("CRC = A3A6BF43\\n") : QString(),
                                       phase == "whole" ? QStringLiteral("CRC = 8CDC1683\\n") : QString()));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        reader.setRunTimeLimit(300);
        if (phase == "listing") {
            QCOMPARE(inspect(reader, zip).error, error);
            return;
        }
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(extract(reader, zip, listed.inventory, dir.path(), dir.filePath("pkg")).error, error);
        QVERIFY(clock.elapsed() < 20000); // not the stand-in's own end
    }

    // A listing run that fails says why, though 7-Zip writes a damaged archive's reason into the listing, not on
    // standard error; a run that says nothing at all is named by its exit code.
    void failedListingSaysWhy()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QByteArray body(64 * 1024, 'x');
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}, {"data", body}}));
        QFile file(zip);
        QVERIFY(file.resize(file.size() / 2));
        PluginZipReader real;
        QCOMPARE(inspect(real, zip).error, QStringLiteral("ZIP inventory failed: Unexpected end of archive"));

        const QString sevenZip = ziptest::makeStandIn(dir.path(), QStringLiteral("exit 2"));
        PluginZipReader silent;
        silent.setSevenZipProgram(sevenZip);
        QCOMPARE(inspect(silent, zip).error, QStringLiteral("ZIP inventory failed: 7-Zip ended with exit code 2"));
    }

    void sevenZipMissing()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("plugins/7z");
        const QString sevenZip = missing;
        QVERIFY(ziptest::makeZip(dir.filePath("p.zip"), {{"plugin.json", kManifest}}));
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        const Outcome o = inspect(reader, dir.filePath("p.zip"));
        QVERIFY2(o.error.startsWith(QStringLiteral("Failed to launch archive executable at %1: ").arg(missing)),
                 qPrintable(o.error));
        QCOMPARE(inspect(reader, dir.filePath("none.zip")).error,
                 QStringLiteral("ZIP archive does not exist: %1").arg(dir.filePath("none.zip")));
    }
};

GLIM_TEST_CLASS(TestPluginZipRuns)
#include "tst_pluginzipruns.moc"
