/*
 * Starts the probe program through the elevated and de-elevated calls and checks their error
 * codes, exit codes and effect on the child. Where a call doesn't wait for the child, the probe's
 * "env" mode writes a file which the test then polls for. The answers depend on two environment
 * variables and on a replaceable policy, all of them shared by the whole process, so they are
 * reset around each test.
 */
#include "platform/core/win32error.h"
#include "platform/elevation.h"
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glim::platform;

namespace {

// The lines the probe's "env" mode wrote, once the file is complete.
QStringList waitForEnvFile(const QString& path, int lines)
{
    // Filled anew on each poll, so it holds the last reading. After 10 seconds without enough
    // lines the caller gets an empty list; its lines.value(i) then gives an empty string, and the
    // comparison fails without an index out of range.
    QStringList got;
    const bool complete = QTest::qWaitFor(
        [&] {
            QFile f(path);
            // A file that isn't there yet counts as no lines. Empty lines are dropped, so an empty
            // value would move the later lines up by one.
            got = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
            return got.size() >= lines;
        },
        10000);
    return complete ? got : QStringList();
}

// Gives fixed answers in place of the environment variables, which allows pairs such as an
// elevated caller whose user refuses the prompt.
class FixedPolicy : public ElevationPolicy {
public:
    FixedPolicy(bool elevated, bool accepts) : m_elevated(elevated), m_accepts(accepts) {}
    bool isElevated() const override { return m_elevated; }
    bool acceptsPrompt() const override { return m_accepts; }

private:
    bool m_elevated;
    bool m_accepts;
};

} // namespace

