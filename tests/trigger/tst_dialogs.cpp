// The settings dialog in its frame, as the coordinator's factory makes it: Okay and Cancel close it (only Okay reports
// the settings as saved); Escape leaves it open, so that a stray key never throws the user's changes away.
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlg.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/widgets/basedlg.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void settingsClosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Okay") << "pushButton_confirm" << true;
        QTest::newRow("Cancel") << "pushButton_close" << false;
        QTest::newRow("Escape, then Cancel") << "Escape" << false;
    }
    void settingsClosing()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        QPointer<BaseDlg> frame = new BaseDlg(QStringLiteral("Settings"), nullptr);
        auto* dlg = new SettingsDlg(nullptr);
        frame->setContentWidget(dlg);
        dlg->setProperty("BaseDlg", QVariant::fromValue(frame.data()));
        dlg->retranslateNav();
        QSignalSpy spy(dlg, &SettingsDlg::sigAccepted);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(frame, Qt::Key_Escape);
            QTest::keyClick(dlg, Qt::Key_Escape);
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(frame);
            QVERIFY(frame->isVisible());
            how = QStringLiteral("pushButton_close");
        }
        dlg->findChild<QPushButton*>(how)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!frame, 5000);
        QCOMPARE(spy.size(), accepted ? 1 : 0);
    }
};

GLIM_TEST_CLASS(TestDialogs)
#include "tst_dialogs.moc"
