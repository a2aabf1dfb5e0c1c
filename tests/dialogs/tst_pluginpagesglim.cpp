// The plug-in pages in the real Glim, as a person reaches them: Glim on a settings folder with process plug-ins under
// its install folder, on an X screen of 96 or 144 dots per inch with a tray host (trayer); its tray menu's "Settings"
// opens the dialog, and Viewers, Controls and Properties are clicked in turn, light and dark. The pictures of the real
// window go to build/screenshots/pluginpages-glim-*.png; checked on them: the dialog has the size of its ratio, each
// page is drawn (and differs from the others), its entry is the one marked, and the panels have the theme's colours.
#include "pluginpageskit.h"
#include "support/shotcheck.h"
#include "support/testprogram.h"
#include "support/xwindows.h"
#include "trigger/glimrun.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <memory>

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

// An X screen of its own at a given resolution (its size in millimetres and its "Xft.dpi", kept over the clients
// coming and going: no reset); this process's children
// use it while the object lives.
class Screen {
public:
    explicit Screen(int dpi)
        : m_server(QStringLiteral("/usr/bin/Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1600x1100x24"), QStringLiteral("-dpi"), QString::number(dpi),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")})
    {
        m_previous = qgetenv("DISPLAY");
        m_server.setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!m_server.start())
            return;
        const QString number = m_server.readLine(20000).trimmed();
        if (number.isEmpty())
            return;
        qputenv("DISPLAY", (QLatin1Char(':') + number).toLatin1());
        // Qt takes a screen's logical resolution from the X resource "Xft.dpi" alone.
        if (glimtest::runProgram(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("-format"),
                                  QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"), QStringLiteral("-set"),
                                  QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)}) == 0)
            m_display = QLatin1Char(':') + number;
    }
    ~Screen()
    {
        qputenv("DISPLAY", m_previous);
        m_server.stop();
    }
    QString display() const { return m_display; }

private:
    glimtest::TestProgram m_server;
    QByteArray m_previous;
    QString m_display;
};

QString trayIconWindow(qint64 pid)
{
    for (const QString& xid : visibleWindows(pid)) {
        const QRect r = windowGeometry(xid);
        if (!r.isEmpty() && r.width() <= 64 && r.height() <= 64)
            return xid;
    }
    return {};
}

bool hasNewWindow(qint64 pid, const QStringList& before)
{
    for (const QString& xid : visibleWindows(pid))
        if (!before.contains(xid))
            return true;
    return false;
}

// The window's picture once two grabs in a row agree (a page fades in when it is shown).
QImage settledWindow(const QRect& area, const QString& file)
{
    QImage last;
    int same = 0;
    glimtest::waitUntil(
        [&] {
            const QImage now = glimtest::grabScreenArea(area, file);
            same = !now.isNull() && now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        20000);
    return last;
}

// The centre of the navigation entry `index` (General 0 ... Advanced 7) in the dialog's window at a ratio.
QPoint navEntry(double ratio, int index)
{
    return QPoint(qRound(ratio * 112), qRound(ratio * (123 + 42 * index)));
}

} // namespace

class TestPluginPagesInGlim : public QObject {
    Q_OBJECT
    QString m_root;

private slots:
    void initTestCase()
    {
        // This process's settings are Glim's own: Glim started from here reads the folder written here.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
        m_root = QDir::homePath() + QStringLiteral("/plugins");
        pagewalk::writeFolder(m_root);
    }

    void walk_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void walk()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        SettingsHelper::instance()->setIni("Others/theme_name", theme);
        SettingsHelper::instance()->mainStore()->sync();

