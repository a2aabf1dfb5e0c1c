// Glim in front of a file manager whose accessibility tree lies (tests/fakes/lyingfilemanager.cpp): 100,000 selected
// items named "..", "/"-paths, names with line breaks, trees without end, and a program that stops answering. Nothing
// outside its folder is previewed, every query keeps to its bounds, and Glim keeps answering.
#include "filemanagers/desktopsession.h"
#include "trigger/glimrun.h"

#include "platform/frontfilemanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <dlfcn.h>

namespace {

// What the reader of this process logs (from its own thread), kept for the checks.
QMutex g_linesLock;
QStringList g_readerLines;
QtMessageHandler g_previous = nullptr;

void keepReaderLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("glim.platform")) {
        const QMutexLocker lock(&g_linesLock);
        g_readerLines.append(text);
    }
    if (g_previous)
        g_previous(type, context, text);
}

QStringList readerLines()
{
    const QMutexLocker lock(&g_linesLock);
    return g_readerLines;
}

void clearReaderLines()
{
    const QMutexLocker lock(&g_linesLock);
    g_readerLines.clear();
}

// This process reads the file manager in front as having `item` selected, within the wait.
bool readsSelectionAs(const QString& item)
{
    return glimtest::waitUntil(
        [&] {
            const auto s = glim::platform::frontFileManagerSelection(10000);
            return s && s->items == QStringList{item};
        },
        30000);
}

qsizetype countOf(const QStringList& lines, const QString& text)
{
    return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
}

// The reading's worst case on the worker: a walk's time, a reading's, and one unanswered call past each, with room for
// a loaded machine. A functional ceiling only; the figures are the benchmark's.
constexpr int kWorkerCeilingMs = 4000;
// Where the one true name stands among the lies.
constexpr int kHonestAt = 5;
// One walk's bound of time in a reading.
constexpr int kWalkBoundMs = 1000;
// Each question about a slow box's children, below the time one call may take: eight boxes deep, a walk takes longer
// than its bound before it finds the view.
constexpr int kSlowAnswerMs = 60;

} // namespace

class TestLyingFileManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus");
        QString why;
        if (!m_wm.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
        QVERIFY2(glimtest::waitUntil([] { return glimtest::accessibilityEnabled(); }, 20000),
                 qPrintable(m_glim.log().right(3000)));
        // The folder it shows, with a sub-folder; a file beside the folder that its lies point to.
        m_folder = QDir::homePath() + QStringLiteral("/liar/f");
        QVERIFY(!glimtest::writeTestFile(m_folder + QStringLiteral("/a.txt"), "text\n").isEmpty());
        QVERIFY(!glimtest::writeTestFile(m_folder + QStringLiteral("/sub/inner.txt"), "text\n").isEmpty());
        QVERIFY(!glimtest::writeTestFile(QDir::homePath() + QStringLiteral("/liar/outside.txt"), "text\n").isEmpty());
        g_previous = qInstallMessageHandler(keepReaderLines);
        glim::platform::startFrontFileManagerReader();
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        QVERIFY(m_glim.quit());
    }
    void cleanup()
    {
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));
        m_fm.reset();
    }

    void namesThatLie_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("honest");               // the one true name, at index 5; empty: none
        QTest::addColumn<QRegularExpression>("walkBound"); // the bound the walk met
        const QStringList truth{QStringLiteral("--honest"), QStringLiteral("a.txt"), QStringLiteral("--at"),
                                QString::number(kHonestAt)};
        const QRegularExpression none(QStringLiteral("^$"));
        QTest::newRow("list of lies") << QStringList{QStringLiteral("--view"), QStringLiteral("list")} << QString()
                                      << none;
        QTest::newRow("list with one true name")
            << QStringList{QStringLiteral("--view"), QStringLiteral("list")} + truth << QStringLiteral("a.txt") << none;
        QTest::newRow("table of lies") << QStringList{QStringLiteral("--view"), QStringLiteral("table")} << QString()
                                       << none;
        QTest::newRow("table with one true name")
            << QStringList{QStringLiteral("--view"), QStringLiteral("table")} + truth << QStringLiteral("a.txt")
            << none;
        QTest::newRow("endlessly wide tree before them")
            << QStringList{QStringLiteral("--view"), QStringLiteral("table"), QStringLiteral("--maze"),
                           QStringLiteral("wide")} +
                   truth
            << QStringLiteral("a.txt") << QRegularExpression(QStringLiteral("^(objects|time)$"));
        QTest::newRow("endlessly deep tree before them")
            << QStringList{QStringLiteral("--view"), QStringLiteral("list"), QStringLiteral("--maze"),
                           QStringLiteral("deep")} +
                   truth
            << QStringLiteral("a.txt") << QRegularExpression(QStringLiteral("^depth$"));
    }
    // Whatever the tree says, a reading gives the folder and at most the one true item, in time; Space in the window
    // previews that item or nothing.
    void namesThatLie()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, honest);
        QFETCH(QRegularExpression, walkBound);
        clearReaderLines();
        startLiar(args);
        if (QTest::currentTestFailed())
            return;
        const QStringList expected =
            honest.isEmpty() ? QStringList() : QStringList{m_folder + QLatin1Char('/') + honest};

        // The first reading walks the window.
        QVERIFY(glimtest::waitUntil(
            [&] {
                const auto s = glim::platform::frontFileManagerSelection(10000);
                return s && s->folder == m_folder;
            },
            30000));
        const auto walked = glim::platform::frontReaderStats();
        QVERIFY2(walkBound.match(walked.walkBound).hasMatch(), qPrintable(walked.walkBound));
        QCOMPARE(walked.walkCut, !walked.walkBound.isEmpty());
        // The reader's object bound.
        QVERIFY2(walked.walkNodes <= 3000, qPrintable(QString::number(walked.walkNodes)));

        for (int i = 0; i < 3; ++i) {
            // The query comes back with the answer, or says it stopped waiting for one.
            const qsizetype lateBefore = countOf(readerLines(), QStringLiteral("answer within"));
            const bool answered = glim::platform::frontFileManagerSelection().has_value();
            QCOMPARE(countOf(readerLines(), QStringLiteral("answer within")), lateBefore + (answered ? 0 : 1));
            // A reading ends at its time bound with what it found; on a loaded machine that bound may come before
            // the true item. So: never a lie, and the true item whenever the reading went on past it (the bound
            // may cut short the item it stops at).
            const auto s = glim::platform::frontFileManagerSelection(10000);
            QVERIFY(s);
            QCOMPARE(s->folder, m_folder);
            const auto st = glim::platform::frontReaderStats();
            const QString seen = QStringLiteral("%1 items looked at: %2").arg(st.scanned).arg(s->items.join(u' '));
            for (const QString& item : s->items)
                QVERIFY2(expected.contains(item), qPrintable(seen));
            QVERIFY2(s->items == expected || (st.readCut && st.scanned <= kHonestAt + 1), qPrintable(seen));
            QVERIFY2(st.readingMs < kWorkerCeilingMs, qPrintable(QString::number(st.readingMs)));
            QCOMPARE(st.unanswered, 0);
        }
        // A walk that met a bound says so, once.
        QVERIFY2(countOf(readerLines(), QStringLiteral("is larger than the reader walks")) == (walked.walkCut ? 1 : 0),
                 qPrintable(readerLines().join(QLatin1Char('\n'))));

        // Glim: Space previews the true item or nothing, and never a path the lies name.
        const qsizetype mark = m_glim.logSize();
        if (expected.isEmpty()) {
            // "nothing selected" from a reading that looked at every item; one that ran out of its time first knows
            // nothing of the selection and says it did not answer.
            const auto told = [&] {
                const QString said = m_glim.logSince(mark);
                return said.contains(QStringLiteral("nothing selected")) ||
                       (said.contains(QStringLiteral("(cut short)")) &&
                        said.contains(QStringLiteral("did not answer within")));
            };
            QVERIFY2(trigger(told, GlimRun::LateAnswer::TypeAgain), qPrintable(m_glim.logSince(mark)));
            QCOMPARE(m_glim.isPreviewVisible(), 0);
        } else if (trigger([&] { return m_glim.isPreviewVisible() == 1; }, GlimRun::LateAnswer::TypeAgain)) {
            QVERIFY2(logGets(mark, QStringLiteral("trigger \"%1\"").arg(expected.first())),
                     qPrintable(m_glim.logSince(mark)));
        } else {
            // The line that a reading came too late is the key thread's, written when its wait ends: it may follow
            // the reading's own line by a moment, on a loaded machine after the log was read here.
            QVERIFY2(glimtest::waitUntil([&] { return everyReadingMissedInTime(m_glim.logSince(mark)); }, 5000),
                     qPrintable(m_glim.logSince(mark)));
        }
        const QString log = m_glim.logSince(mark);
        const QRegularExpression anyTrigger(QStringLiteral("trigger \"([^\"]*)\""));
        for (auto it = anyTrigger.globalMatch(log); it.hasNext();)
            QCOMPARE(QStringList{it.next().captured(1)}, expected);
        for (const QString& lie : {QStringLiteral("outside.txt"), QStringLiteral("inner.txt")})
            QVERIFY2(!log.contains(lie), qPrintable(log));
    }

    // A location that is no folder (a line break in it): nothing is read, and one line says the window shows no folder
    // that can be read, not that it did not answer.
    void noFolderThatCanBeRead()
    {
        clearReaderLines();
        startLiar({QStringLiteral("--view"), QStringLiteral("list"), QStringLiteral("--honest"),
                   QStringLiteral("a.txt"), QStringLiteral("--at"), QStringLiteral("0")},
                  false, m_folder + QStringLiteral("\n/etc"));
        if (QTest::currentTestFailed())
            return;
        const QString unsupported = QStringLiteral("shows no folder that can be read");
        QVERIFY(glimtest::waitUntil(
            [&] {
                glim::platform::frontFileManagerSelection(10000);
                return countOf(readerLines(), unsupported) > 0;
            },
            30000));
        // A reading that ran out of its time while the window was still starting, on a loaded machine, may have
        // said so before; the readings of the window once it answers must not.
        const qsizetype answering = readerLines().size();
        for (int i = 0; i < 3; ++i)
            QVERIFY(!glim::platform::frontFileManagerSelection(10000));
        QVERIFY2(countOf(readerLines(), unsupported) == 1, qPrintable(readerLines().join(QLatin1Char('\n'))));
        QCOMPARE(countOf(readerLines().mid(answering), QStringLiteral("did not answer")), 0);

        const qsizetype mark = m_glim.logSize();
        QVERIFY(typeKey(QStringLiteral("space")));
        QVERIFY2(m_glim.waitForLog(unsupported, 15000), qPrintable(m_glim.log().right(3000)));
        QCOMPARE(m_glim.isPreviewVisible(), 0);
        QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("trigger \"")), qPrintable(m_glim.logSince(mark)));
    }

    // A file manager too busy to answer (a large folder loading): nothing, in time, and one line that says it did not
    // answer, never that it is unsupported; once it answers again, its selection is read again.
    void managerTooBusyToAnswer()
    {
        const QString item = m_folder + QStringLiteral("/a.txt");
        previewHonestListItem();
        if (QTest::currentTestFailed())
            return;
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));

        clearReaderLines();
        const qsizetype mark = m_glim.logSize();
        QVERIFY(m_fm->write("busy\n"));
        QVERIFY(m_fm->waitForOutput("busy\n"));
        for (int i = 0; i < 3; ++i) {
            // A query ends at its wait, saying so, while the program's calls still wait in vain; one that waits
            // longer gets the reading's empty answer once the calls gave up.
            QVERIFY(!glim::platform::frontFileManagerSelection());
            QCOMPARE(countOf(readerLines(), QStringLiteral("answer within")), qsizetype(i + 1));
            QVERIFY(!glim::platform::frontFileManagerSelection(10000));
            QCOMPARE(countOf(readerLines(), QStringLiteral("answer within")), qsizetype(i + 1));
            QVERIFY2(glim::platform::frontReaderStats().readingMs < kWorkerCeilingMs,
                     qPrintable(QString::number(glim::platform::frontReaderStats().readingMs)));
        }
        const QString notAnswered = QStringLiteral("did not answer in time");
        QVERIFY2(countOf(readerLines(), notAnswered) == 1, qPrintable(readerLines().join(QLatin1Char('\n'))));
        QCOMPARE(countOf(readerLines(), QStringLiteral("shows no folder")), 0);

        // Glim: Space previews nothing and Glim goes on answering; its log says the same, once.
        for (int press = 0; press < 2; ++press) {
            const qsizetype before = m_glim.logSize();
            QVERIFY(typeKey(QStringLiteral("space")));
            QVERIFY2(m_glim.waitForLog(QStringLiteral("did not answer"), 15000, before),
                     qPrintable(m_glim.logSince(mark)));
            // Its preview window answers (within the question's two seconds) while the program still does not.
            QCOMPARE(m_glim.isPreviewVisible(), 0);
        }
        QVERIFY2(m_glim.waitForLog(notAnswered, 15000, mark), qPrintable(m_glim.logSince(mark)));

        QVERIFY(m_fm->write("\n"));
        QVERIFY(m_fm->waitForOutput("free\n"));
        QVERIFY(readsSelectionAs(item));
        expectTriggerShows(item);
        const QStringList glimLines = m_glim.logSince(mark).split(QLatin1Char('\n'));
        QVERIFY2(countOf(glimLines, notAnswered) == 1, qPrintable(m_glim.logSince(mark)));
        QCOMPARE(countOf(glimLines, QStringLiteral("shows no folder")), 0);
    }

    // A preview follows a file manager that stops answering: the selection tracking asks it every 400 ms, on the
    // reader's thread, and the preview window's own thread goes on answering. Pinged without a pause while the
    // tracking asks six times, that thread answers each ping within 20 ms (one slower answer is let pass, for a loaded
    // machine); a thread that waited for the program would miss one ping at each tick, by up to 100 ms.
    void interfaceAnswersWhileFollowingASlowManager()
    {
        const QString item = m_folder + QStringLiteral("/a.txt");
        previewHonestListItem();
        if (QTest::currentTestFailed())
            return;
        // Pings until the tracking has asked `ticks` more times, as its lines in Glim's log tell; their round trips.
        const auto pingWhile = [&](const QString& line, int ticks) {
            const qsizetype mark = m_glim.logSize();
            QList<double> ms;
            while (m_glim.logSince(mark).count(line) < ticks && ms.size() < 100000) {
                QElapsedTimer t;
                t.start();
                if (m_glim.isPreviewVisible() != 1)
                    return QList<double>();
                ms << double(t.nsecsElapsed()) / 1e6;
            }
            return ms;
        };
        const auto slow = [](const QList<double>& ms) {
            return std::count_if(ms.begin(), ms.end(), [](double v) { return v > 20; });
        };
        const QList<double> quiet = pingWhile(QStringLiteral("file manager in front read in"), 6);
        QVERIFY(!quiet.isEmpty());
        QVERIFY(m_fm->write("busy\n"));
        QVERIFY(m_fm->waitForOutput("busy\n"));
        const QList<double> busy = pingWhile(QStringLiteral("answer within"), 6);
        QVERIFY(m_fm->write("\n"));
        QVERIFY(m_fm->waitForOutput("free\n"));
        QVERIFY2(!busy.isEmpty(), "the preview went while the program did not answer");
        const auto maxOf = [](const QList<double>& ms) { return *std::max_element(ms.begin(), ms.end()); };
        qInfo().noquote() << QStringLiteral("pings answered by Glim's interface thread: program answering %1, slower "
                                            "than 20 ms %2, at most %3 ms; not answering %4, slower %5, at most %6 ms")
                                 .arg(quiet.size())
                                 .arg(slow(quiet))
                                 .arg(maxOf(quiet), 0, 'f', 1)
                                 .arg(busy.size())
                                 .arg(slow(busy))
                                 .arg(maxOf(busy), 0, 'f', 1);
        QVERIFY2(slow(busy) <= 1, qPrintable(QStringLiteral("%1 of %2 slow").arg(slow(busy)).arg(busy.size())));
        QCOMPARE(m_glim.isPreviewVisible(), 1);
    }

    // A file manager that answers too slowly for one walk within its bound (Nautilus on a loaded machine): the walks
    // made for no query get more time at each try, so the window is walked whole in the end and its selection read,
    // by this reader and by Glim.
    void managerTooSlowForOneWalk()
    {
        clearReaderLines();
        startLiar({QStringLiteral("--view"), QStringLiteral("list"), QStringLiteral("--items"), QStringLiteral("3"),
                   QStringLiteral("--honest"), QStringLiteral("a.txt"), QStringLiteral("--at"), QStringLiteral("1"),
                   QStringLiteral("--slow"), QString::number(kSlowAnswerMs)});
        if (QTest::currentTestFailed())
            return;
        // No query meanwhile: a walk gives way to one. The whole window takes longer than one walk's second.
        const QString walkOf = QStringLiteral("walked the window of process %1: ").arg(m_fm->pid());
        const QRegularExpression whole(QRegularExpression::escape(walkOf) +
                                       QStringLiteral("\\d+ objects in (\\d+) ms, all of it$"));
        int wholeMs = 0;
        QVERIFY2(glimtest::waitUntil(
                     [&] {
                         for (const QString& line : readerLines()) {
                             if (const auto m = whole.match(line); m.hasMatch())
                                 wholeMs = m.captured(1).toInt();
                         }
                         return wholeMs > 0;
                     },
                     60000),
                 qPrintable(readerLines().join(QLatin1Char('\n'))));
        QVERIFY2(wholeMs > kWalkBoundMs, qPrintable(readerLines().join(QLatin1Char('\n'))));
        const QString item = m_folder + QStringLiteral("/a.txt");
        // Each reading has its own time bound too, which a loaded machine can spend on this slow a program before
        // the selected row: the next reading finds it in the walked window.
        QVERIFY2(readsSelectionAs(item), qPrintable(readerLines().join(QLatin1Char('\n'))));
        // Glim's reader walks the window by itself the same way; a press before it is done would stop its walk.
        const QRegularExpression glimWalked(QRegularExpression::escape(walkOf) + QStringLiteral("[^\\n]*all of it"));
        QVERIFY2(glimtest::waitUntil([&] { return glimWalked.match(m_glim.log()).hasMatch(); }, 60000),
                 qPrintable(m_glim.log().right(3000)));
        expectTriggerShows(item);
    }

