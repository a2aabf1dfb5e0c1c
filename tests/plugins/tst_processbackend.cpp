// The process back-end: which records and folders it refuses, how it names the output, the placeholders of the
// arguments (one pass, every value one argv element whatever it holds), and the no-cache removal after the report.
#include "support/testsupport.h"

#include "pluginfakes.h"
#include "plugins/processbackend.h"
#include "services/placeholders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The capability is both declared and used as the key of the invocation. A request has to ask for
// the same one, or the back-end finds no invocation for it.
ExtensionRecord processRecord(const QStringList& arguments, ExtensionCapability cap = ExtensionCapability::Preview)
{
    ExtensionRecord r;
    r.id = QStringLiteral("test.process");
    r.name = QStringLiteral("Test process");
    r.backend = ExtensionBackend::Process;
    r.executionContract = ExecutionContract::CanonicalV1;
    r.capabilities = {cap};
    ExtensionInvocation inv;
    inv.command = pluginfakes::program();
    inv.arguments = arguments;
    r.invocations.insert(cap, inv);
    return r;
}

// Reads back what the fake program wrote, one entry per line. A file that can't be opened gives an
// empty list, the same as an empty file.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // "a\nb\n" splits into a, b and an empty piece after the last line break. Just that one piece
    // is dropped, so an empty line before it survives.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestProcessBackend : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_root; // owned root
    QString m_out;  // output folder inside it

    // Runs one request and returns its result, whether the back-end refuses at once or a child has
    // to end first.
    BackendResult runToEnd(ProcessBackend& backend, const ExtensionRecord& record, const BackendRequest& request)
    {
        // Must exist before execute, because a refusal is signalled inside that call.
        QSignalSpy spy(&backend, &ProcessBackend::finished);
        backend.execute(record, request);
        // The spy is checked first: wait() looks for a further signal, so after a refusal it would
        // sit out the 20 seconds and lose the result. A run that takes longer than that gives a
        // default-constructed result.
        if (spy.isEmpty() && !spy.wait(20000))
            return {};
        return spy.first().first().value<BackendResult>();
    }

    // Each call makes a new id, which lets a test tell whose result arrived. The input is only a
    // path here and need not exist.
    BackendRequest request(const QString& input, ExtensionCapability cap = ExtensionCapability::Preview) const
    {
        BackendRequest r;
        r.id = QUuid::createUuid();
        r.capability = cap;
        r.inputFile = input;
        r.outputDirectory = m_out;
        r.ownedRoot = m_root;
        return r;
    }

