// The resident program's tray icon, settings dialog frame and about dialog as the coordinator uses them.
#include "settingsdialog/settingsdlg.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "windows/aboutdlg.h"
#include "windows/systemtrayicon.h"
#include "uikit/widgets/basedlg.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// A dialog in its frame, as the coordinator's factory makes it.
template <class T> BaseDlg* framed(T** dlg, const QString& title)
{
    auto* frame = new BaseDlg(title, nullptr);
    *dlg = new T(nullptr);
    frame->setContentWidget(*dlg);
    (*dlg)->setProperty("BaseDlg", QVariant::fromValue(frame));
    return frame;
}
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void trayPicture_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<QString>("picture");
        QTest::newRow("dark, padded") << " Dark " << false << "black";
        QTest::newRow("light on a dark desktop") << "light" << true << "white";
        QTest::newRow("blue in capitals") << "BLUE" << false << "blue";
        QTest::newRow("default, light desktop") << "default" << false << "black";
        QTest::newRow("default, dark desktop") << "default" << true << "white";
        QTest::newRow("unknown follows desktop") << "purple" << true << "white";
    }
    void trayPicture()
    {
        QFETCH(QString, style);
        QFETCH(bool, systemDark);
        QFETCH(QString, picture);
        QCOMPARE(SystemTrayIcon::pictureForStyle(style, systemDark), picture);
    }

    void trayFollowsSettings_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<QString>("picture");
        QTest::newRow("blue, on top") << "blue" << true << "blue";
        QTest::newRow("dark, not on top") << "dark" << false << "black";
    }
    void trayFollowsSettings()
    {
        QFETCH(QString, style);
        QFETCH(bool, onTop);
        QFETCH(QString, picture);
        SettingsHelper::instance()->setIni("tray_icon_style", style);
        SettingsHelper::instance()->setIni("Others/stay_on_top", onTop);
        SystemTrayIcon tray;
        QCOMPARE(tray.currentPicture(), picture);
        QVERIFY(!tray.icon().isNull());
        QAction* top = nullptr;
        for (QAction* a : tray.contextMenu()->actions())
            if (a->text() == QLatin1String("Stay on top"))
                top = a;
        QVERIFY(top);
        QCOMPARE(top->isChecked(), onTop);
        QSignalSpy spy(&tray, &SystemTrayIcon::sigStayOnTop);
        top->trigger();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), !onTop);
        // A style changed later is picked up by the next refresh.
        SettingsHelper::instance()->setIni("tray_icon_style", QStringLiteral("light"));
        tray.updateIcon();
        QCOMPARE(tray.currentPicture(), QStringLiteral("white"));
    }

    void settingsNavigation()
    {
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
        const QStringList labels{"General",  "Keyboard",   "Types",  "Viewers",
                                 "Controls", "Properties", "System", "Advanced"};
        QCOMPARE(SettingsDlg::navNames().size(), labels.size());
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(dlg->navButton(SettingsDlg::navNames().at(i))->text(), labels.at(i));
        QCOMPARE(dlg->currentPage(), 0);
        dlg->navButton(QStringLiteral("pushButton_system"))->click();
        QCOMPARE(dlg->currentPage(), 6);
        delete frame;
    }

    // However the dialog is closed its frame goes away (the coordinator applies the settings then); only OK reports
    // them as saved.
    void settingsClosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << "okButton" << true;
        QTest::newRow("Cancel") << "cancelButton" << false;
        QTest::newRow("Escape") << "Escape" << false;
    }
    void settingsClosing()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        QSignalSpy spy(dlg, &SettingsDlg::sigAccepted);
        dlg->retranslateNav();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        if (how == QLatin1String("Escape"))
            QTest::keyClick(frame, Qt::Key_Escape);
        else
            dlg->findChild<QPushButton*>(how)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!frame, 3000);
        QCOMPARE(spy.size(), accepted ? 1 : 0);
    }

    void aboutVersionLine_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("line");
        QTest::newRow("installed") << false << "Version 4.8.0";
        QTest::newRow("portable") << true << "Version 4.8.0 P";
    }
    void aboutVersionLine()
    {
        QFETCH(bool, portable);
        QFETCH(QString, line);
        QCOMPARE(AboutDlg::versionLine(QStringLiteral("4.8.0"), portable), line);
    }

    void aboutClosing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }
    void aboutClosing()
    {
        QFETCH(bool, escape);
        AboutDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("About"));
        dlg->init();
        dlg->updateTheme(1);
        QVERIFY(dlg->findChild<QLabel*>(QStringLiteral("label_head_text_sub"))
                    ->text()
                    .startsWith(QStringLiteral("Version ") + QCoreApplication::applicationVersion()));
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        if (escape)
            QTest::keyClick(frame, Qt::Key_Escape);
        else
            dlg->findChild<QPushButton*>(QStringLiteral("pushButton_close"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!frame, 3000);
    }
};

GLIM_TEST_CLASS(TestDialogs)
#include "tst_dialogs.moc"
