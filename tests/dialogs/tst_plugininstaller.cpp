// The plug-in installer task against a local HTTPS server (CA made here) and on ZIP packages made here: downloads
// (success, statuses, empty and length-less bodies, stall, size caps, digests, http and redirects), cancelling and
// destroying in each stage, and what each package shape leaves in the install root, the journal and the
// auto-delete folder (a local archive always survives, a downloaded one never).
#include "importwait.h"
#include "installtestkit.h"
#include "plugins/packagetestkit.h"
#include "plugins/ziptestkit.h"
#include "services/sevenziprunner.h"
#include "support/httpsserver.h"
#include "support/testsupport.h"

#include "plugins/pluginzipreader.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>

using installtest::Run;
using testhttps::Answer;

namespace {

QString sha(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPluginInstaller : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;
    QByteArray m_canonicalZip;
    QByteArray m_legacyZip;
    QString m_sevenZip; // the program the tasks unpack with; empty: the bundled one

    std::unique_ptr<PluginInstallerTask> makeTask(Run& run, const PluginInstallRequest& request)
    {
        auto task = std::make_unique<PluginInstallerTask>(request, m_root);
        task->setSevenZipProgram(m_sevenZip);
        run.watch(task.get());
        return task;
    }

    // Runs to the end and deletes the task; false when no terminal signal came. `whileWaiting` is asked on each turn.
    bool runToEnd(Run& run, const PluginInstallRequest& request, const std::function<void()>& whileWaiting = {},
                  const PluginInstallerTask::Limits& limits = {})
    {
        auto task = makeTask(run, request);
        task->setLimits(limits);
        task->start();
        const auto ended = [&] {
            if (whileWaiting)
                whileWaiting();
            return !run.terminal.isEmpty();
        };
        if (!QTest::qWaitFor(ended, 30000))
            return false;
        task.reset();
        return true;
    }

    QStringList installed() const
    {
        installtest::removalsSettled();
        return QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void clearRoot()
    {
        for (const QString& d : installed())
            QDir(QDir(m_root).filePath(d)).removeRecursively();
        PluginPackageStore(installtest::store()).writeCandidates({});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        testhttps::trustTestCa();
        m_root = m_dir.filePath("plugins");
        QVERIFY(QDir().mkpath(m_root));
        // The task is given the install folder the settings name; only there does it remove a cancelled candidate.
        installtest::store()->setValue("Plugins/install_dir", m_root);
        const QString canonical = m_dir.filePath("canonical.zip");
        QVERIFY(ziptest::makeZip(
            canonical, {{"plugin.json", packagetest::manifest("acme.net", "Net")}, {"bin/tool", "#!/bin/sh\n"}}));
        m_canonicalZip = readAll(canonical);
        const QString legacy = m_dir.filePath("legacy.zip");
        QVERIFY(
            ziptest::makeZip(legacy, {{"plugin.json", installtest::legacyManifest()}, {"bin/conv", "#!/bin/sh\n"}}));
        m_legacyZip = readAll(legacy);
    }
    void cleanup()
    {
        clearRoot();
        m_sevenZip.clear();
        QCOMPARE(installtest::leftovers(), QStringList());
    }

    void download_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("how"); // "", "legacy", "nolength", "digest", "cap", "capname", "name", "http", …
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("line");
        QTest::newRow("success") << int(Answer::Full) << ""
                                 << "finished"
                                 << "Canonical manifest imported.";
        QTest::newRow("older package") << int(Answer::Full) << "legacy"
                                       << "finished"
                                       << "Moving archive to trash: Success";
        QTest::newRow("404") << int(Answer::Status) << ""
                             << "error"
                             << "Failed to download Net: HTTP 404";
        QTest::newRow("empty body") << int(Answer::Full) << "empty"
                                    << "error"
                                    << "Failed to download Net: Empty file.";
        QTest::newRow("no length") << int(Answer::NoLength) << ""
                                   << "finished"
                                   << "Downloading Net: received ";
        QTest::newRow("stall") << int(Answer::Stall) << ""
                               << "error"
                               << "Download timed out.";
        QTest::newRow("size cap, length given") << int(Answer::Full) << "cap"
                                                << "error"
                                                << "is larger than its limit of 100 bytes";
        QTest::newRow("size cap, no length") << int(Answer::NoLength) << "cap"
                                             << "error"
                                             << "is larger than its limit of 100 bytes";
        // A name is outside text: a placeholder in it stays as written.
        QTest::newRow("size cap, placeholder in the name") << int(Answer::Full) << "capname"
                                                           << "error"
                                                           << "The download of Net %2 is larger than its limit of "
                                                              "100 bytes.";
        QTest::newRow("progress, placeholder in the name") << int(Answer::Full) << "name"
                                                           << "finished"
                                                           << "Downloading Net %2: 100% complete (";
        QTest::newRow("wrong digest") << int(Answer::Full) << "digest"
                                      << "error"
                                      << "does not match its SHA-256 digest";
        QTest::newRow("no digest") << int(Answer::Full) << "nodigest"
                                   << "error"
                                   << "gives no SHA-256 digest";
        QTest::newRow("http address") << int(Answer::Full) << "http"
                                      << "error"
                                      << "Only https addresses";
        QTest::newRow("redirect to http") << int(Answer::Redirect) << "tohttp"
                                          << "error"
                                          << "Refused a redirect to an address that is not https";
        QTest::newRow("redirect to https") << int(Answer::Redirect) << "tohttps"
                                           << "finished"
                                           << "Canonical manifest imported.";
    }
    void download()
    {
        QFETCH(int, kind);
        QFETCH(QString, how);
        QFETCH(QString, terminal);
        QFETCH(QString, line);
        testhttps::HttpsServer server;
        const QByteArray body = how == "legacy" ? m_legacyZip : how == "empty" ? QByteArray() : m_canonicalZip;
        Answer a;
        a.kind = Answer::Kind(kind);
        a.body = body;
        a.status = 404;
        a.stallAfter = 10;
        // A length-less body held after its first bytes until the task reports them, so that a progress comes before
        // the end (else all of it may come with the end, and only the end's progress is seen).
        if (a.kind == Answer::NoLength)
            a.holdAfter = 10;
        if (how == "tohttp")
            a.location = server.httpUrl("/final/pkg.zip").toLatin1();
        if (how == "tohttps")
            a.location = server.url("/final/pkg.zip").toLatin1();
        server.set("/pkg.zip", a);
        server.set("/final/pkg.zip", Answer{Answer::Full, 200, body, 0, 0, {}});
        // The watchdog is shortened only where it is the subject: it also covers the TLS handshake, which on a loaded
        // machine can take longer than the stall row's wait.
        PluginInstallerTask::Limits limits;
        limits.stallMs = a.kind == Answer::Stall ? 700 : 20000;
        PluginInstallRequest request{"Net", "zip", server.url("/pkg.zip"), sha(body), 0};
        if (how == "digest")
            request.sha256 = sha("other");
        if (how == "nodigest")
            request.sha256.clear();
        if (how == "cap" || how == "capname")
            request.size = 100;
        if (how == "capname" || how == "name")
            request.name = "Net %2";
        if (how == "http")
            request.url_dl = server.httpUrl("/pkg.zip");
        Run run;
        QVERIFY(runToEnd(
            run, request,
            [&] {
                if (run.has("Downloading Net: received "))
                    server.releaseHeld();
            },
            limits));
        QVERIFY2(run.has(line), qPrintable(run.log()));
        QCOMPARE(run.terminal, terminal);
        QCOMPARE(run.terminals, 1);
        QCOMPARE(run.errorMessage, QString());
        if (how == "http" || how == "nodigest")
            QCOMPARE(server.hits("/pkg.zip"), 0); // refused before any traffic
        if (kind == Answer::NoLength)             // no length, no percentage until the transfer has ended
            for (const QString& l : run.lines.filter("% complete"))
                QVERIFY2(l.contains(": 100% complete"), qPrintable(l));
        if (kind == Answer::NoLength && terminal == "finished") {
            // No percentage during the transfer: the download reports only its end.
            for (const auto& p : run.progress)
                if (p.first == plugin_install::Download)
                    QCOMPARE(p.second, 100);
        }
        QCOMPARE(installed().size(), terminal == "finished" ? 1 : 0);
        if (how == "legacy")
            QVERIFY(installed().value(0).startsWith("legacy_"));
        // cleanup() checks that nothing of the download is left.
    }

    void cancelDuringDownload()
    {
        testhttps::HttpsServer server;
        server.set("/pkg.zip", Answer{Answer::Full, 200, m_canonicalZip, 600000, 0, {}}); // answers much later
        Run run;
        auto task = makeTask(run, {"Net", "zip", server.url("/pkg.zip"), sha(m_canonicalZip), 0});
        task->setLimits({60000, 1 << 20});
        task->start();
        QTRY_COMPARE_WITH_TIMEOUT(server.hits("/pkg.zip"), 1, 20000);
        QCOMPARE(installtest::leftovers().size(), 1); // the partial file
        task->cancel();
        task->cancel(); // a second cancel adds nothing
        QTRY_COMPARE(run.terminal, QString("cancelled"));
        QCOMPARE(run.lines.filter("Installation cancelled.").size(), 1);
        QCOMPARE(run.terminals, 1);
        QCOMPARE(installtest::leftovers(), QStringList());
        task->start(); // a cancelled task stays silent
        QCOMPARE(run.terminals, 1);
    }

    void destroyDuringDownload()
    {
        testhttps::HttpsServer server;
        server.set("/pkg.zip", Answer{Answer::Full, 200, m_canonicalZip, 600000, 0, {}}); // answers much later
        Run run;
        auto task = makeTask(run, {"Net", "zip", server.url("/pkg.zip"), sha(m_canonicalZip), 0});
        task->setLimits({60000, 1 << 20});
        task->start();
        QTRY_COMPARE_WITH_TIMEOUT(server.hits("/pkg.zip"), 1, 20000);
        task.reset();
        QCOMPARE(run.terminals, 0);
        QCOMPARE(installtest::leftovers(), QStringList());
    }

    // A 7-Zip that never answers keeps the task in its unzip stage: in the listing, or in the unpacking with the
    // start of the manifest already written to staging. Cancelled or destroyed there, it leaves nothing behind.
    void cancelAndDestroyDuringUnzip_data()
    {
        QTest::addColumn<bool>("unpacking");
        QTest::newRow("listing") << false;
        QTest::newRow("unpacking") << true;
    }
    void cancelAndDestroyDuringUnzip()
    {
        QFETCH(bool, unpacking);
        const QString archive = m_dir.filePath("local.zip");
        QVERIFY(QFile::copy(m_dir.filePath("canonical.zip"), archive) || QFileInfo::exists(archive));
        const QString sevenZip = glim_core::sevenzip::program();
        // Six arguments give the whole archive: its first bytes come, then nothing more.
        const QString blocking = unpacking
                                     ? QStringLiteral("if [ $# = 6 ]; then '%1' \"$@\" | head -c 5; exec sleep 60; fi\n"
                                                      "exec '%1' \"$@\"")
                                           .arg(sevenZip)
                                     : QStringLiteral("exec sleep 60");
        for (const bool destroy : {false, true}) {
            m_sevenZip = ziptest::makeStandIn(m_dir.path(), blocking);
            Run run;
            auto task = makeTask(run, {"Net", "zip", QUrl::fromLocalFile(archive).toString(), QString(), 0});
            task->start();
            QCOMPARE(task->stage(), plugin_install::Unzip);
            const QString staging = task->stagingDir();
            QVERIFY(QFileInfo(staging).isDir());
            if (unpacking)
                QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(staging + "/plugin.json").isFile(), 20000);
            QCOMPARE(task->stage(), plugin_install::Unzip);
            if (destroy) {
                task.reset();
                QCOMPARE(run.terminals, 0);
                // The unpacking's worker lets go of its files once it has seen the end.
                QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
            } else {
                task->cancel();
                QTRY_COMPARE(run.terminal, QString("cancelled"));
                QCOMPARE(run.terminals, 1);
            }
            QCOMPARE(installtest::leftovers(), QStringList());
            QVERIFY(QFileInfo::exists(archive)); // a local archive survives
        }
    }