private:
    void startLiar(const QStringList& args, bool input = false, QString location = {})
    {
        if (location.isEmpty())
            location = m_folder;
        m_fm = std::make_unique<glimtest::TestProgram>(QStringLiteral("glimfake_lyingfilemanager"),
                                                       QStringList{QStringLiteral("--folder"), location} + args);
        if (input)
            m_fm->withInput();
        QVERIFY(m_fm->start());
        QVERIFY(
            glimtest::waitUntil([&] { return !(m_xid = glimtest::firstVisibleWindow(m_fm->pid())).isEmpty(); }, 30000));
        QVERIFY(glimtest::activate(m_xid));
    }

    // On a loaded machine each of Glim's readings may end at its time bound before the true item, or find it after
    // the press stopped waiting: then nothing is previewed. Never a reading that went past the true item without it,
    // nor one that found it in time.
    static bool everyReadingMissedInTime(const QString& log)
    {
        const QRegularExpression reading(QStringLiteral(
            "file manager in front read in \\d+ ms: (\\d+) items of (\\d+) looked at( \\(cut short\\))?"));
        int readings = 0;
        int found = 0;
        for (auto it = reading.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            ++readings;
            if (m.captured(1).toInt() > 0)
                ++found;
            else if (m.captured(3).isEmpty() || m.captured(2).toInt() > kHonestAt + 1)
                return false;
        }
        const QRegularExpression late(QStringLiteral("did not answer within"));
        return readings > 0 && found <= log.count(late);
    }

    // Glim's log file is written behind its window: a line may come a little after what it tells of is seen.
    bool logGets(qsizetype mark, const QString& line)
    {
        return glimtest::waitUntil([&] { return m_glim.logSince(mark).contains(line); }, 10000);
    }

    // Space until `done`: a press may come too soon after the last one, or be lost to the window coming to the front.
    // One that the window did not answer in time previewed nothing: where the window is expected to answer, that is
    // the failure; the lies that make a reading slow may miss it (`late`), which the test looks at itself.
    bool trigger(const std::function<bool()>& done, GlimRun::LateAnswer late = GlimRun::LateAnswer::Fails)
    {
        for (int press = 0; press < 8; ++press) {
            const int lateBefore = m_glim.lateAnswers();
            if (m_glim.typeTrigger(done, 4000, QStringLiteral("space"), late))
                return true;
            if (late == GlimRun::LateAnswer::Fails && m_glim.lateAnswers() > lateBefore)
                return false;
        }
        return done();
    }

    // A list view of three items that answers truly, a.txt selected: once this process reads it so, the trigger
    // previews it.
    void previewHonestListItem()
    {
        startLiar({QStringLiteral("--view"), QStringLiteral("list"), QStringLiteral("--items"), QStringLiteral("3"),
                   QStringLiteral("--honest"), QStringLiteral("a.txt"), QStringLiteral("--at"), QStringLiteral("1")},
                  true);
        if (QTest::currentTestFailed())
            return;
        const QString item = m_folder + QStringLiteral("/a.txt");
        QVERIFY(readsSelectionAs(item));
        expectTriggerShows(item);
    }

    void expectTriggerShows(const QString& path)
    {
        const qsizetype mark = m_glim.logSize();
        QVERIFY2(trigger([&] { return m_glim.isPreviewVisible() == 1; }), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(logGets(mark, QStringLiteral("trigger \"%1\"").arg(path)), qPrintable(m_glim.logSince(mark)));
    }

    glimtest::WindowManager m_wm;
    GlimRun m_glim;
    QString m_folder;
    std::unique_ptr<glimtest::TestProgram> m_fm;
    QString m_xid;
};

