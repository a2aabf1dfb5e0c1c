// Glim itself under the test's X display: while the settings dialog is open the trigger key is ignored, and it works
// again once the dialog is closed. The dialog is opened with its shortcut and closed with its Cancel button, the way
// a user does it (Escape leaves it open).
#include "glimrun.h"
#include "support/fakeprocess.h"
#include "support/xwindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

QString makeFile(const QString& name)
{
    const QString path = QDir::homePath() + QStringLiteral("/gate/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("gate text\n");
    return path;
}

using glimtest::visibleWindows;

bool focusWindow(const QString& xid)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), xid}) == 0;
}

QString waitForWindow(qint64 pid, const QString& name, int ms)
{
    QString found;
    glimtest::waitUntil([&] { return !(found = visibleWindows(pid, name).value(0)).isEmpty(); }, ms);
    return found;
}

// The dialog's Cancel button at ratio 1: inside the frame's shadow and border (25), the bottom bar's right margins
// (18 + 9) and bottom margin (13); the button is 30 high and at least 54 wide.
bool clickCancel(const QRect& frame)
{
    const QPoint p = frame.topLeft() + QPoint(frame.width() - 25 - 27 - 25, frame.height() - 25 - 13 - 15);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

} // namespace

class TestSettingsGate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000))); }
    void cleanupTestCase() { QVERIFY(m_glim.quit()); }

    void settingsDialogHoldsTheTrigger()
    {
        const QString a = makeFile(QStringLiteral("a.txt"));
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("explorerfake"), {QStringLiteral("--select"), a}));
        const qint64 glimPid = glim::platform::windowPid(m_glim.previewWindow());
        QVERIFY(glimPid > 0);

        // A preview first, so that the main window has focus for its settings shortcut.
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        qsizetype mark = m_glim.logSize();
        QVERIFY2(m_glim.typeTriggerUntilVisible(true), qPrintable(m_glim.logSince(mark)));
        const QStringList preview = visibleWindows(glimPid);
        QCOMPARE(preview.size(), 1);
        QVERIFY(focusWindow(preview.constFirst()));
        QVERIFY(typeKey(QStringLiteral("ctrl+comma")));
        const QString dialog = waitForWindow(glimPid, QStringLiteral("^Settings$"), 10000);
        QVERIFY2(!dialog.isEmpty(), qPrintable(m_glim.logSince(mark)));
        // Opening the dialog put the preview away.
        QVERIFY(m_glim.waitVisible(false, 10000));

        // Space in the file manager now does nothing.
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        mark = m_glim.logSize();
        QVERIFY(typeKey(QStringLiteral("space")));
        QVERIFY(!visibleWindows(glimPid, QStringLiteral("^Settings$")).isEmpty());

        // Escape leaves the dialog open; Cancel closes it; then Space previews again.
        QVERIFY(focusWindow(dialog));
        const qsizetype escMark = m_glim.logSize();
        QVERIFY(typeKey(QStringLiteral("Escape")));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("Escape ignored"), 10000, escMark),
                 qPrintable(m_glim.logSince(mark)));
        QVERIFY(!visibleWindows(glimPid, QStringLiteral("^Settings$")).isEmpty());
        QVERIFY(clickCancel(glimtest::windowGeometry(dialog)));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(glimPid, QStringLiteral("^Settings$")).isEmpty(), 10000);
        QVERIFY(fm.command(QStringLiteral("focus")));
        QVERIFY(waitForFocus(fm.pid()));
        QVERIFY2(m_glim.typeTriggerUntilVisible(true), qPrintable(m_glim.logSince(mark)));
        // Keys are handled in order, so the press made while the dialog was open is behind us: it showed nothing.
        const QString since = m_glim.logSince(mark);
        QCOMPARE(since.count(QStringLiteral("trigger \"%1\"").arg(a)), 1);
        QVERIFY2(!since.contains(QStringLiteral("triggered twice")), qPrintable(since));
    }

private:
    GlimRun m_glim;
};

GLIM_TEST_CLASS(TestSettingsGate)
#include "tst_settingsgate.moc"