    // The add stage's file work runs on a worker: held there, the task waits in its add stage while this thread goes
    // on; released, its answer lands. Cancelled while held, it ends cancelled only once the worker lets go; destroyed,
    // it says nothing. Neither leaves a folder, a candidate or a staging folder behind.
    void addStageOnWorker_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("answer lands") << "release";
        QTest::newRow("cancelled while held") << "cancel";
        QTest::newRow("destroyed while held") << "destroy";
    }
    void addStageOnWorker()
    {
        QFETCH(QString, then);
        const QString archive = m_dir.filePath("held.zip");
        QFile::remove(archive);
        QVERIFY(ziptest::makeZip(
            archive, {{"plugin.json", packagetest::manifest("acme.held", "Held")}, {"bin/tool", "#!/bin/sh\n"}}));
        importwait::HeldPackages held("plugin_staging");
        Run run;
        auto task = makeTask(run, {"Held", "zip", archive, QString(), 0});
        task->start();
        QVERIFY2(held.waitHeld(), held.ranOnUiThread() ? "the package was prepared on the UI thread" : "not held");
        QCOMPARE(task->stage(), plugin_install::Add);
        QCOMPARE(run.terminals, 0);
        QVERIFY(run.progress.contains(qMakePair(int(plugin_install::Add), 0)));
        if (then == "cancel") {
            task->cancel();
            QCOMPARE(run.terminals, 0); // the worker still has the staging folder
        } else if (then == "destroy") {
            task.reset();
        }
        held.release();
        if (then == "destroy") {
            QTRY_COMPARE_WITH_TIMEOUT(installtest::leftovers(), QStringList(), 20000);
            QVERIFY(glimtest::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
            QCoreApplication::processEvents();
            QCOMPARE(run.terminals, 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!run.terminal.isEmpty(), 20000);
            QCOMPARE(run.terminals, 1);
        }
        QVERIFY(!held.ranOnUiThread());
        if (then == "release") {
            QVERIFY2(run.terminal == "finished", qPrintable(run.log()));
            QCOMPARE(run.prepared, 1);
            QCOMPARE(installed().size(), 1);
            QCOMPARE(installtest::candidateCount(), 1);
            QCOMPARE(installtest::leftovers(), QStringList()); // gone before the end was reported
            return;
        }
        if (then == "cancel")
            QCOMPARE(run.terminal, QString("cancelled"));
        QCOMPARE(run.prepared, 0);
        QCOMPARE(installed(), QStringList());
        QCOMPARE(installtest::candidateCount(), 0);
        QVERIFY(QFileInfo::exists(archive));
    }

    // A cancel that comes while the worker's first candidate record is being written (on this thread) stops the copy
    // after it: the recorded candidate is cancelled again and its folder removed, for both package forms.
    void cancelledAfterTheCandidateWasRecorded_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("canonical") << false;
        QTest::newRow("older form") << true;
    }
    void cancelledAfterTheCandidateWasRecorded()
    {
        QFETCH(bool, legacy);
        const QString archive = m_dir.filePath("recorded.zip");
        QFile::remove(archive);
        QList<ziptest::Entry> entries;
        if (legacy)
            entries << ziptest::Entry{"plugin.json", installtest::legacyManifest()} << ziptest::Entry{"bin/conv", "x"};
        else
            entries << ziptest::Entry{"plugin.json", packagetest::manifest("acme.rec", "Rec")}
                    << ziptest::Entry{"bin/tool", "#!/bin/sh\n"};
        QVERIFY(ziptest::makeZip(archive, entries));
        Run run;
        auto task = makeTask(run, {"Rec", "zip", archive, QString(), 0});
        PluginInstallerTask* raw = task.get();
        int writes = 0;
        bool firstOnUiThread = false;
        const PackagePersistFn previous = setPackagePersistFn([&](QSettings& settings) -> QSettings::Status {
            if (++writes == 1) {
                firstOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                raw->cancel();
            }
            settings.sync();
            return settings.status();
        });
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(!run.terminal.isEmpty(), 20000);
        setPackagePersistFn(previous);
        QVERIFY(writes >= 1);
        QVERIFY(firstOnUiThread);
        QCOMPARE(run.terminal, QString("cancelled"));
        QCOMPARE(run.terminals, 1);
        QCOMPARE(run.prepared, 0);
        QCOMPARE(installed(), QStringList());
        QCOMPARE(installtest::candidateCount(), 0);
    }

    // 7-Zip hands over the manifest and the first file whole, then the second with bytes its listed CRC-32 does not
    // match: the installation ends in the error with those files already in staging, and the failure itself, not the
    // task's end, takes the staging folder away; no package folder and no candidate are left either.
    void crcMismatchLeavesNothingStaged()
    {
        QTemporaryDir fake;
        const QByteArray manifest = packagetest::manifest("acme.crc", "Crc");
        const QByteArray tool = "#!/bin/sh\n";
        const QString listing = QStringLiteral("----------\n"
                                               "Path = plugin.json\nSize = %1\nCRC = %2\n\n"
                                               "Path = tool\nSize = %3\nCRC = %4\n\n"
                                               "Path = data\nSize = 2\nCRC = %5\n\n")
                                    .arg(manifest.size())
                                    .arg(ziptest::crc32Hex(manifest))
                                    .arg(tool.size())
                                    .arg(ziptest::crc32Hex(tool), ziptest::crc32Hex("de"));
        QVERIFY(!glimtest::writeTestFile(fake.filePath("listing"), listing.toUtf8()).isEmpty());
        QVERIFY(!glimtest::writeTestFile(fake.filePath("manifest"), manifest).isEmpty());
        QVERIFY(!glimtest::writeTestFile(fake.filePath("whole"), manifest + tool + "dx").isEmpty());
        // Seven arguments list the archive or give the manifest alone, six give the whole archive.
        m_sevenZip = ziptest::makeStandIn(
            fake.path(), QStringLiteral("cd '%1'\n"
                                        "if [ \"$1\" = l ]; then cat listing; elif [ $# = 7 ]; then cat manifest; "
                                        "else cat whole; fi")
                             .arg(fake.path()));
        const QString archive = m_dir.filePath("crc.zip");
        QVERIFY(!glimtest::writeTestFile(archive, "PK").isEmpty());
        Run run;
        auto task = makeTask(run, {"Crc", "zip", archive, QString(), 0});
        QStringList stagedAtFailure;
        connect(task.get(), &PluginInstallerTask::sigAddLine, task.get(), [&](const QString& l) {
            if (l.startsWith("Unzip failed"))
                stagedAtFailure = QDir(task->stagingDir()).entryList(QDir::Files);
        });
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(!run.terminal.isEmpty(), 20000);
        QCOMPARE(run.terminal, QString("error"));
        QCOMPARE(run.terminals, 1);
        QVERIFY2(run.has("Unzip failed for Crc: ZIP extraction failed or size mismatch for data."),
                 qPrintable(run.log()));
        QCOMPARE(stagedAtFailure, QStringList({"data", "plugin.json", "tool"}));
        // The task is still there: what is gone went with the failure.
        QCOMPARE(task->stagingDir(), QString());
        QCOMPARE(installtest::leftovers(), QStringList());
        QCOMPARE(installed(), QStringList());
        QCOMPARE(installtest::candidateCount(), 0);
        task.reset();
        QVERIFY(QFileInfo::exists(archive));
    }

    void packages_data()
    {
        using E = ziptest::Entry;
        QTest::addColumn<QList<E>>("entries");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("folder"); // the install root's one folder: its prefix and a file in it
        QTest::addColumn<int>("candidates");
        const QByteArray tool = "#!/bin/sh\n";
        const QByteArray canonical = packagetest::manifest("acme.zip", "Zipped");
        QTest::newRow("canonical") << QList<E>{{"plugin.json", canonical}, {"bin/tool", tool}} << true << "finished"
                                   << "Canonical manifest imported."
                                   << "Zipped-1.0-|bin/tool" << 1;
        QTest::newRow("older, manifest in a subfolder")
            << QList<E>{{"sub/plugin.json", installtest::legacyManifest()}, {"sub/bin/conv", tool}} << true
            << "finished"
            << "    name: Old"
            << "legacy_|bin/conv" << 1; // the reader takes the manifest's folder as the package root
        QTest::newRow("two manifests") << QList<E>{{"plugin.json", canonical}, {"a/b/c/plugin.json", canonical}} << true
                                       << "error"
                                       << "Unzip failed for Zipped: ZIP archive contains multiple plugin manifests"
                                       << "" << 0;
        QTest::newRow("no manifest") << QList<E>{{"readme.txt", "x"}} << true << "error"
                                     << "Unzip failed for Zipped: ZIP archive does not contain plugin.json"
                                     << "" << 0;
        QTest::newRow("bad JSON") << QList<E>{{"plugin.json", "{ nope"}} << true << "error"
                                  << "Unzip failed for Zipped: Invalid plugin.json in ZIP archive"
                                  << "" << 0;
        QTest::newRow("older manifest refused")
            << QList<E>{{"plugin.json", installtest::legacyManifest("missing")}} << true << "error"
            << "Target entry file does not exist"
            << "" << 0;
        QTest::newRow("link entry") << QList<E>{{"plugin.json", canonical}, {"bin/tool", "/etc/passwd", 0120777}}
                                    << true << "error"
                                    << "Unzip failed for Zipped: ZIP link entries"
                                    << "" << 0;
        QTest::newRow("oversized entry") << QList<E>{{"plugin.json", canonical},
                                                     {"big.bin", QByteArray(1024 * 1024, '\0'), 0, 257}}
                                         << true << "error"
                                         << "Unzip failed for Zipped: "
                                         << "" << 0;
        // Refused from the listing: no folder is made in staging (cleanup() checks that nothing is left).
        QTest::newRow("3,000-level path")
            << QList<E>{{"plugin.json", canonical}, {QStringList(3000, "d").join('/') + "/f.txt", "x"}} << true
            << "error"
            << "Unzip failed for Zipped: ZIP entry path is too deep or too long: d/d/"
            << "" << 0;
        // A name of megabytes is refused by its field, without its text and without a folder named after it.
        const QString huge(4000000, QLatin1Char('N'));
        QTest::newRow("4 MB name") << QList<E>{{"plugin.json", packagetest::manifest("acme.zip", huge)},
                                               {"bin/tool", tool}}
                                   << true << "error"
                                   << "Field 'name' is longer than 256 characters"
                                   << "" << 0;
        QTest::newRow("4 MB name, older form")
            << QList<E>{{"plugin.json", QJsonDocument(QJsonObject{{"name", huge},
                                                                  {"version", "1.2"},
                                                                  {"type", "convert"},
                                                                  {"entry", "bin/conv"},
                                                                  {"formats", "abc"},
                                                                  {"args", "%i"}})
                                            .toJson()},
                        {"bin/conv", tool}}
            << true << "error"
            << "Field 'name' is longer than 256 characters"
            << "" << 0;
        QTest::newRow("canonical refused")
            << QList<E>{{"plugin.json", canonical}, {"bin/tool", tool}} << false << "error"
            << "Canonical manifest could not be staged for Settings."
            << "" << 0;
        QTest::newRow("older refused") << QList<E>{{"plugin.json", installtest::legacyManifest()}, {"bin/conv", tool}}
                                       << false << "error"
                                       << "Failed to add plugin: Old"
                                       << "" << 0;
    }
    void packages()
    {
        QFETCH(QList<ziptest::Entry>, entries);
        QFETCH(bool, accept);
        QFETCH(QString, terminal);
        QFETCH(QString, line);
        QFETCH(QString, folder);
        QFETCH(int, candidates);
        const QString archive = m_dir.filePath("package.zip");
        QFile::remove(archive);
        QVERIFY(ziptest::makeZip(archive, entries));
        Run run;
        run.accept = accept;
        QVERIFY(runToEnd(run, {"Zipped", "zip", archive, QString(), 0}));
        QVERIFY2(run.terminal == terminal, qPrintable(run.log()));
        QVERIFY2(run.has(line), qPrintable(run.log().left(4000)));
        // What the task view and the message bar show stays readable, whatever the package holds.
        QVERIFY2(run.log().size() < 16000, qPrintable(run.log().left(4000)));
        QVERIFY(run.errorMessage.size() < 1000);
        QVERIFY(!run.has("Moving archive to trash")); // never for a local archive
        QVERIFY(QFileInfo::exists(archive));
        const QStringList folders = installed();
        if (folder.isEmpty()) {
            QCOMPARE(folders, QStringList());
        } else {
            QCOMPARE(folders.size(), 1);
            QVERIFY2(folders.first().startsWith(folder.section('|', 0, 0)), qPrintable(folders.first()));
            QVERIFY(QFileInfo(QDir(m_root).filePath(folders.first() + "/" + folder.section('|', 1))).isFile());
        }
        QCOMPARE(installtest::candidateCount(), candidates);
        if (terminal == "finished")
            QCOMPARE(run.parsed.size(), 1);
    }

    void validation()
    {
        Run run;
        auto task =
            std::make_unique<PluginInstallerTask>(PluginInstallRequest{"X", "zip", "/none.zip", {}, 0}, QString());
        run.watch(task.get());
        task->start();
        QCOMPARE(run.terminal, QString("error"));
        QVERIFY(run.has("Cannot write to the plugin installation directory: ."));
        // A plain path that names a folder reaches the reader, whose refusal is quoted.
        Run folder;
        QVERIFY(runToEnd(folder, {"X", "zip", m_dir.path(), {}, 0}));
        QCOMPARE(folder.terminal, QString("error"));
        QVERIFY2(folder.has("Unzip failed for X: "), qPrintable(folder.log()));
        Run missing;
        QVERIFY(runToEnd(missing, {"X", "zip", "FILE://" + m_dir.filePath("gone.zip"), {}, 0}));
        QVERIFY(missing.has("Plugin package not found: " + m_dir.filePath("gone.zip")));
    }
};

GLIM_TEST_CLASS(TestPluginInstaller)
#include "tst_plugininstaller.moc"
