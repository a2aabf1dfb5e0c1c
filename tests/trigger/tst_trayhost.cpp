// Glim's tray icon in a real tray host (trayer) under the test's X display, used the way a person does: a right
// click opens Glim's menu, "Settings" opens the dialog, Escape leaves it open, Cancel closes it, and the Advanced
// page's confirmed reset, or a good import, asks for a restart that brings up a new Glim process.
#include "glimrun.h"
#include "support/testprogram.h"
#include "support/xwindows.h"

#include "platform/core/messagewindow.h"
#include "platform/core/processes.h"
#include "platform/core/windowregistry.h"
#include "settings/settingsbackup.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

using glimtest::visibleWindows;
using glimtest::windowGeometry;

bool xdo(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickAt(const QPoint& p, int button = 1)
{
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}) &&
           xdo({QStringLiteral("click"), QString::number(button)});
}

// Glim's icon: its one small visible window (the host embeds it).
QString trayIconWindow(qint64 pid)
{
    for (const QString& xid : visibleWindows(pid)) {
        const QRect r = windowGeometry(xid);
        if (!r.isEmpty() && r.width() <= 64 && r.height() <= 64)
            return xid;
    }
    return {};
}

// A tooltip-type window: the start-up balloon, which may come up at the same moment as the menu.
bool isTooltip(const QString& xid)
{
    QByteArray out;
    glimtest::runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), xid, QStringLiteral("_NET_WM_WINDOW_TYPE")},
                         &out, 5000);
    return out.contains("_NET_WM_WINDOW_TYPE_TOOLTIP");
}

// The menu: a window that was not there before and is no balloon. Keys typed before it is mapped are lost.
bool hasNewMenu(qint64 pid, const QStringList& before)
{
    for (const QString& xid : visibleWindows(pid))
        if (!before.contains(xid) && !isTooltip(xid))
            return true;
    return false;
}

// Window ids with their geometry and name, for failure messages.
QString describe(const QStringList& xids)
{
    QString text;
    for (const QString& xid : xids) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), xid});
        name.waitForFinished(5000);
        const QRect r = windowGeometry(xid);
        text += QStringLiteral("%1 %2,%3 %4x%5 %6; ")
                    .arg(xid)
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(QString::fromUtf8(name.readAllStandardOutput()).trimmed());
    }
    return text;
}

// Settings window, found by its title.
QString settingsWindow(qint64 pid)
{
    return visibleWindows(pid, QStringLiteral("^Settings$")).value(0);
}

// Right click on the icon, then Down Down Return: "Settings" (below "Stay on top"). A menu mapped on a loaded machine
// may not have the keyboard yet and lose the keys: as a person would, the menu is opened again while no dialog came.
bool openSettingsFromMenu(qint64 pid, const QString& icon)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QStringList before = visibleWindows(pid);
        if (!clickAt(windowGeometry(icon).center(), 3) ||
            !glimtest::waitUntil([&] { return hasNewMenu(pid, before); }, 10000) ||
            !xdo({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}))
            return false;
        if (glimtest::waitUntil([&] { return !settingsWindow(pid).isEmpty(); }, 10000))
            return true;
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        glimtest::waitUntil([&] { return visibleWindows(pid) == before; }, 10000);
    }
    return false;
}

// Points of the dialog at ratio 1: the frame's shadow (24) and border (1) around the content, the bottom bar's
// margins (right 18 + 9, bottom 13) and 30-pixel buttons, the navigation column's entries (42 high under a 13-pixel
// margin and the 54-pixel header).
QPoint cancelButton(const QRect& frame)
{
    return frame.topLeft() + QPoint(frame.width() - 25 - 27 - 25, frame.height() - 25 - 13 - 15);
}

} // namespace

class TestTrayHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_host.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(m_host.start());
        QVERIFY(glimtest::waitUntil([this] { return !visibleWindows(m_host.pid()).isEmpty(); }, 10000));
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
    }
    void cleanupTestCase()
    {
        QVERIFY(m_glim.quit());
        m_host.stop();
    }

    void menuOpensSettings()
    {
        const qint64 pid = m_glim.pid();
        QString icon;
        QVERIFY(glimtest::waitUntil([&] { return !(icon = trayIconWindow(pid)).isEmpty(); }, 10000));
        // Right click: Glim's own menu pops up and opens the settings.
        QVERIFY2(openSettingsFromMenu(pid, icon), qPrintable(m_glim.log().right(3000)));
        QString dialog;
        QVERIFY(glimtest::waitUntil([&] { return !(dialog = settingsWindow(pid)).isEmpty(); }, 10000));

        // Escape is read and ignored: the dialog stays.
        qsizetype mark = m_glim.logSize();
        QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
        QVERIFY(typeKey(QStringLiteral("Escape")));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("Escape ignored"), 10000, mark), qPrintable(m_glim.logSince(mark)));
        QCOMPARE(settingsWindow(pid), dialog);

        // Cancel closes it: the dialog goes (its log line), then its window.
        QVERIFY(clickAt(cancelButton(windowGeometry(dialog))));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("onCloseClicked"), 10000, mark), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("~ SettingsDlg"), 10000, mark), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(glimtest::waitUntil([&] { return settingsWindow(pid).isEmpty(); }, 20000),
                 qPrintable(describe(visibleWindows(pid))));
    }

    // The Advanced page's confirmed reset, and then a good import, restart Glim: a new process owns the preview
    // window, the old one has ended, and the user store is left as it was.
    void reopenRestarts()
    {
        const QString userIni = findUserIni();
        QVERIFY(!userIni.isEmpty());
        const QMap<QString, QVariant> userBefore = userPreferences(userIni);
        QVERIFY(!userBefore.isEmpty());
        // Focus order of the Advanced page from its first control: the tray switch, three policies, six switches,
        // Export, Import, "Reset to default"; the confirmation takes the focus the reset button gives up.
        restartFromAdvanced(m_glim.pid(), 13, {QStringLiteral("space"), QStringLiteral("space")}, true);
        QCOMPARE(userPreferences(userIni), userBefore);

        // A backup written by the store itself, imported through the file dialog.
        const QString backup = QDir(qEnvironmentVariable("TMPDIR", QDir::tempPath())).filePath("glim-backup.ini");
        writeBackup(backup);
        const qint64 pid = glim::platform::windowPid(glim::platform::findWindow("GlimWindowClass"));
        restartFromAdvanced(pid, 12, {QStringLiteral("space")}, false, backup);
        QCOMPARE(userPreferences(userIni), userBefore);
        QVERIFY(findMainIniText().contains("preview_focus_mode=2"));
    }

