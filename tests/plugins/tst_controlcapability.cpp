// Plug-in Control actions: which records apply to a path, the command built for one (program, argv, working folder,
// environment), and starting it detached with its result reported later.
#include "support/flush.h"
#include "support/testsupport.h"

#include "fakecontrolprogram.h"
#include "plugins/controlcapabilityhandler.h"
#include "plugins/extensionregistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Follows a Control action through its stages: matching records to a path through a registry and a
// handler, building the command with prepareControlCommand(), and running it through the handler.
// Each test starts from controlRecord(), which returns a user-contract record with one Control
// invocation, and changes only what it needs, such as the contract, the package root or the
// environment. The tests share one temporary folder, with a file and a folder made once in
// initTestCase(). Results of a run come only as signals, so the run tests let the event loop turn
// before they look at them.
ExtensionRecord controlRecord(const QString& id, const QStringList& extensions, const QString& command = "/bin/true",
                              const QStringList& arguments = {}, const QString& entry = {})
{
    ExtensionRecord r;
    r.id = id;
    r.name = id;
    r.capabilities = {ExtensionCapability::Control};
    r.extensions = extensions;
    r.executionContract = ExecutionContract::UserControlV1;
    ExtensionInvocation inv;
    inv.command = command;
    inv.entry = entry;
    inv.arguments = arguments;
    r.invocations.insert(ExtensionCapability::Control, inv);
    return r;
}

} // namespace

class TestControlCapability : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The mixed-case suffix makes each suffix match on this file depend on ignoring letter case.
    QString m_file;   // existing file "doc.Txt"
    // Named like a text file, so a folder matched by its suffix would show up as a wrong match.
    QString m_folder; // existing folder "dir.txt"