GLIM_TEST_CLASS(TestLyingFileManager)

// The reader in a program where Qt's GTK platform theme loaded GTK, and with it libatspi, before the reader's module
// came. Each class runs in a process of its own with that theme (CMakeLists.txt): the bridge's choice is made when GTK
// starts.
class ReaderInGtkTheme : public QObject {
    Q_OBJECT
protected:
    void start()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus");
        if (!dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD))
            QSKIP("Qt's GTK platform theme is not installed (scripts/install-deps brings it)");
        QString why;
        if (!m_wm.start(&why))
            QSKIP(qPrintable(why));
        m_folder = QDir::homePath() + QStringLiteral("/liar/f");
        QVERIFY(!glimtest::writeTestFile(m_folder + QStringLiteral("/a.txt"), "text\n").isEmpty());
        clearReaderLines();
        g_previous = qInstallMessageHandler(keepReaderLines);
        glim::platform::startFrontFileManagerReader();
        m_fm = std::make_unique<glimtest::TestProgram>(
            QStringLiteral("glimfake_lyingfilemanager"),
            QStringList{QStringLiteral("--folder"), m_folder, QStringLiteral("--view"), QStringLiteral("list"),
                        QStringLiteral("--items"), QStringLiteral("3"), QStringLiteral("--honest"),
                        QStringLiteral("a.txt"), QStringLiteral("--at"), QStringLiteral("1")});
        QVERIFY(m_fm->start());
        QString xid;
        QVERIFY(
            glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(m_fm->pid())).isEmpty(); }, 30000));
        QVERIFY(glimtest::activate(xid));
    }
    void stop()
    {
        m_fm.reset();
        glim::platform::stopFrontFileManagerReader();
        qInstallMessageHandler(g_previous);
    }

    glimtest::WindowManager m_wm;
    QString m_folder;
    std::unique_ptr<glimtest::TestProgram> m_fm;
};

