// Glim itself with fake file managers, keys typed with xdotool under the test's X display.
#include "glimrun.h"
#include "support/fakeprocess.h"
#include "support/hostlock.h"
#include "support/xwindows.h"

#include "platform/core/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

namespace {

// Returns the absolute path of a small text file under docs in the home folder. Calling it again
// with the same name truncates and rewrites that file, so data rows can reuse a name.
QString makeFile(const QString& name)
{
    const QString path = QDir::homePath() + QStringLiteral("/docs/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("some text\n");
    return path;
}

} // namespace

// All test functions share one running Glim, started in initTestCase and quit in cleanupTestCase,
// so its log grows across rows. Each test therefore takes a mark of the log's size just before it
// acts and reads only what was logged after it.
class TestTriggerEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The main window's focus hot key, set before the first start writes the other defaults.
        QSettings config(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tovak/Glim/config.ini"),
                         QSettings::IniFormat);
        config.setValue(QStringLiteral("Keyboard/get_focus"), QStringLiteral("Ctrl+Alt+F"));
        // Written out here because `config` lives until the end of this function: its destructor
        // would save the value only after Glim had started and read its settings.
        config.sync();
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
    }
    void cleanupTestCase()
    {
        // Quitting ends the hook host that the file-dialog query started.
        QVERIFY(m_glim.quit());
        const QString host = glimtest::binDir() + QStringLiteral("/glimhookhelper");
        // The check is polled for up to 15 s, since a host may take a moment to end after Glim
        // does. It turns true once the process list holds no host of this session.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&host] {
                // Hosts of this test's session only (other runs have their own runtime folder).
                const QByteArray ours = "GLIM_RUNTIME_DIR=" + qgetenv("GLIM_RUNTIME_DIR");
                for (const auto& p : glim::platform::listProcesses()) {
                    if (QString::fromStdString(p.exePath) != host)
                        continue;
                    QFile env(QStringLiteral("/proc/%1/environ").arg(p.pid));
                    // The environ file is a run of NUL-terminated NAME=value entries. Comparing
                    // whole entries keeps a runtime folder ending in "run1" from matching one
                    // ending in "run10". A process whose environ can't be opened, such as one that
                    // has just ended, doesn't count as ours.
                    if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(ours))
                        return false;
                }
                return true;
            }(),
            15000);
    }
    // Runs after every data row, failed ones too. Waiting until the preview is hidden matters
    // because the next row's first trigger is expected to show it, and with a preview still open
    // the same key could hide it instead.
    void cleanup()
    {
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));
    }

    void spaceTogglesAndPreviewFollows_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("Explorer") << QStringList{};
        QTest::newRow("desktop") << QStringList{QStringLiteral("--desktop")};
    }
    void spaceTogglesAndPreviewFollows()
    {
        QFETCH(QStringList, args);
        const QString a = makeFile(QStringLiteral("a.txt"));
        const QString b = makeFile(QStringLiteral("b.txt"));
        FakeProcess fm;
        // The row's arguments come before the selection: the desktop row starts the fake with
        // "--desktop --select <path of a.txt>".
        QVERIFY(fm.start(QStringLiteral("explorerfake"), args + QStringList{QStringLiteral("--select"), a}));
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));

        // Both rows use the same a.txt, so without a fresh mark the path logged in the first row
        // would satisfy the second row's check.
        qsizetype mark = m_glim.logSize();
        QVERIFY2(m_glim.typeTriggerUntilVisible(true), qPrintable(m_glim.logSince(mark)));
        QVERIFY(m_glim.logSince(mark).contains(a));

        // Space again on the same item hides it.
        QVERIFY(fm.command(QStringLiteral("focus")));
        // Typed keys go to the focused window, so the fake has to hold the focus again before each
        // press.
        QVERIFY(waitForFocus(fm.pid()));
        mark = m_glim.logSize();
        QVERIFY2(m_glim.typeTriggerUntilVisible(false), qPrintable(m_glim.logSince(mark)));
        QVERIFY(m_glim.logSince(mark).contains(QStringLiteral("hide, triggered twice")));

        // Shown again, then the file manager's selection moves: the preview follows.
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        QVERIFY(m_glim.typeTriggerUntilVisible(true));
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        mark = m_glim.logSize();
        QVERIFY(fm.command(QStringLiteral("select ") + b));
        // No key is typed for this step: the line must come from the selection change alone. It
        // ends in 2, where the lines checked after a typed trigger in directoryOpus and
        // hookReadProgram end in 1.
        QVERIFY2(m_glim.waitForLog(QStringLiteral("\"%1\" 2").arg(b), 10000, mark), qPrintable(m_glim.logSince(mark)));
    }

    void doubleSpaceIsDebounced()
    {
        const QString a = makeFile(QStringLiteral("a.txt"));
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("explorerfake"), {QStringLiteral("--select"), a}));
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        const qsizetype mark = m_glim.logSize();
        // Two presses 30 ms apart: however late the busy program handles the second (the first opens a window), it
        // is refused, and the preview the first opened stays.
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                                   QStringLiteral("space"), QStringLiteral("space")}) == 0);
        // The refusal is awaited first because it shows that the second press has been handled;
        // only then are the counts below final.
        QVERIFY2(m_glim.waitForLog(QStringLiteral("triggered too fast"), 15000, mark),
                 qPrintable(m_glim.logSince(mark)));
        QVERIFY2(m_glim.waitVisible(true, 10000), qPrintable(m_glim.logSince(mark)));
        const QString since = m_glim.logSince(mark);
        // Two presses must add up to one refusal and one accepted trigger for the file, with no
        // "triggered twice", which would mean that the second press had hidden the preview.
        QCOMPARE(since.count(QStringLiteral("triggered too fast")), 1);
        QCOMPARE(since.count(QStringLiteral("trigger \"%1\"").arg(a)), 1);
        QVERIFY2(!since.contains(QStringLiteral("triggered twice")), qPrintable(since));
    }

    void directoryOpus_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("answers during the send") << 0;
        QTest::newRow("answers late") << 900;
    }
    void directoryOpus()
    {
        QFETCH(int, lateMs);
        // The ampersand has to survive the trip from the fake to Glim: the log is compared with
        // the literal path.
        const QString xy = makeFile(QStringLiteral("x&y"));
        FakeProcess dopus;
        QVERIFY(dopus.start(QStringLiteral("dopusfake"),
                            {QStringLiteral("--select"), xy, QStringLiteral("--late"), QString::number(lateMs)}));
        QVERIFY(dopus.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(dopus.pid()));
        const qsizetype mark = m_glim.logSize();
        // With no delay the preview must open on the selected file. With 900 ms Glim must give up
        // first, and the answer that comes afterwards must change nothing.
        if (lateMs == 0) {
            QVERIFY2(m_glim.typeTriggerUntilVisible(true), qPrintable(m_glim.logSince(mark)));
            QVERIFY(m_glim.logSince(mark).contains(QStringLiteral("\"%1\" 1").arg(xy)));
        } else {
            QVERIFY2(
                m_glim.typeTrigger([&] { return m_glim.logSince(mark).contains(QStringLiteral("response timeout")); }),
                qPrintable(m_glim.logSince(mark)));
            // Without this wait the two checks below could pass merely because the answer had not
            // been sent yet.
            QVERIFY2(dopus.waitForLine(QStringLiteral("late answer sent"), 10000),
                     qPrintable(dopus.state() + QStringLiteral("\nGlim: ") + m_glim.logSince(mark)));
            QCOMPARE(m_glim.isPreviewVisible(), 0);
            QVERIFY(!m_glim.logSince(mark).contains(QStringLiteral("[wnd_mgr] \"%1\"").arg(xy)));
        }
    }

    // The focus hot key moves the focus into the preview and, pressed again, back to the program that had it.
    void focusHotKeyReachesThePreview()
    {
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("explorerfake"), {}));
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        const QString f = makeFile(QStringLiteral("focus.txt"));
        QByteArray path;
        // The path travels as UTF-16, low byte first: "a" (0x0061) becomes the bytes 61 00. The
        // view below is given its size explicitly, since those zero bytes would end a C string
        // after the first character.
        for (const QChar c : f)
            path.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        QCOMPARE(glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5000,
                                             std::string_view(path.constData(), size_t(path.size())), 2000)
                     .result,
                 0);
        QVERIFY(m_glim.waitVisible(true, 5000));
        const qsizetype mark = m_glim.logSize();
        // The same combination that initTestCase wrote to the settings. The log line shows that
        // the key arrived, the focus check that it had its effect.
        QVERIFY(typeKey(QStringLiteral("ctrl+alt+f")));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("switchWindow"), 5000, mark), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(waitForFocus(m_glim.pid()), qPrintable(m_glim.logSince(mark)));
        QVERIFY(typeKey(QStringLiteral("ctrl+alt+f")));
        QVERIFY2(waitForFocus(fm.pid()), qPrintable(m_glim.logSince(mark)));
        QVERIFY(m_glim.logSince(mark).contains(QStringLiteral("switch focus result true")));
    }

    // File dialogs and the file-search tool are read through the hook library; a 32-bit one through the hook host,
    // which Glim starts on demand and which is gone after Glim quits (checked when the class ends).
    void hookReadProgram_data()
    {
        QTest::addColumn<QString>("fake");
        QTest::addColumn<QString>("bits");
        QTest::newRow("file dialog, 64-bit") << "glimfake_filedialog"
                                             << "64";
        QTest::newRow("file dialog, 32-bit") << "glimfake_filedialog"
                                             << "32";
        QTest::newRow("Everything, 64-bit") << "glimfake_everything"
                                            << "64";
    }

    void hookReadProgram()
    {
        QFETCH(QString, fake);
        QFETCH(QString, bits);
        const QString f = makeFile(QStringLiteral("pick %1.txt").arg(bits));
        const QString folder = QFileInfo(f).absolutePath();
        const QString name = QFileInfo(f).fileName();
        QStringList args{QStringLiteral("--bits"), bits};
        // The file dialog gets folder and name as separate options and selects by name; the other
        // fake gets one row of folder and name and selects it by index.
        if (fake == QLatin1String("glimfake_filedialog"))
            args << QStringLiteral("--folder") << folder << QStringLiteral("--file") << name
                 << QStringLiteral("--select") << name << QStringLiteral("--activate");
        else
            args << QStringLiteral("--row") << folder << name << QStringLiteral("--select") << QStringLiteral("0")
                 << QStringLiteral("--activate");
        glimtest::TestProgram program(fake, args);
        // Input is kept open so that "quit" can be written to the program at the end.
        program.setOutput(glimtest::TestProgram::Output::CaptureStdout).withInput();
        QVERIFY(!program.startUntilLine(QStringLiteral("ready ")).isEmpty());
        // These fakes record no X window of their own: they are found through the X window's process.
        const QString xid = glimtest::firstVisibleWindow(program.pid());
        QVERIFY(!xid.isEmpty());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), xid}), 0);
        QVERIFY(waitForFocus(program.pid()));
        const qsizetype mark = m_glim.logSize();
        QVERIFY2(m_glim.typeTriggerUntilVisible(true), qPrintable(m_glim.logSince(mark)));
        // The fake was given only the folder and the name, so the full path in the log, such as
        // ".../docs/pick 32.txt", shows that Glim read both parts and joined them.
        QVERIFY2(m_glim.logSince(mark).contains(QStringLiteral("\"%1\" 1").arg(f)), qPrintable(m_glim.logSince(mark)));
        program.write("quit\n");
        program.waitForExit(3000);
    }

private:
    // Hook hosts serve per-user mapping names: one test program at a time may run one.
    glimtest::HostLock m_hostLock;
    // Declared after the lock, so it is built after it and destroyed before it: the lock is held
    // for as long as this object exists.
    GlimRun m_glim;
};

GLIM_TEST_CLASS(TestTriggerEndToEnd)
#include "tst_endtoend.moc"
