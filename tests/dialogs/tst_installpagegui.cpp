// The installation tasks page under X, light and dark, at ratio 1 and 1.5: idle, a task downloading and a task that
// failed. The pictures go to build/screenshots/installpage-*.png; the checks are what a person would see wrong in
// them. Tasks are held in their unzip stage by a 7-Zip that never answers, and driven through their signals.
#include "dialogframe.h"
#include "plugins/ziptestkit.h"
#include "services/sevenziprunner.h"
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"

#include "plugins/pluginzipreader.h"
#include "settings/settingshelper.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsdlg.h"
#include "ui_settingswndpluginsinstall.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

class TestInstallPageGui : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_archive;
    QString m_sevenZip; // holds every task at its unpacking

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        const QString root = m_dir.filePath(QStringLiteral("plugins"));
        QVERIFY(QDir().mkpath(root));
        SettingsHelper::instance()->setIni(QStringLiteral("Plugins/install_dir"), root);
        m_archive = m_dir.filePath(QStringLiteral("held.zip"));
        QVERIFY(ziptest::makeZip(m_archive, {{"plugin.json", "{}"}}));
        m_sevenZip = ziptest::makeStandIn(m_dir.path(), QStringLiteral("exec sleep 60"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void screenshots()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        const ThemeScope look(theme, ratio);
        // In the dialog's page column, where the Viewers page shows it.
        SettingsDlg* dlg = nullptr;
        const QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        const auto closeFrame = qScopeGuard([&frame] { delete frame.data(); });
        dlg->retranslateNav();
        dlg->applyRatio(ratio);
        dlg->updateTheme(theme);
        auto* stack = dlg->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* pagePtr = new SettingsWndPluginsInstall(stack);
        SettingsWndPluginsInstall& page = *pagePtr;
        page.setSevenZipProgram(m_sevenZip);
        page.init();
        page.updateDPR(ratio);
        page.updateTheme(theme);
        stack->addWidget(pagePtr);
        stack->setCurrentWidget(pagePtr);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QSize column = stack->size();
        Ui::SettingsWndPluginsInstall* ui = page.form();
        const auto name = [&](const char* state) {
            return QStringLiteral("installpage-%1-%2-%3.png")
                .arg(QLatin1String(state), ThemeScope::name(theme))
                .arg(ratio);
        };
        // What a person would see wrong in a picture; empty when nothing.
        const auto faults = [&](const QImage& shot) {
            QStringList out;
            if (!glimtest::hasContent(shot))
                out << QStringLiteral("empty picture");
            // The page is drawn in the theme asked for: its corner shows the window colour.
            const QPoint corner = page.mapTo(frame.data(), QPoint(4, 4));
            if (glimtest::isDarkPixel(shot.pixel(corner)) != (theme == 1))
                out << QStringLiteral("background %1 in the wrong theme").arg(QColor(shot.pixel(corner)).name());
            // It fits the column: it neither widens the dialog nor leaves it.
            if (stack->size() != column || page.minimumSizeHint().width() > stack->width())
                out << QStringLiteral("page needs %1 px of a %2 px column")
                           .arg(page.minimumSizeHint().width())
                           .arg(column.width());
            out << glimtest::clippedTexts(&page) << glimtest::outsideParents(&page);
            return out.join(QLatin1Char('\n'));
        };

        const QImage idle = glimtest::settledGrab(frame);
        QVERIFY2(faults(idle).isEmpty(), qPrintable(faults(idle)));
        QVERIFY(ui->label_idle->isVisible());
        QVERIFY(glimtest::saveShot(idle, name("idle")));

        page.startInstall({QStringLiteral("Markdown Extra"), QStringLiteral("zip"),
                           QUrl::fromLocalFile(m_archive).toString(), QString(), 0});
        QVERIFY(page.updateTaskView());
        PluginInstallerTask* task = page.runningTask();
        QVERIFY(task);
        // Held in its unzip stage; the 7-Zip stand-in never reports, the test does.
        QTRY_VERIFY(ui->textBrowser->toPlainText().contains(QStringLiteral("unzip")));
        emit task->sigProgress(plugin_install::Unzip, 40);
        const QImage running = glimtest::settledGrabExcept(frame, {page.progressBar()});
        QVERIFY2(faults(running).isEmpty(), qPrintable(faults(running)));
        QVERIFY(page.progressBar()->isVisible());
        QVERIFY(ui->pushButton_cancel->isVisible());
        QVERIFY(glimtest::saveShot(running, name("running")));

        emit task->sigAddLine(QStringLiteral("Failed to unzip Markdown Extra: <script> is no archive"));
        emit task->sigError(QString());
        QTRY_VERIFY(!page.runningTask());
        const QImage failed = glimtest::settledGrab(frame);
        QVERIFY2(faults(failed).isEmpty(), qPrintable(faults(failed)));
        QVERIFY(!ui->pushButton_cancel->isVisible());
        // The outside text stays text: the angle brackets are shown, not taken as markup.
        QVERIFY(ui->textBrowser->toPlainText().contains(QStringLiteral("<script> is no archive")));
        QVERIFY(glimtest::saveShot(failed, name("failed")));
    }
};

GLIM_TEST_CLASS(TestInstallPageGui)
#include "tst_installpagegui.moc"
