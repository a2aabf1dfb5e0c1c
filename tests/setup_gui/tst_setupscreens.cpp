// The installer's window under X, in its one light look: the install page with its advanced part open, the progress
// page running and after an error, and the uninstall page. The pictures go to build/screenshots/setup-*.png; the
// checks are what a person would see wrong in them: a dark or empty window, texts cut off by the fixed window, a
// widget past its edge.
#include "setup/finishpage.h"
#include "setup/installpage.h"
#include "setup/mainwindow.h"
#include "setup/progresspage.h"
#include "setup/uninstallpage.h"
#include "setup/widgets/advancedtoggle.h"

#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What a person would see wrong in a picture of the window; empty when nothing.
QString faults(MainWindow& w, const QImage& shot)
{
    QStringList out;
    if (!glimtest::hasContent(shot))
        out << QStringLiteral("empty picture");
    // The installer is light: its window colour shows in the corner.
    if (glimtest::isDarkPixel(shot.pixel(4, 4)))
        out << QStringLiteral("dark background %1").arg(QColor(shot.pixel(4, 4)).name());
    if (w.size() != QSize(400, 460))
        out << QStringLiteral("window %1x%2").arg(w.width()).arg(w.height());
    out << glimtest::clippedTexts(&w) << glimtest::outsideParents(&w);
    return out.join(QLatin1Char('\n'));
}
} // namespace

class SetupScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_emu;

private slots:
    void init()
    {
        m_emu = std::make_unique<QTemporaryDir>(qEnvironmentVariable("GLIM_TEST_ROOT_DIR", QDir::tempPath()) +
                                                QStringLiteral("/emu-XXXXXX"));
        qputenv("GLIM_EMU_ROOT", m_emu->path().toLocal8Bit());
        qputenv("GLIM_EMU_ELEVATED", "1");
    }
    void cleanup() { qunsetenv("GLIM_EMU_ELEVATED"); }

    void installAndProgress()
    {
        MainWindow w(AppContext{});
        QVERIFY(w.init());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The install page with the folder shown: a path long enough to need the whole field.
        InstallPage* install = w.installPage();
        install->setTargetPath(m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/Glim"));
        if (!install->isAdvancedExpanded())
            QTest::mouseClick(install->findChild<QPushButton*>(QStringLiteral("advancedToggle")), Qt::LeftButton);
        QTRY_VERIFY(install->isAdvancedExpanded());
        QTRY_VERIFY(install->findChild<QLineEdit*>()->isVisible());
        // Its chevron has turned to point up once its turn is over.
        QTRY_COMPARE(install->findChild<AdvancedToggle*>()->arrowAngle(), 180.0);
        const QImage advanced = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(advanced, QStringLiteral("setup-install-advanced.png")));
        QVERIFY2(faults(w, advanced).isEmpty(), qPrintable(faults(w, advanced)));

        // Running: two steps done, the third going, the worker's status line.
        ProgressPage* progress = w.progressPage();
        w.pageStack()->setCurrentWidget(progress);
        progress->setStep(0);
        progress->setStep(1);
        progress->setStatusText(QStringLiteral("Registering..."));
        const QImage running = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(running, QStringLiteral("setup-progress-running.png")));
        QVERIFY2(faults(w, running).isEmpty(), qPrintable(faults(w, running)));
        QCOMPARE(progress->barValue(), 60);

        // An error as the window shows it (its message box aside): the longest the worker sends, with a folder.
        const QString message = QStringLiteral("Error: ") +
                                QStringLiteral("The folder holds files that were not installed by this installer:\n%1"
                                               "\n\nPlease choose another folder.")
                                    .arg(m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/Glim/"));
        progress->setStatusText(message);
        // Two rows in the window, the whole message behind them.
        QCOMPARE(progress->statusText(), message);
        QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("statusLabel"))->toolTip(), message);
        const QImage error = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(error, QStringLiteral("setup-progress-error.png")));
        QVERIFY2(faults(w, error).isEmpty(), qPrintable(faults(w, error)));
    }

    void uninstall()
    {
        AppContext ctx;
        ctx.uninstall = true;
        ctx.dir_app = m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/Glim/");
        MainWindow w(ctx);
        QVERIFY(w.init());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pageStack()->currentWidget(), static_cast<QWidget*>(w.uninstallPage()));
        const QImage shot = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(shot, QStringLiteral("setup-uninstall.png")));
        QVERIFY2(faults(w, shot).isEmpty(), qPrintable(faults(w, shot)));
        // The folder to remove is named, cut in the middle when long, never at its end.
        const QString title = w.uninstallPage()->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
        QVERIFY2(title.endsWith(QStringLiteral("Glim/")) || title.endsWith(QStringLiteral("Glim")), qPrintable(title));
        // It opens in the middle of the screen, not in its corner.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2((w.frameGeometry().center() - area.center()).manhattanLength() <= 40,
                 qPrintable(QStringLiteral("window at %1,%2").arg(w.x()).arg(w.y())));
    }
    void finished_data()
    {
        QTest::addColumn<bool>("uninstall");
        QTest::newRow("installed") << false;
        QTest::newRow("removed") << true;
    }
    void finished()
    {
        QFETCH(bool, uninstall);
        AppContext ctx;
        ctx.uninstall = uninstall;
        MainWindow w(ctx);
        QVERIFY(w.init());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The end of a run as the window shows it: what was done, where (a long folder, cut in its middle), Close.
        const QString folder =
            m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles/with a rather long name/of folders/Glim/");
        w.finishPage()->setOutcome(uninstall ? QStringLiteral("Glim has been removed")
                                             : QStringLiteral("Glim is installed"),
                                   uninstall ? QStringLiteral("From") : QStringLiteral("In"), folder,
                                   uninstall ? QString() : QStringLiteral("Glim has been started."));
        w.pageStack()->setCurrentWidget(w.finishPage());
        const QImage shot = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(shot, uninstall ? QStringLiteral("setup-removed.png")
                                                   : QStringLiteral("setup-installed.png")));
        QVERIFY2(faults(w, shot).isEmpty(), qPrintable(faults(w, shot)));
        const QString shown = w.finishPage()->findChild<QLabel*>(QStringLiteral("folderLabel"))->text();
        QVERIFY2(shown.endsWith(QStringLiteral("Glim/")), qPrintable(shown));
        QCOMPARE(w.finishPage()->findChild<QLabel*>(QStringLiteral("folderLabel"))->toolTip(), folder);
    }
};

GLIM_TEST_CLASS(SetupScreensTest)
#include "tst_setupscreens.moc"
