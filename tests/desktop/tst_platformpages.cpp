// The settings pages in this platform's words: the Windows parts the platform replaces are named as what it really
// uses, in the source texts themselves, so that a translation carries them; "Run as administrator" is off with its
// reason where there is no emulation root to make it do anything.
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"

#include <QCheckBox>
#include <QTest>

class TestPlatformPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    // What the pages show once they are set up.
    void pagesShowThem()
    {
        SettingsWndSystemIntegration system;
        system.init(1.0);
        QCOMPARE(system.findChild<QCheckBox*>("checkBox_use_task")->text(),
                 QStringLiteral("Use a logon task (the desktop's autostart)"));
        QCOMPARE(system.findChild<QCheckBox*>("checkBox_open_with_viewer")->text(),
                 QStringLiteral("Register GlimViewer in the desktop's \"Open with\" menu"));
        SettingsWndAdvanced advanced;
        advanced.init(1.0);
        auto* tracking = advanced.findChild<QCheckBox*>("checkBox_tracking");
        QCOMPARE(tracking->text(), QStringLiteral("Track selected file in the file manager"));
        QVERIFY2(tracking->toolTip().endsWith(QStringLiteral("selected file in the file manager.")),
                 qPrintable(tracking->toolTip()));
    }

    void runAsAdministrator_data()
    {
        QTest::addColumn<bool>("emulationRoot");
        QTest::newRow("emulation root") << true;
        QTest::newRow("the real desktop") << false;
    }
    void runAsAdministrator()
    {
        QFETCH(bool, emulationRoot);
        const QByteArray root = qgetenv("GLIM_EMU_ROOT");
        if (!emulationRoot)
            qunsetenv("GLIM_EMU_ROOT");
        SettingsWndGeneral general;
        general.init(1.0);
        qputenv("GLIM_EMU_ROOT", root);
        auto* admin = general.findChild<QCheckBox*>("checkBox_run_admin");
        QCOMPARE(admin->isEnabled(), emulationRoot);
        if (emulationRoot) {
            QCOMPARE(admin->text(), QStringLiteral("Run as administrator"));
        } else {
            QCOMPARE(admin->text(), QStringLiteral("Run as administrator (not available on this desktop)"));
            QVERIFY2(admin->toolTip().contains(QStringLiteral("no administrator start")), qPrintable(admin->toolTip()));
        }
    }
};

GLIM_TEST_CLASS(TestPlatformPages)
#include "tst_platformpages.moc"
