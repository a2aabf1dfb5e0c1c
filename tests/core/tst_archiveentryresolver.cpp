#include "coretestsupport.h"

#include "framework/resolvers/archiveentryresolver.h"
#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/resolvers/sevenzip.h"
#include "services/sevenziprunner.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool run7z(const QString& workDir, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(glim_core::sevenzip::program(), args);
    if (!p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList autodelEntries()
{
    return QDir(getAutoDelDirPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

struct Run {
    PathResolveOutcome outcome;
    ResolvedPath result;
    bool finished = false;
};

// A program standing in for 7-Zip, from a shell script.
QString writeStandIn(const QString& folder, const QByteArray& body)
{
    return glimtest::writeTestScript(QDir(folder).filePath(QStringLiteral("stand-in-7z")), body);
}

// The first line after `from` that holds `text`; -1 when none does.
qsizetype lineWith(const QStringList& lines, const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

// Every text of `expected` in a line of its own, in that order; the first one missing, or empty.
QString missingInOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& text : expected) {
        const qsizetype found = lineWith(lines, text, at);
        if (found < 0)
            return text;
        at = found + 1;
    }
    return {};
}

} // namespace

class TstArchiveEntryResolver : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    PathResolverRegistry m_registry;
    QString m_big;

    QString archive(const QString& name) const { return m_dir.filePath(name); }

    Run resolve(const QString& text, int timeoutMs = 20000)
    {
        Run run;
        run.outcome = m_registry.resolve(text);
        if (run.outcome.kind != PathResolveOutcome::Job) {
            run.result = run.outcome.result;
            return run;
        }
        QSignalSpy spy(run.outcome.job.get(), &PathResolveJob::finished);
        run.outcome.job->start();
        run.finished = spy.count() == 1 || spy.wait(timeoutMs);
        if (run.finished)
            run.result = run.outcome.job->result();
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo(glim_core::sevenzip::program()).isExecutable(), qPrintable(glim_core::sevenzip::program()));
        coretest::settings();
        m_registry.registerResolver(std::make_unique<ArchiveEntryResolver>());

        const QString src = m_dir.filePath("src");
        writeFile(src + "/d/sub/f.txt", "hello from f");
        writeFile(src + "/-minus.txt", "minus");
        writeFile(src + "/star*.txt", "star");
        writeFile(src + "/secret.txt", "secret");
        QVERIFY(run7z(src, {"a", "-tzip", "--", archive("plain.zip"), "d", "-minus.txt", "star*.txt"}));
        QVERIFY(run7z(src, {"a", "-t7z", "--", archive("plain.7z"), "d", "-minus.txt"}));
        QVERIFY(run7z(src, {"a", "-ttar", "--", archive("plain.tar"), "d", "-minus.txt"}));
        QVERIFY(run7z(m_dir.path(), {"a", "-tgzip", "--", archive("plain.tar.gz"), archive("plain.tar")}));
        QVERIFY(run7z(src, {"a", "-tzip", "-psecret", "--", archive("enc.zip"), "secret.txt", "d"}));
        QVERIFY(run7z(src, {"a", "-t7z", "-psecret", "-mhe=on", "--", archive("hdr.7z"), "secret.txt"}));
        QVERIFY(QFile::copy(QStringLiteral(GLIM_SOURCE_DIR "/tests/dirs/data/libarchive/test_read_format_rar.rar"),
                            archive("test_read_format_rar.rar")));

        // A tar whose entry is a symbolic link to a file outside.
        QVERIFY(QFile::link(src + "/secret.txt", src + "/link.txt"));
        QVERIFY(run7z(src, {"a", "-ttar", "-snl", "--", archive("links.tar"), "link.txt"}));
        QVERIFY(run7z(src, {"a", "-tzip", "-snl", "--", archive("links.zip"), "link.txt"}));

        // A small ZIP whose entry unpacks to 8 MiB, and a gzip of it whose trailer claims 1000 bytes.
        writeFile(src + "/bomb.bin", QByteArray(8 << 20, '\0'));
        QVERIFY(run7z(src, {"a", "-tzip", "--", archive("bomb.zip"), "bomb.bin"}));
        QVERIFY(run7z(src, {"a", "-tgzip", "--", archive("bomb.gz"), "bomb.bin"}));
        QFile gz(archive("bomb.gz"));
        QVERIFY(gz.open(QIODevice::ReadWrite));
        QVERIFY(gz.seek(gz.size() - 4));
        QCOMPARE(gz.write(QByteArray("\xe8\x03\x00\x00", 4)), 4);
        gz.close();

        // A large, quickly made entry whose extraction takes a while: zeros streamed into 7-Zip.
        m_big = archive("big.7z");
        QProcess zeros;
        QProcess pack;
        zeros.setStandardOutputProcess(&pack);
        pack.setWorkingDirectory(m_dir.path());
        zeros.start(QStringLiteral("head"), {"-c", "768M", "/dev/zero"});
        pack.start(glim_core::sevenzip::program(), {"a", "-t7z", "-mx=1", "-sizeros.bin", "--", m_big});
        QVERIFY(zeros.waitForFinished(60000));
        QVERIFY(pack.waitForFinished(60000));
        QCOMPARE(pack.exitCode(), 0);
    }

    void init() { QVERIFY(autodelEntries().isEmpty()); }
    void cleanup()
    {
        // Nothing a test leaves behind may stay in the auto-delete folder.
        for (const QString& e : autodelEntries())
            QDir(QDir(getAutoDelDirPath()).filePath(e)).removeRecursively();
    }

    void extracts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zip") << "plain.zip"
                             << "d/sub/f.txt" << QByteArray("hello from f");
        QTest::newRow("zip, backslashes") << "plain.zip"
                                          << "d\\sub\\f.txt" << QByteArray("hello from f");
        QTest::newRow("7z") << "plain.7z"
                            << "d/sub/f.txt" << QByteArray("hello from f");
        QTest::newRow("tar.gz through the pipe") << "plain.tar.gz"
                                                 << "d/sub/f.txt" << QByteArray("hello from f");
        QTest::newRow("name starting with a minus") << "plain.zip"
                                                    << "-minus.txt" << QByteArray("minus");
        QTest::newRow("minus, tar.gz") << "plain.tar.gz"
                                       << "-minus.txt" << QByteArray("minus");
        QTest::newRow("asterisk is literal") << "plain.zip"
                                             << "star*.txt" << QByteArray("star");
        // libarchive's test RAR: unpacked by the installed 7-Zip that has the codec.
        QTest::newRow("RAR") << "test_read_format_rar.rar"
                             << "testdir/test.txt" << QByteArray("test text document\r\n");
    }
    void extracts()
    {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(QByteArray, content);
        if (name.endsWith(QLatin1String(".rar")) && !glim_core::sevenzip::formatOf(archive(name)).readable)
            QSKIP("no installed 7-Zip reads RAR (p7zip-full's does)");
        Run run = resolve(buildArchiveEntryRequest(archive(name), entry));
        QVERIFY(run.finished);
        const ResolvedPath& r = run.result;
        QVERIFY2(r.isValid(), qPrintable(r.diagnostics.value("resolver.error").toString()));
        QCOMPARE(r.resolverId, QStringLiteral("archive-entry"));
        QCOMPARE(QFileInfo(r.localFilePath).fileName(), QFileInfo(normalizeArchiveEntryPath(entry)).fileName());
        QFile f(r.localFilePath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        f.close();
        QCOMPARE(r.containerPath, archive(name));
        QCOMPARE(r.containerName, name);
        QCOMPARE(r.displayName, entry + " [" + name + "]");
        const QString folder = QFileInfo(r.localFilePath).absolutePath();
        QCOMPARE(QFileInfo(folder).absolutePath() + "/", getAutoDelDirPath());
        QCOMPARE(QFileInfo(folder).fileName().size(), 32);
        QVERIFY(r.cleanup);
        r.cleanup();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void plainPathThroughArchive()
    {
        Run run = resolve(archive("plain.zip") + "/d/sub/f.txt");
        QVERIFY(run.finished);
        QVERIFY(run.result.isValid());
        QCOMPARE(run.result.request.scheme, QStringLiteral("file"));
        run.result.cleanup();
        // A missing archive is not taken: the text passes through as a plain path.
        Run missing = resolve(archive("nope.zip") + "/x.txt");
        QCOMPARE(missing.outcome.kind, PathResolveOutcome::Immediate);
        QCOMPARE(missing.result.localFilePath, archive("nope.zip") + "/x.txt");
    }

    void twoRequestsTwoFolders()
    {
        Run a = resolve(buildArchiveEntryRequest(archive("plain.zip"), "-minus.txt"));
        Run b = resolve(buildArchiveEntryRequest(archive("plain.zip"), "-minus.txt"));
        QVERIFY(a.result.isValid() && b.result.isValid());
        QVERIFY(a.result.localFilePath != b.result.localFilePath);
        a.result.cleanup();
        b.result.cleanup();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("folder entry") << "plain.zip"
                                      << "d/sub"
                                      << "archive_entry_directory" << true;
        QTest::newRow("folder entry, trailing slash") << "plain.7z"
                                                      << "d/"
                                                      << "archive_entry_directory" << true;
        QTest::newRow("folder in tar.gz") << "plain.tar.gz"
                                          << "d"
                                          << "archive_entry_directory" << true;
        QTest::newRow("encrypted entry") << "enc.zip"
                                         << "secret.txt"
                                         << "archive_encrypted" << false;
        QTest::newRow("encrypted headers") << "hdr.7z"
                                           << "secret.txt"
                                           << "archive_encrypted" << false;
        QTest::newRow("missing archive") << "gone.zip"
                                         << "x.txt"
                                         << "archive_missing" << false;
        QTest::newRow("entry not in archive") << "plain.zip"
                                              << "d/none.txt"
                                              << "extraction_failed" << false;
        QTest::newRow("link entry, tar") << "links.tar"
                                         << "link.txt"
                                         << "archive_entry_link" << false;
        QTest::newRow("link entry, zip") << "links.zip"
                                         << "link.txt"
                                         << "archive_entry_link" << false;
        QTest::newRow("not an archive") << "src/secret.txt"
                                        << "x"
                                        << "probe_failed" << false;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(bool, ignored);
        QElapsedTimer t;
        t.start();
        Run run = resolve(buildArchiveEntryRequest(archive(name), entry));
        QVERIFY(run.finished);
        QVERIFY(t.elapsed() < 15000); // never waits for a password
        const ResolvedPath& r = run.result;
        QVERIFY(!r.isValid());
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), kind);
        QCOMPARE(r.diagnostics.value("resolver.ignored").toBool(), ignored);
        if (ignored)
            QCOMPARE(r.diagnostics.value("resolver.message").toString(),
                     QStringLiteral("Cannot preview folders in archives"));
        else
            QVERIFY(!r.diagnostics.value("resolver.error").toString().isEmpty());
        QVERIFY(autodelEntries().isEmpty());
    }

    // A link is never shown, and the user is told that it is one: refused on its listing before anything is
    // extracted, and when it turns out a link only once extracted (it used to say only "extraction failed").
    void linkSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("standIn"); // empty: the real 7-Zip
        QTest::addColumn<bool>("extracted");
        QTest::newRow("listed as a link") << "links.tar" << QByteArray() << false;
        QTest::newRow("listed as a file, extracted as a link")
            << "plain.zip"
            << QByteArray("if [ \"$1\" = l ]; then printf '\\n----------\\nPath = link.txt\\nFolder = -\\nSize = 5\\n"
                          "Attributes = A\\n\\n'; else ln -s /etc/passwd link.txt; fi")
            << true;
    }
    void linkSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, standIn);
        QFETCH(bool, extracted);
        coretest::LogCapture log;
        QTemporaryDir programs;
        PathRequest request(buildArchiveEntryRequest(archive(name), "link.txt"), {QStringLiteral("glim-archive")});
        ArchiveEntryResolveJob job(request, archive(name), "link.txt");
        if (!standIn.isEmpty())
            job.setSevenZipProgram(writeStandIn(programs.path(), standIn));
        QSignalSpy spy(&job, &PathResolveJob::finished);
        job.start();
        QVERIFY(spy.wait(30000));
        const ResolvedPath r = job.result();
        QVERIFY(r.localFilePath.isEmpty());
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("archive_entry_link"));
        QVERIFY2(r.diagnostics.value("resolver.error").toString().contains("symbolic link"),
                 qPrintable(r.diagnostics.value("resolver.error").toString()));
        QCOMPARE(log.contains("archive_entry_extract"), extracted);
        QTRY_VERIFY(autodelEntries().isEmpty());
    }

    // The log of each path through the job: which process ended how, what was killed and why, and what came late.
    void logOfEachPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("standIn"); // empty: the real 7-Zip; "missing": no program at all
        QTest::addColumn<QString>("step");       // "end", "cancel", "destroy"; with "@extract" once extracting
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        const QByteArray hangs("exec sleep 60");
        QTest::newRow("probe and extraction to their end")
            << "plain.zip" << QByteArray() << "end"
            << QStringList{"[probe] Probe process finished with exit code 0 and status QProcess::NormalExit"}
            << QStringList{"error occurred", "Job is already", "Killing", "this destroyed"};
        QTest::newRow("probe fails")
            << "src/secret.txt" << QByteArray() << "end"
            << QStringList{"[probe] Probe process finished with exit code 2 and status QProcess::NormalExit"}
            << QStringList{"error occurred", "archive_entry_extract"};
        QTest::newRow("probe does not start")
            << "plain.zip" << QByteArray("missing") << "end"
            << QStringList{"[probe] Probe process error occurred: QProcess::FailedToStart"}
            << QStringList{"Probe process finished", "Job is already"};
        QTest::newRow("cancelled after the end: nothing to kill")
            << "plain.zip" << QByteArray() << "end, cancel" << QStringList{"requesting cancel"}
            << QStringList{"Killing", "Job is already"};
        QTest::newRow("probe cancelled while it runs")
            << "plain.zip" << hangs << "cancel"
            << QStringList{"requesting cancel",
                           "[probe] Killing probe process due to cancellation",
                           "[probe] Probe process error occurred: QProcess::Crashed",
                           "[probe] Job is already cancelled/finished, ignoring probe result true false",
                           "[probe] Probe process finished with exit code -1 and status QProcess::CrashExit",
                           "[probe] Job is already cancelled/finished true false"}
            << QStringList{"destruction", "this destroyed"};
        QTest::newRow("job destroyed while the probe runs")
            << "plain.zip" << hangs << "destroy"
            << QStringList{"] ~ ArchiveEntryResolveJob", "[probe] this destroyed, killing probe process if running",
                           "[probe] Killing probe process due to destruction",
                           "[proc] \"archive_entry_probe\" destroyed"}
            << QStringList{"cancellation", "Probe process finished"};
        QTest::newRow("extraction cancelled while it runs")
            << "big" << QByteArray() << "cancel@extract"
            << QStringList{"[probe] Probe process finished with exit code 0", "requesting cancel",
                           "[extract] Killing extraction process due to cancellation",
                           "[extract] Job is already cancelled/finished, ignoring extraction error true false",
                           "[extract] Job is already cancelled/finished, retrying cleanup on exit true false"}
            << QStringList{"destruction", "this destroyed"};
        QTest::newRow("job destroyed while extracting")
            << "big" << QByteArray() << "destroy@extract"
            << QStringList{"] ~ ArchiveEntryResolveJob",
                           "[extract] this destroyed, killing extraction process if running",
                           "[extract] Killing extraction process due to destruction",
                           "[proc] \"archive_entry_extract\" destroyed"}
            << QStringList{"cancellation", "[extract] Job is already"};
    }
    void logOfEachPath()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, standIn);
        QFETCH(QString, step);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        coretest::LogCapture log;
        QTemporaryDir programs;
        const bool big = name == QLatin1String("big");
        const QString path = big ? m_big : archive(name);
        const QString entry = big ? QStringLiteral("zeros.bin") : QStringLiteral("d/sub/f.txt");
        PathRequest request(buildArchiveEntryRequest(path, entry), {QStringLiteral("glim-archive")});
        auto job = std::make_unique<ArchiveEntryResolveJob>(request, path, entry);
        if (big)
            // An extraction that is still running however fast the machine is.
            job->setSevenZipProgram(glimtest::testsDir() + "/glimfake_slow7z");
        else if (standIn == "missing")
            job->setSevenZipProgram(programs.filePath(QStringLiteral("missing")));
        else if (!standIn.isEmpty())
            job->setSevenZipProgram(writeStandIn(programs.path(), standIn));
        QSignalSpy spy(job.get(), &PathResolveJob::finished);
        job->start();
        const QString running = step.endsWith(QLatin1String("@extract")) ? "\"archive_entry_extract\" started"
                                                                         : "\"archive_entry_probe\" started";
        if (step.startsWith(QLatin1String("end"))) {
            QVERIFY(spy.count() == 1 || spy.wait(30000));
            if (const ResolvedPath r = job->result(); r.cleanup)
                r.cleanup();
            if (step.endsWith(QLatin1String("cancel")))
                job->cancel();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(running), 15000);
            if (step.startsWith(QLatin1String("cancel"))) {
                job->cancel();
                // The killed run's end comes in later, and is only logged.
                QTRY_VERIFY_WITH_TIMEOUT(log.contains(expected.last()), 15000);
            } else {
                job.reset();
                QTRY_VERIFY_WITH_TIMEOUT(log.contains(expected.last()), 15000);
            }
        }
        QVERIFY(glimtest::flushPostedEvents());
        const QStringList lines = log.lines();
        const QString missing = missingInOrder(lines, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n--- log:\n" + lines.join('\n')));
        for (const QString& text : absent)
            QVERIFY2(lineWith(lines, text) < 0, qPrintable(text + "\n--- log:\n" + lines.join('\n')));
        if (job)
            QCOMPARE(spy.count(), step.startsWith(QLatin1String("end")) ? 1 : 0);
        // A job destroyed while extracting leaves its folder to the auto-delete folder's own end.
        if (step != QLatin1String("destroy@extract"))
            QTRY_VERIFY(autodelEntries().isEmpty());
    }

    void unsafeEntriesGetNoJob_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("dot-dot") << "../x";
        QTest::newRow("dot-dot inside") << "d/../../../etc/passwd";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("drive") << "C:/x";
        // Deeper than the listing shows: 7-Zip is never started for it.
        QTest::newRow("nested too deeply") << QStringList(513, QStringLiteral("d")).join(u'/') + "/x.txt";
    }
    void unsafeEntriesGetNoJob()
    {
        QFETCH(QString, entry);
        const QString text = buildArchiveEntryRequest(archive("plain.zip"), entry);
        ArchiveEntryResolver resolver;
        const PathRequest request(text, {QStringLiteral("glim-archive")});
        QVERIFY(resolver.canResolve(request));
        QVERIFY(!resolver.createJob(request));
        Run run = resolve(text);
        QCOMPARE(run.outcome.kind, PathResolveOutcome::Immediate);
        QCOMPARE(run.result.diagnostics.value("resolver.error_kind").toString(),
                 QStringLiteral("resolver_job_unavailable"));
        QVERIFY(autodelEntries().isEmpty());
    }

    void missingArchiveFinishesInsideStart()
    {
        PathRequest request(buildArchiveEntryRequest(archive("gone.zip"), "x"), {QStringLiteral("glim-archive")});
        ArchiveEntryResolveJob job(request, archive("gone.zip"), "x");
        QSignalSpy spy(&job, &PathResolveJob::finished);
        job.start();
        QCOMPARE(spy.count(), 1);
    }

    void cancelDuringExtraction()
    {
        coretest::LogCapture log;
        PathResolveOutcome out = m_registry.resolve(buildArchiveEntryRequest(m_big, "zeros.bin"));
        QVERIFY(out.job);
        // An extraction that is still running however fast the machine is.
        qobject_cast<ArchiveEntryResolveJob*>(out.job.get())
            ->setSevenZipProgram(glimtest::testsDir() + "/glimfake_slow7z");
        QSignalSpy spy(out.job.get(), &PathResolveJob::finished);
        out.job->start();
        // Cancel once 7-Zip is writing the entry.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("archive_entry_extract\" started"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!autodelEntries().isEmpty(), 15000);
        out.job->cancel();
        QVERIFY(log.contains("Killing extraction process due to cancellation"));
        QVERIFY(autodelEntries().isEmpty());
        // Gone once the event loop has run: nothing it posted comes after that.
        QPointer<PathResolveJob> job(out.job.release());
        job->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), 10000);
        // 7-Zip is ended on its own thread, without the job waiting for it.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("\"archive_entry_extract\" destroyed"), 10000);
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(spy.count(), 0);
        QVERIFY(autodelEntries().isEmpty());
    }

    void cancelDuringProbe()
    {
        coretest::LogCapture log;
        PathResolveOutcome out = m_registry.resolve(buildArchiveEntryRequest(m_big, "zeros.bin"));
        QSignalSpy spy(out.job.get(), &PathResolveJob::finished);
        out.job->start();
        out.job->cancel();
        // The killed probe's end is handled (and ignored) once it is logged; anything it posted runs by the flush.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("[probe] Job is already cancelled/finished"), 15000);
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(spy.count(), 0);
        QVERIFY(!log.contains("archive_entry_extract"));
        QVERIFY(autodelEntries().isEmpty());
    }

    // An entry larger than the limit is refused on its listed size before anything is written, and stopped at the
    // limit when its archive under-states it; nothing stays behind either way.
    void sizeLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("extracted");
        QTest::newRow("listed size over the limit") << "bomb.zip" << qint64(1 << 20) << "entry_too_large" << false;
        QTest::newRow("size claim too small") << "bomb.gz" << qint64(1 << 20) << "entry_too_large" << true;
        QTest::newRow("within the limit") << "bomb.zip" << qint64(8 << 20) << "" << true;
    }
    void sizeLimit()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(QString, kind);
        QFETCH(bool, extracted);
        coretest::LogCapture log;
        PathRequest request(buildArchiveEntryRequest(archive(name), "bomb.bin"), {QStringLiteral("glim-archive")});
        ArchiveEntryResolveJob job(request, archive(name), "bomb.bin");
        job.setMaxEntryBytes(limit);
        QSignalSpy spy(&job, &PathResolveJob::finished);
        job.start();
        QVERIFY(spy.wait(30000));
        const ResolvedPath r = job.result();
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), kind);
        QCOMPARE(log.contains("archive_entry_extract"), extracted);
        if (kind.isEmpty()) {
            QCOMPARE(QFileInfo(r.localFilePath).size(), qint64(8 << 20));
            r.cleanup();
        }
        QTRY_VERIFY(autodelEntries().isEmpty());
    }

    void timeLimit()
    {
        PathRequest request(buildArchiveEntryRequest(m_big, "zeros.bin"), {QStringLiteral("glim-archive")});
        ArchiveEntryResolveJob job(request, m_big, "zeros.bin");
        job.setSevenZipProgram(glimtest::testsDir() + "/glimfake_slow7z");
        job.setTimeouts(30000, 150);
        QSignalSpy spy(&job, &PathResolveJob::finished);
        job.start();
        QVERIFY(spy.wait(20000));
        const ResolvedPath r = job.result();
        QVERIFY(!r.isValid());
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("timeout"));
        QTRY_VERIFY(autodelEntries().isEmpty());
    }
};

GLIM_TEST_CLASS(TstArchiveEntryResolver)
#include "tst_archiveentryresolver.moc"