class TstElevation : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, and after them through cleanup(). A variable or
    // policy left over would change the outcome of the next test.
    void init()
    {
        qunsetenv("GLIM_EMU_ELEVATED");
        qunsetenv("GLIM_EMU_ELEVATION");
        setElevationPolicy(nullptr);
    }
    void cleanup() { init(); }

    void environmentRules_data()
    {
        QTest::addColumn<QByteArray>("elevated");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one") << QByteArray("1") << true;
        // A null array stands for "not set", while the "empty" row sets the variable to an empty
        // string. The two compare equal in Qt, so the test tells them apart with isNull().
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("true is not 1") << QByteArray("true") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void environmentRules()
    {
        QFETCH(QByteArray, elevated);
        QFETCH(bool, expected);
        if (!elevated.isNull())
            qputenv("GLIM_EMU_ELEVATED", elevated);
        QCOMPARE(isElevated(), expected);
    }

    void elevatedChildCarriesTheVariable()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("env.txt");
        qint64 pid = 0;
        QCOMPARE(startElevated(platformtest::probePath(), {"env", out, "a b", "\"q\""}, &pid), win32::kSuccess);
        QVERIFY(pid > 0);
        // The call returns without waiting for the child, so its file has to be waited for. Its
        // lines are the elevation variable, the home folder, then the two extra arguments.
        const QStringList lines = waitForEnvFile(out, 4);
        QCOMPARE(lines.value(0), QStringLiteral("1"));
        QCOMPARE(lines.value(2), QStringLiteral("a b")); // arguments arrive as given, no shell in between
        QCOMPARE(lines.value(3), QStringLiteral("\"q\""));
        QVERIFY(!isElevated()); // the caller stays as it was
    }

    void waitReturnsTheExitCode()
    {
        // No exit status can be -100, since they run from 0 to 255, so an untouched variable is
        // easy to tell from a reported code.
        int code = -100;
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "3"}, &code), win32::kSuccess);
        QCOMPARE(code, 3);
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "-2"}, &code), win32::kSuccess);
        // Only the low eight bits of an exit status reach the parent: -2 becomes 256 - 2 = 254.
        QCOMPARE(code, 254);
    }

    void declinedPrompt()
    {
        qputenv("GLIM_EMU_ELEVATION", "decline");
        int code = -100;
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "3"}, &code), win32::kCancelled);
        QCOMPARE(code, -100); // left alone on failure
        QTemporaryDir dir;
        const QString out = dir.filePath("env.txt");
        qint64 pid = 0;
        QCOMPARE(startElevated(platformtest::probePath(), {"env", out}, &pid), win32::kCancelled);
        QCOMPARE(pid, qint64(0));
        // A start that must not happen has no marker: the same start accepted right after it has run to its end,
        // so a wrongly started first one would have written its file by then.
        qunsetenv("GLIM_EMU_ELEVATION");
        int sentinelCode = -100;
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"env", dir.filePath("after.txt")}, &sentinelCode),
                 win32::kSuccess);
        QCOMPARE(sentinelCode, 0);
        QVERIFY(QFile::exists(dir.filePath("after.txt")));
        QVERIFY(!QFile::exists(out)); // nothing was started
        QCOMPARE(QString::fromStdString(win32ErrorText(win32::kCancelled)),
                 QStringLiteral("The operation was canceled by the user."));
    }

    void missingOrUnrunnableProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<uint>("error");
        QTest::newRow("missing") << "/no/such/program" << uint(win32::kFileNotFound);
        QTest::newRow("empty") << "" << uint(win32::kFileNotFound);
        // A folder exists but can't be run, so the error is "access denied" and not "not found";
        // the same goes for the file without execute permission below.
        QTest::newRow("folder") << "/tmp" << uint(win32::kAccessDenied);
        QTest::newRow("not executable") << glimtest::sourceDir() + "/CMakeLists.txt" << uint(win32::kAccessDenied);
    }
    void missingOrUnrunnableProgram()
    {
        QFETCH(QString, program);
        QFETCH(uint, error);
        int code = -100;
        QCOMPARE(uint(runElevatedAndWait(program, {}, &code)), error);
        QCOMPARE(code, -100);
        // All three ways to start must report the same error to the caller at once, not leave it
        // to a child that fails later.
        QCOMPARE(uint(startElevated(program, {})), error);
        QCOMPARE(uint(startDeElevated(program, {})), error);
    }

    void deElevatedStartClearsTheVariable()
    {
        qputenv("GLIM_EMU_ELEVATED", "1");
        // If this start went through the prompt, the setting would turn the result into
        // kCancelled.
        qputenv("GLIM_EMU_ELEVATION", "decline"); // no prompt involved
        QTemporaryDir dir;
        const QString out = dir.filePath("env.txt");
        QCOMPARE(startDeElevated(platformtest::probePath(), {"env", out}), win32::kSuccess);
        const QStringList lines = waitForEnvFile(out, 2);
        QCOMPARE(lines.value(0), QStringLiteral("<unset>"));
        QCOMPARE(lines.value(1), QDir::homePath()); // the user's profile folder, not ours
        // The variable was removed for the child only; this process still has the "1" set above.
        QVERIFY(isElevated());
    }

    void policyCanBeReplaced()
    {
        int code = 0;
        setElevationPolicy(std::make_shared<FixedPolicy>(false, false));
        QVERIFY(!isElevated());
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "0"}, &code), win32::kCancelled);
        // An elevated caller is never prompted, so a refusing user doesn't matter.
        setElevationPolicy(std::make_shared<FixedPolicy>(true, false));
        QVERIFY(isElevated());
        // The policy still refuses prompts, so success here shows that none was asked for.
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "0"}, &code), win32::kSuccess);
        // Null brings back the rules read from the environment. Both variables are unset here,
        // which means not elevated and a prompt that is accepted, so the last run succeeds.
        setElevationPolicy(nullptr);
        QVERIFY(!isElevated());
        QCOMPARE(runElevatedAndWait(platformtest::probePath(), {"exit", "5"}, &code), win32::kSuccess);
        QCOMPARE(code, 5);
    }
};

GLIM_TEST_CLASS(TstElevation)
#include "tst_elevation.moc"