private slots:
    void initTestCase()
    {
        m_file = m_dir.filePath("doc.Txt");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        m_folder = m_dir.filePath("dir.txt");
        QVERIFY(QDir().mkpath(m_folder));
        // Text gives "TXT", which must still match doc.Txt, and each other class gives only "pdf",
        // which must not.
        setFileTypeSuffixProvider([](FileTypeClass cls) {
            return cls == FileTypeClass::Text ? QStringList{"TXT", "md"} : QStringList{"pdf"};
        });
    }
    // The provider is set through a free function, not on an object of this test, so it is emptied
    // here; otherwise it would stay in force for whatever runs later in the process.
    void cleanupTestCase() { setFileTypeSuffixProvider({}); }

    void tokensMatchPaths_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("which"); // file, folder, missing, blank
        QTest::addColumn<bool>("matches");
        QTest::newRow("suffix any case") << QStringList{"TXT"} << "file" << true;
        // The token keeps its dot while the suffix of doc.Txt has none, so the two never compare
        // equal.
        QTest::newRow("leading dot never") << QStringList{".txt"} << "file" << false;
        QTest::newRow("star file") << QStringList{"*"} << "file" << true;
        QTest::newRow("type_file file") << QStringList{"${TYPE_FILE}"} << "file" << true;
        QTest::newRow("type_file folder") << QStringList{"${type_file}"} << "folder" << false;
        // dir.txt ends in a listed suffix, yet suffix tokens apply to files only.
        QTest::newRow("folder not by suffix") << QStringList{"txt"} << "folder" << false;
        QTest::newRow("type_folder folder") << QStringList{"${type_folder}"} << "folder" << true;
        QTest::newRow("type_all folder") << QStringList{"${type_all}"} << "folder" << true;
        QTest::newRow("class text") << QStringList{"${type_text}"} << "file" << true;
        QTest::newRow("class pdf") << QStringList{"${type_pdf}"} << "file" << false;
        QTest::newRow("class none") << QStringList{"${type_none}"} << "file" << false;
        QTest::newRow("class on folder") << QStringList{"${type_none}"} << "folder" << false;
        // gone.txt is never created. Not being an existing folder, it is judged by its suffix like
        // a file.
        QTest::newRow("missing path is a file") << QStringList{"txt"} << "missing" << true;
        // A path of two spaces matches nothing, not even the star.
        QTest::newRow("blank path") << QStringList{"*"} << "blank" << false;
        // An empty token list means no match, not "any file".
        QTest::newRow("no tokens") << QStringList{} << "file" << false;
    }
    void tokensMatchPaths()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QString, which);
        QFETCH(bool, matches);
        const QString path = which == "file"      ? m_file
                             : which == "folder"  ? m_folder
                             : which == "missing" ? m_dir.filePath("gone.txt")
                                                  : QString("  ");
        // Declared before the handler that gets its address, so it is destroyed after it.
        ExtensionRegistry registry;
        QVERIFY(registry.setRecords({controlRecord("r", tokens)}));
        ControlCapabilityHandler handler(&registry);
        QCOMPARE(handler.matchingRecords(path).size(), matches ? 1 : 0);
    }

    void commandIsBuilt_data()
    {
        QTest::addColumn<int>("contract");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QString>("error");
        const int user = int(ExecutionContract::UserControlV1);
        const int canonical = int(ExecutionContract::CanonicalV1);
        // Holds a space, a semicolon, a command substitution, an ampersand and both kinds of
        // quote: a shell would split or run parts of it, while a plain argv element carries it
        // unchanged.
        const QString odd = "/data/a b;$(touch x)&'\".txt";
        // Text around ${input_file} stays joined to the path in one argument, and a placeholder
        // that isn't known, such as ${no_cache}, is passed on as it stands.
        QTest::newRow("placeholder is one argument")
            << user << "/bin/tool" << QStringList{"--file=${input_file}", "${no_cache}"} << odd << "/bin/tool"
            << QStringList{"--file=" + odd, "${no_cache}"} << QString();
        // This argument is a switch, known in any letter case: it is dropped from argv and turns
        // the slashes of the input path, so /data/a becomes \data\a.
        QTest::newRow("use_backslash never reaches the program")
            << user << "/bin/tool" << QStringList{"${input_file}", "${USE_backslash}"} << odd << "/bin/tool"
            << QStringList{QString(odd).replace('/', '\\')} << QString();
        // Outer spaces and the pair of quotes are removed, but the space inside stays: the command
        // is one program, not a program with arguments.
        QTest::newRow("quoted command") << user << "  \"/opt/my tool\" " << QStringList{} << "/a.txt"
                                        << "/opt/my tool" << QStringList{} << QString();
        QTest::newRow("empty command") << user << "\"\"" << QStringList{} << "/a.txt" << QString() << QStringList{}
                                       << "control command is empty";
        // This row and the next have the same command and input and differ only in the contract,
        // which decides whether & is refused for a batch file.
        QTest::newRow("user batch may hold &") << user << "/opt/run.cmd" << QStringList{"${input_file}"} << "/a&b.txt"
                                               << "/opt/run.cmd" << QStringList{"/a&b.txt"} << QString();
        QTest::newRow("canonical batch refuses &")
            << canonical << "/opt/run.cmd" << QStringList{"${input_file}"} << "/a&b.txt" << QString() << QStringList{}
            << "unsafe shell metacharacter in process argument";
        // An unknown placeholder stays in the program name and preparing still succeeds, whereas
        // the known one in the next row must resolve to an existing executable.
        QTest::newRow("unknown internal placeholder") << user << "${glim_exe}x" << QStringList{} << "/a.txt"
                                                      << "${glim_exe}x" << QStringList{} << QString();
        // @APPDIR@ is a marker of this table only; commandIsBuilt() replaces it with the real
        // application folder before comparing.
        QTest::newRow("missing internal program")
            << user << "${glimviewer_exe}" << QStringList{} << "/a.txt" << QString() << QStringList{}
            << "resolved command is not an existing executable: @APPDIR@/GlimViewer";
        // The upper-case ending is still taken as a PowerShell script, whose existence is checked
        // while the command is prepared.
        QTest::newRow("missing script") << user << "/nowhere/x.PS1" << QStringList{} << "/a.txt" << QString()
                                        << QStringList{}
                                        << "PowerShell script does not exist or is not a file: /nowhere/x.PS1";
    }
    void commandIsBuilt()
    {
        QFETCH(int, contract);
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(QString, program);
        QFETCH(QStringList, argv);
        QFETCH(QString, error);
        ExtensionRecord r = controlRecord("r", {"*"}, command, arguments);
        r.executionContract = ExecutionContract(contract);
        r.state.packageRoot = contract == int(ExecutionContract::CanonicalV1) ? QString("/pkg") : QString();
        const ControlCommandResult result = prepareControlCommand(r, input, QString());
        error.replace("@APPDIR@", QCoreApplication::applicationDirPath());
        QCOMPARE(result.ok, error.isEmpty());
        // value(0) gives an empty string for an empty list, so this one comparison serves both
        // success and failure.
        QCOMPARE(result.errors.value(0), error);
        if (result.ok) {
            QCOMPARE(result.command.program, program);
            QCOMPARE(result.command.arguments, argv);
        }
    }

    // Under the canonical contract, command and entry are resolved against the package root and
    // the entry goes before the other arguments: with root R, argv is R/lib/main.py and then the
    // input file. Neither bin/run nor lib/main.py is created, so preparing doesn't need them to
    // exist.
    void canonicalEntryAndWorkingFolder()
    {
        ExtensionRecord r = controlRecord("r", {"*"}, "bin/run", {"${input_file}"}, "lib/main.py");
        r.executionContract = ExecutionContract::CanonicalV1;
        r.state.packageRoot = m_dir.path();
        r.environment.insert("GLIM_TEST_VAR", "record");
        const ControlCommandResult result = prepareControlCommand(r, m_file, QString());
        QVERIFY(result.ok);
        QCOMPARE(result.command.program, m_dir.filePath("bin/run"));
        QCOMPARE(result.command.arguments, (QStringList{m_dir.filePath("lib/main.py"), m_file}));
        QCOMPARE(result.command.workingDirectory, m_dir.path());
        // The record's variables are added to the inherited environment, so HOME is still there
        // beside them.
        QCOMPARE(result.command.environment.value("GLIM_TEST_VAR"), QString("record"));
        QCOMPARE(result.command.environment.value("HOME"), qEnvironmentVariable("HOME"));

        // A user command works in the folder that holds the input file, or in the input itself
        // when that is a folder.
        r.executionContract = ExecutionContract::UserControlV1;
        QCOMPARE(prepareControlCommand(r, m_file, QString()).command.workingDirectory, m_dir.path());
        QCOMPARE(prepareControlCommand(r, m_folder, QString()).command.workingDirectory, m_folder);
    }

    // The program receives exactly the expanded arguments, each as one argv element, and no shell sees them.
    void runStartsTheProgramWithItsArgv()
    {
        const QString program = fakecontrol::writeProgram(m_dir.path());
        const QString out = m_dir.filePath("argv.out");
        const QString odd = m_dir.filePath("we ird;$(touch pwned)&'\".txt");
        QFile f(odd);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ExtensionRecord r = controlRecord("rec", {"txt"}, program, {"-x", "${input_file}", "shot=${screenshot}"});
        r.environment.insert("GLIM_ARGV_OUT", out);
        // run() is handed the record itself, so this handler needs no registry.
        ControlCapabilityHandler handler(nullptr);
        QSignalSpy spy(&handler, &ControlCapabilityHandler::invocationFinished);
        const QUuid id = QUuid::createUuid();
        handler.run(r, odd, id, "/tmp/s.png");
        QCOMPARE(spy.size(), 0); // never within run()
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first().at(0).toUuid(), id);
        QCOMPARE(spy.first().at(2).toBool(), true);
        // The signal reports only that the program was started; its output file may come later and
        // needs a wait of its own.
        const QStringList lines = fakecontrol::waitForArgv(out);
        // The first line is no argument but the working folder, here the one holding the input.
        QCOMPARE(lines, (QStringList{m_dir.path(), "-x", odd, "shot=/tmp/s.png"}));
        // Had a shell expanded the file name, touch would have left "pwned" in the program's
        // working folder or in the test's own; both are checked.
        QVERIFY(!QFile::exists(m_dir.filePath("pwned")));
        QVERIFY(!QFile::exists("pwned"));
    }

    void resultsArriveLaterOrNotAtAll()
    {
        ExtensionRegistry registry;
        ControlCapabilityHandler handler(&registry);
        QSignalSpy done(&handler, &ControlCapabilityHandler::invocationFinished);
        QSignalSpy finished(&handler, &ControlCapabilityHandler::finished);
        // A program that does not exist: a failure with the system's reason.
        handler.run(controlRecord("bad", {"*"}, "/nonexistent/prog"), m_file, QUuid(), QString());
        QVERIFY(done.wait(5000));
        // The run was given a null id, and the handler reports a fresh one in its place.
        QVERIFY(!done.first().at(0).toUuid().isNull());
        QCOMPARE(done.first().at(2).toBool(), false);
        const QString error = done.first().at(3).toString();
        // The rest of the message is the system's text and varies, so only the beginning is
        // compared.
        QVERIFY2(error.startsWith("failed to start '/nonexistent/prog': "), qPrintable(error));
        QCOMPARE(finished.size(), 1);
        // The error text is argument 2 of finished but argument 3 of invocationFinished.
        QCOMPARE(finished.first().at(2).toString(), error);

        // Cleared before the event loop runs: neither signal comes.
        handler.run(controlRecord("r2", {"*"}, ""), m_file, QUuid::createUuid(), QString());
        // The empty command has already failed by now, but its result is still waiting to be
        // delivered. Clearing drops it, so after the flush both counts stay at the 1 left by the
        // first run.
        handler.clearPending();
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(done.size(), 1);
        QCOMPARE(finished.size(), 1);
    }
};

GLIM_TEST_CLASS(TestControlCapability)
#include "tst_controlcapability.moc"