// GTK's accessibility bridge left out: libatspi was loaded first by GTK, and its connections still go to the
// reader's thread, so the selection is read.
class TestReaderInGtkTheme : public ReaderInGtkTheme {
    Q_OBJECT
private slots:
    void initTestCase() { start(); }
    void cleanupTestCase() { stop(); }
    void selectionIsRead()
    {
        const QString item = m_folder + QStringLiteral("/a.txt");
        QVERIFY2(readsSelectionAs(item), qPrintable(readerLines().join(QLatin1Char('\n'))));
        QCOMPARE(countOf(readerLines(), QStringLiteral("libatspi binds its own calls")), 0);
    }
};

// GTK's accessibility bridge in the program shares libatspi with the user-interface thread: nothing is read through
// it (reading would race the bridge over libatspi's caches), one line says why, and the program goes on.
class TestReaderBesideGtkBridge : public ReaderInGtkTheme {
    Q_OBJECT
private slots:
    void initTestCase() { start(); }
    void cleanupTestCase() { stop(); }
    void nothingIsReadAndOneLineSaysWhy()
    {
        const QString why = QStringLiteral("GTK's accessibility bridge already uses libatspi in this program");
        QVERIFY2(glimtest::waitUntil([&] { return countOf(readerLines(), why) > 0; }, 30000),
                 qPrintable(readerLines().join(QLatin1Char('\n'))));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!glim::platform::frontFileManagerSelection(2000));
        QCOMPARE(countOf(readerLines(), why), 1);
    }
};

GLIM_TEST_CLASS(TestReaderInGtkTheme)
GLIM_TEST_CLASS(TestReaderBesideGtkBridge)
#include "tst_lyingfilemanager.moc"