private slots:
    void initTestCase()
    {
        // The output folder has to exist and lie below the owned root. The root itself is refused,
        // as a row of refusals() shows.
        m_root = m_dir.filePath("root");
        m_out = m_root + "/req";
        QVERIFY(QDir().mkpath(m_out));
    }

    // Each template element stays one argument; what a value brings in is never expanded again.
    void expansion_data()
    {
        // The expected list is used twice: as the whole result of expandArguments, and as the
        // first arguments a real child receives.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("templ");
        QTest::addColumn<QStringList>("expected");
        const QString app = QCoreApplication::applicationFilePath();
        QTest::newRow("blanks and quotes") << QStringLiteral("/d/a b \"c\".txt") << QStringList{"${input_file}"}
                                           << QStringList{"/d/a b \"c\".txt"};
        // Placeholder names match in any case, and a value can stand inside a longer element. The
        // shell characters stay plain text in that one argument.
        QTest::newRow("command substitution and ;") << QStringLiteral("/d/$(touch x);rm -rf ~.txt")
                                                    << QStringList{"--in=${INPUT_FILE}"}
                                                    << QStringList{"--in=/d/$(touch x);rm -rf ~.txt"};
        QTest::newRow("leading dash stays an argument")
            << QStringLiteral("-rf") << QStringList{"--", "${input_file}"} << QStringList{"--", "-rf"};
        // The same placeholder comes once from the value and once from the template. Only the
        // template's own is expanded, which a second pass over the result would break.
        QTest::newRow("placeholder inside a file name stays itself")
            << QStringLiteral("/d/${glim_exe}.txt") << QStringList{"${input_file}", "${glim_exe}"}
            << QStringList{"/d/${glim_exe}.txt", app};
        // Three elements go in and one comes out: a switch leaves no empty argument behind. The
        // expected path uses the same Qt conversion, so the row holds whichever separator is
        // native.
        QTest::newRow("switches are dropped, values take native separators")
            << QStringLiteral("/d/x.txt") << QStringList{"${use_backslash}", "a/${input_file}", "${no_cache}"}
            << QStringList{"a/" + QDir::toNativeSeparators("/d/x.txt")};
        // Two rules for a missing value: "[${input_file}]" becomes "[]", while "${screenshot}"
        // stays as written.
        QTest::newRow("empty screenshot stays, empty input is replaced")
            << QString() << QStringList{"${screenshot}", "[${input_file}]"} << QStringList{"${screenshot}", "[]"};
    }

    void expansion()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, templ);
        QFETCH(QStringList, expected);
        // Only the input has a value; the other three are left empty.
        QCOMPARE(expandArguments(templ, {input, {}, {}, {}}, PlaceholderForm::Process), expected);

        // The same argv reaches a real child.
        const QString argvFile = m_dir.filePath("argv.txt");
        // The rows share this file. A child that wrote nothing would otherwise be judged by the
        // arguments of the row before.
        QFile::remove(argvFile);
        ProcessBackend backend;
        QStringList args = templ;
        // Added behind the template, so the arguments under test stay at the front of the child's
        // list.
        args << "--argv-out" << argvFile;
        // A Control run has to end without an error although this child writes no output file.
        const BackendResult result =
            runToEnd(backend, processRecord(args, ExtensionCapability::Control), request(input, ExtensionCapability::Control));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QStringList argv = readLines(argvFile);
        QVERIFY(!argv.isEmpty());
        // The first line is the program itself, not an argument. The check above matters because
        // removeFirst needs a non-empty list.
        argv.removeFirst();
        // Leaves out the tail, which holds --argv-out and its file.
        QCOMPARE(argv.mid(0, expected.size()), expected);
    }

    // The programs the placeholders name are the ones this build installs beside the application: the relative
    // name under the application folder is a file in the programs' folder (the tests run from a folder of their own).
    void programPlaceholdersNameRealFiles_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("relative");
        QTest::newRow("viewer") << "${glimviewer_exe}" << "GlimViewer";
        QTest::newRow("7-zip") << "${7z}" << "plugins/7z";
    }

    void programPlaceholdersNameRealFiles()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, relative);
        // These placeholders depend on the application folder alone, so no values are given.
        const QStringList expanded = expandArguments({placeholder}, {}, PlaceholderForm::Process);
        QCOMPARE(expanded, QStringList{QCoreApplication::applicationDirPath() + "/" + relative});
        // GLIM_BIN_DIR has to be a string literal, since it is joined to the "/" at compile time.
        const QFileInfo installed(QStringLiteral(GLIM_BIN_DIR "/") + relative);
        QVERIFY2(installed.isFile() && installed.isExecutable(), qPrintable(installed.filePath()));
    }

    void outputName()
    {
        // Case is folded: paths that differ only in case share one output name. Separators are
        // not, as the next check shows.
        QCOMPARE(ProcessBackend::outputNameFor("/Dir/A.TXT"), ProcessBackend::outputNameFor("/dir/a.txt"));
        QVERIFY(ProcessBackend::outputNameFor("/dir/a.txt") != ProcessBackend::outputNameFor("\\dir\\a.txt"));
        QCOMPARE(ProcessBackend::outputNameFor("/dir/a.txt").size(), 32);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("contract");
        QTest::addColumn<bool>("withInvocation");
        QTest::addColumn<QString>("outDir");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        // Spelled the way the expected texts quote it, and the same folder as m_out.
        const QString out = QDir::cleanPath(m_dir.filePath("root/req"));
        // The folder is wrong here as well, but the contract is checked before it.
        QTest::newRow("legacy contract first") << int(ExecutionContract::Legacy) << true << QStringLiteral("/nonexistent")
                                               << QString()
                                               << "record 'test.process' uses legacy execution contract; canonical "
                                                  "ProcessBackend execution is not applicable";
        QTest::newRow("no invocation") << int(ExecutionContract::CanonicalV1) << false << out << QString()
                                       << "record 'test.process' has no invocation for the requested capability";
        // This path is also outside the owned root; that it doesn't exist is reported first.
        QTest::newRow("missing folder") << int(ExecutionContract::CanonicalV1) << true << QStringLiteral("/nonexistent/x")
                                        << QString() << "output directory does not exist: /nonexistent/x";
        QTest::newRow("folder is the owned root") << int(ExecutionContract::CanonicalV1) << true
                                                  << QDir::cleanPath(m_dir.filePath("root")) << QString()
                                                  << "output directory is outside its owned root: " +
                                                         QDir::cleanPath(m_dir.filePath("root"));
        // An empty string that isn't null: it replaces the command. The null QString() of the
        // other rows keeps the fake program.
        QTest::newRow("empty command") << int(ExecutionContract::CanonicalV1) << true << out << QStringLiteral("")
                                       << "record 'test.process' has an empty command for the requested capability";
        // The text ends at the slash because only the folder is compared. The tests run from a
        // folder of their own, so the viewer program isn't beside them.
        QTest::newRow("missing internal program")
            << int(ExecutionContract::CanonicalV1) << true << out << QStringLiteral("${glimviewer_exe}")
            << "resolved command is not an existing executable: " + QCoreApplication::applicationDirPath() + "/";
    }

    void refusals()
    {
        QFETCH(int, contract);
        QFETCH(bool, withInvocation);
        QFETCH(QString, outDir);
        QFETCH(QString, command);
        QFETCH(QString, error);
        ExtensionRecord record = processRecord({});
        record.executionContract = ExecutionContract(contract);
        // Without an invocation there is no command to replace, hence the else. The test for null,
        // not for empty, is what lets a row set an empty command.
        if (!withInvocation)
            record.invocations.clear();
        else if (!command.isNull())
            record.invocations[ExtensionCapability::Preview].command = command;
        BackendRequest req = request("/x/y.txt");
        req.outputDirectory = outDir;
        ProcessBackend backend;
        QSignalSpy spy(&backend, &ProcessBackend::finished);
        backend.execute(record, req);
        QCOMPARE(spy.size(), 1); // refusals arrive before execute returns
        const BackendResult r = spy.first().first().value<BackendResult>();
        // A trailing slash marks the expected text as a beginning only. A row that is to match in
        // full must not end in one.
        if (error.endsWith('/'))
            QVERIFY2(r.error.startsWith(error), qPrintable(r.error)); // the program's own file name follows
        else
            QCOMPARE(r.error, error);
        // A refusal still carries the id of its request, and -1 as exit code because no program
        // ran.
        QCOMPARE(r.id, req.id);
        QCOMPARE(r.exitCode, -1);
    }

    void previewOutputAndNoCache()
    {
        // Never created: the output name comes from the path, and the fake program doesn't read
        // the input.
        const QString input = m_dir.filePath("Doc.TXT");
        const QString stem = m_out + "/" + ProcessBackend::outputNameFor(input);
        // The second round starts with the first one's file still in place, under the same name.
        // With noCache set it must be gone afterwards.
        for (bool noCache : {false, true}) {
            // The placeholder gives the path without a suffix and the child adds .html. The
            // back-end has to find the file it really wrote.
            ExtensionRecord record = processRecord({"--write", "${output_file}.html", "<p>hi</p>"});
            record.invocations[ExtensionCapability::Preview].noCache = noCache;
            ProcessBackend backend;
            QString seenInSlot;
            // Looks at the disk while the signal is being delivered, which a check after the run
            // could not do. An empty string means that the file was gone too early.
            connect(&backend, &ProcessBackend::finished, this,
                    [&](const BackendResult& r) { seenInSlot = QFile::exists(r.outputFile) ? r.outputFile : QString(); });
            const BackendResult result = runToEnd(backend, record, request(input));
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QCOMPARE(result.outputFile, stem + ".html");
            QCOMPARE(seenInSlot, stem + ".html"); // readable by the receivers in any case
            // Nothing here waits for the removal, so it has to be done by the time runToEnd
            // returns.
            QCOMPARE(QFile::exists(stem + ".html"), !noCache);
        }
    }

    // One back-end runs one request at a time: a new execute drops the running one, and no result
    // is signalled for it.
    void executeReplacesTheRunningOne()
    {
        ProcessBackend backend;
        QSignalSpy spy(&backend, &ProcessBackend::finished);
        const BackendRequest first = request("/a", ExtensionCapability::Control);
        // Would sleep for a minute. The wait below gives up after ten seconds, so it can only
        // succeed if the second run doesn't queue behind this one.
        backend.execute(processRecord({"--sleep", "60000"}, ExtensionCapability::Control), first);
        backend.cancel(QUuid::createUuid()); // another id: no effect
        const BackendRequest second = request("/b", ExtensionCapability::Control);
        backend.execute(processRecord({"--exit", "0"}, ExtensionCapability::Control), second);
        QVERIFY(spy.wait(10000));
        // A single result, and the id shows that it belongs to the second request.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<BackendResult>().id, second.id);
    }
};

GLIM_TEST_CLASS(TestProcessBackend)
#include "tst_processbackend.moc"