private:
    static QString findUserIni()
    {
        QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME"), {QStringLiteral("user.ini")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    static QString findMainIniText()
    {
        QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME"), {QStringLiteral("config.ini")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? QString::fromUtf8(readAll(it.next())) : QString();
    }
    // The user store's values, without the start time every start writes.
    static QMap<QString, QVariant> userPreferences(const QString& path)
    {
        QSettings ini(path, QSettings::IniFormat);
        QMap<QString, QVariant> out;
        for (const QString& key : ini.allKeys())
            if (key != QLatin1String("birth"))
                out.insert(key, ini.value(key));
        return out;
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBackup(const QString& path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setVersion(kSettingsBackupStreamVersion);
        writeSettingsBackupHeader(out, settingsBackupHeader());
        for (quint8 tag = 0; tag < 5; ++tag)
            out << tag << QStringLiteral("test");
        out << QStringLiteral("Others/preview_focus_mode") << QVariant(2);
    }

    // Opens the settings from the tray, goes to "Advanced", tabs `tabs` times from the page's start, types `keys`
    // (and, for an import, the backup's path into the file dialog), then waits for a new Glim and for the old to end.
    void restartFromAdvanced(qint64 pid, int tabs, const QStringList& keys, bool ownsGlim, const QString& file = {})
    {
        QString icon;
        QVERIFY(glimtest::waitUntil([&] { return !(icon = trayIconWindow(pid)).isEmpty(); }, 10000));
        QString dialog;
        // The dialog is mapped off screen first and centred an event later: clicks wait for its place.
        const auto dialogPlaced = [&] {
            return !(dialog = settingsWindow(pid)).isEmpty() && windowGeometry(dialog).left() >= 0;
        };
        QVERIFY(openSettingsFromMenu(pid, icon));
        QVERIFY2(glimtest::waitUntil(dialogPlaced, 10000), qPrintable(describe(visibleWindows(pid))));
        const qsizetype mark = ownsGlim ? m_glim.logSize() : 0;
        // "Advanced", the last of the eight entries. The keys below go to its page: a click that came before the
        // dialog took its final place missed the entry, and is made again where the dialog is now.
        const qsizetype clicked = m_glim.logSize();
        const auto advancedShown = [&] {
            return m_glim.waitForLog(QStringLiteral("page shown \"SettingsWndAdvanced\""), 5000, clicked);
        };
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            const QRect frame = windowGeometry(dialog);
            QVERIFY(clickAt(frame.topLeft() + QPoint(25 + 90, 25 + 13 + 54 + 7 * 42 + 21 + 17)));
            shown = advancedShown();
        }
        QVERIFY2(shown, qPrintable(describe(visibleWindows(pid)) + m_glim.logSince(clicked).right(3000)));
        QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
        for (int i = 0; i < tabs; ++i)
            QVERIFY(typeKey(QStringLiteral("Tab")));
        for (const QString& key : keys)
            QVERIFY(typeKey(key));
        if (!file.isEmpty()) {
            QString chooser;
            QVERIFY(glimtest::waitUntil(
                [&] { return !(chooser = visibleWindows(pid, QStringLiteral("Import")).value(0)).isEmpty(); }, 10000));
            QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser}));
            QVERIFY(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), file}));
            QVERIFY(typeKey(QStringLiteral("Return")));
        }
        // The user is told what happened and that Glim restarts; the restart follows the answer.
        QString notice;
        QVERIFY2(
            glimtest::waitUntil(
                [&] { return !(notice = visibleWindows(pid, QStringLiteral("Glim restarts")).value(0)).isEmpty(); },
                10000),
            qPrintable(describe(visibleWindows(pid)) + m_glim.logSince(clicked).right(3000)));
        QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), notice}));
        QVERIFY(typeKey(QStringLiteral("Return")));
        if (ownsGlim)
            QVERIFY2(m_glim.waitForLog(QStringLiteral("onReopenNowNeeded"), 10000, mark),
                     qPrintable(m_glim.logSince(mark)));
        qint64 newPid = 0;
        QVERIFY(glimtest::waitUntil(
            [&] {
                const auto w = glim::platform::findWindow("GlimWindowClass");
                newPid = w ? glim::platform::windowPid(w) : 0;
                return newPid > 0 && newPid != pid;
            },
            20000));
        if (ownsGlim)
            QVERIFY(m_glim.waitForExit(20000));
        else
            QVERIFY(glimtest::waitUntil([&] { return !glim::platform::isOwnProcess(pid); }, 20000));
        if (file.isEmpty())
            return;
        // The new Glim is ours to end.
        glim::platform::sendMessage(glim::platform::findWindow("GlimWindowClass"), 0x0401, 0, 0, {}, 2000);
        QVERIFY(glimtest::waitUntil([&] { return !glim::platform::findWindow("GlimWindowClass"); }, 20000));
    }

private:
    glimtest::TestProgram m_host{QStringLiteral("/usr/bin/trayer"),
                                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                  QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                                  QStringLiteral("false")}};
    GlimRun m_glim;
};

GLIM_TEST_CLASS(TestTrayHost)
#include "tst_trayhost.moc"