        const Screen screen(qRound(96 * ratio));
        QVERIFY(!screen.display().isEmpty());
        glimtest::TestProgram host(QStringLiteral("/usr/bin/trayer"),
                                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                    QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                                    QStringLiteral("false")});
        host.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(host.start());
        QVERIFY(glimtest::waitUntil([&] { return !visibleWindows(host.pid()).isEmpty(); }, 10000));

        glimtest::TestProgram glim(QStringLiteral("Glim"));
        glim.setOutput(glimtest::TestProgram::Output::Discard);
        const qsizetype mark = glim.log().size();
        QVERIFY(glim.start());
        QVERIFY2(
            glimtest::waitUntil([&] { return glim.log().indexOf(QStringLiteral("init CL done"), mark) >= 0; }, 30000),
            qPrintable(glim.log().mid(mark).right(3000)));
        const qint64 pid = glim.pid();

        // The tray menu's "Settings" (below "Stay on top").
        QString icon;
        QVERIFY2(glimtest::waitUntil([&] { return !(icon = trayIconWindow(pid)).isEmpty(); }, 10000),
                 qPrintable(glim.log().mid(mark).right(3000)));
        // On a loaded machine the keys may come before the menu holds the keyboard: then the menu is closed and
        // opened again.
        QString dialog;
        for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
            if (attempt > 0)
                QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
            const QStringList before = visibleWindows(pid);
            QVERIFY(clickAt(windowGeometry(icon).center(), 3));
            QVERIFY2(glimtest::waitUntil([&] { return hasNewWindow(pid, before); }, 10000),
                     qPrintable(glim.log().mid(mark).right(3000)));
            QVERIFY(
                xdo({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
            glimtest::waitUntil(
                [&] { return !(dialog = visibleWindows(pid, QStringLiteral("^Settings$")).value(0)).isEmpty(); },
                10000);
        }
        QVERIFY2(!dialog.isEmpty(), qPrintable(glim.log().mid(mark).right(3000)));
        QRect frame;
        QVERIFY(glimtest::waitUntil([&] { return !(frame = windowGeometry(dialog)).isEmpty(); }, 10000));
        // The dialog measures itself by the screen's resolution.
        QVERIFY2(std::abs(frame.width() - 850 * ratio) <= 4 * ratio &&
                     std::abs(frame.height() - 620 * ratio) <= 4 * ratio,
                 qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));

        const struct {
            int entry;
            const char* name;
        } pages[] = {{3, "viewers"}, {4, "controls"}, {5, "properties"}};
        QList<QImage> shots;
        const QString tmp = QDir(qEnvironmentVariable("TMPDIR", QDir::tempPath())).filePath("grab.png");
        for (const auto& page : pages) {
            // Its entry is the one marked: it differs from the General entry at the same place.
            const QPoint marked = navEntry(ratio, page.entry) + QPoint(qRound(60 * ratio), 0);
            const QPoint general = navEntry(ratio, 0) + QPoint(qRound(60 * ratio), 0);
            // A click that comes while the dialog is still busy with the last page is clicked again.
            QImage shot;
            for (int attempt = 0; attempt < 3 && (attempt == 0 || shot.pixel(marked) == shot.pixel(general));
                 ++attempt) {
                QVERIFY(clickAt(frame.topLeft() + navEntry(ratio, page.entry)));
                // Moved off the entries, so that no hover marks one.
                QVERIFY(xdo({QStringLiteral("mousemove"), QString::number(frame.right() - 5),
                             QString::number(frame.bottom() - 5)}));
                shot = settledWindow(frame, tmp);
                QVERIFY(glimtest::hasContent(shot));
            }
            QVERIFY(glimtest::saveShot(
                shot, QStringLiteral("pluginpages-glim-%1-%2-%3.png")
                          .arg(QLatin1String(page.name), theme == 1 ? QStringLiteral("dark") : QStringLiteral("light"))
                          .arg(ratio)));
            QVERIFY2(shot.pixel(marked) != shot.pixel(general),
                     qPrintable(QStringLiteral("%1: entry not marked (%2)")
                                    .arg(QLatin1String(page.name), QColor(shot.pixel(marked)).name())));
            // The detail panel, near its top right corner, and the dialog's own background are the theme's.
            const QPoint panel(shot.width() - qRound(60 * ratio), qRound(75 * ratio));
            const QPoint background(qRound(40 * ratio), shot.height() - qRound(40 * ratio));
            QVERIFY2(
                glimtest::isDarkPixel(shot.pixel(panel)) == (theme == 1),
                qPrintable(
                    QStringLiteral("%1: panel %2").arg(QLatin1String(page.name), QColor(shot.pixel(panel)).name())));
            QVERIFY2(glimtest::isDarkPixel(shot.pixel(background)) == (theme == 1),
                     qPrintable(QStringLiteral("%1: background %2")
                                    .arg(QLatin1String(page.name), QColor(shot.pixel(background)).name())));
            for (const QImage& earlier : std::as_const(shots))
                QVERIFY2(earlier != shot, page.name);
            shots << shot;
        }

        glim::platform::sendMessage(glim::platform::findWindow("GlimWindowClass"), 0x0401, 0, 0, {}, 2000);
        QVERIFY(glim.waitForExit(20000));
        host.stop();
    }
};

GLIM_TEST_CLASS(TestPluginPagesInGlim)
#include "tst_pluginpagesglim.moc"
