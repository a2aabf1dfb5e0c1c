// Glim itself under the test's X display: while the settings dialog is open the trigger key is ignored, and it works
// again once the dialog is closed. The dialog is opened and closed the way a user does it, with keys.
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

        // Escape closes the dialog; then Space previews again.
        QVERIFY(focusWindow(dialog));
        QVERIFY(typeKey(QStringLiteral("Escape")));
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
