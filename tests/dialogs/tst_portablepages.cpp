// The three pages in portable mode (a "portable.cfg" beside the program): the class copies its own executable into
// a fresh folder with that marker and runs itself there. Start with the session is the start-up shortcut only, the
// logon task and the shell registrations are never touched, the System page's save writes nothing, and every key of
// the General and Advanced pages loads and saves as without the marker.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "platform/registry.h"
#include "platform/taskstore.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/general/shellregistration.h"
#include "settingsdialog/general/themelabel.h"
#include "utilities/utilitiesprj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Looks the instance up on each call, so it may only be used after SettingsHelper::init() has run
// in portable().
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}
} // namespace

// One slot serves two processes: the first run only prepares and judges the second, which does the
// real checks. Those checks share one settings store and one start-up shortcut, so their order
// matters: later steps rely on values that earlier ones left behind.
class TestPortablePages : public QObject {
    Q_OBJECT
private slots:
    void portable()
    {
        // The copy finds the marker and skips this branch, which keeps it from copying and
        // starting itself again. The first process returns at the end of the branch, so it reaches
        // none of the settings code below.
        if (!isPortableMode()) {
            QTemporaryDir dir;
            const QString exe = dir.filePath(QStringLiteral("tst_dialogs"));
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
            QFile marker(dir.filePath(QStringLiteral("portable.cfg")));
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.close();
            // The class name is repeated here and in the PASS line below as plain text; renaming
            // the class or the slot means changing these strings too.
            glimtest::TestProgram child(exe, {QStringLiteral("-class"), QStringLiteral("TestPortablePages")});
            QVERIFY(child.start());
            QVERIFY(child.waitForExit(60000));
            // On failure the end of the child's output becomes the message, so the check that
            // failed over there can be read in this process's log.
            QVERIFY2(child.exitCode() == 0, child.output().right(4000).constData());
            // An exit code of 0 would not by itself show that the slot ran; its PASS line does.
            QVERIFY(child.output().contains("PASS   : TestPortablePages::portable()"));
            QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
            return;
        }
        QVERIFY(SettingsHelper::init(false, 0));
        // Checked before the first setting is written: the data folder has to lie below the copy's
        // own temporary folder.
        QVERIFY(getDataDirPath().startsWith(QCoreApplication::applicationDirPath()));

        // A recorded task does not count: the shortcut decides.
        settings()->setIni("Others/autostart_use_task", true);
        // The setting and the record both speak for a task while the shortcut is off. A page that
        // went by either of them would show the box checked.
        saveAutostartTaskRecord(startupTaskName(), QStringLiteral("/x/Glim"), 0);
        settings()->setAutorun(false);
        {
            // A new page for each state, since init() is what loads it. The autostart state may
            // arrive later, so the box is read only once it is known.
            SettingsWndGeneral general;
            general.init(1.0);
            QTRY_VERIFY(general.isAutostartKnown());
            QVERIFY(!general.isAutostartChecked());
        }
        settings()->setAutorun(true);
        QVERIFY(QFileInfo::exists(startupShortcutPath()));
        // The session's autostart starts this copy: dex, as a session without a runner of its own runs it, with no
        // system-wide entries.
        if (!QStandardPaths::findExecutable(QStringLiteral("dex")).isEmpty()) {
            // An empty folder as XDG_CONFIG_DIRS leaves dex just the user's own entries. Its -d is
            // a dry run: the command is printed, not executed, so no further copy is started.
            QTemporaryDir noSystemEntries;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_DIRS"), noSystemEntries.path());
            const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("dex")),
                                                   {QStringLiteral("-a"), QStringLiteral("-d")}, env, 30000);
            // The line break is part of the text looked for, so an extra argument after
            // --startup-shortcut would fail the check.
            QVERIFY2(run.out.contains("Executing command: " + QCoreApplication::applicationFilePath().toUtf8() +
                                      " --startup-shortcut\n"),
                     run.out.constData());
        }
        {
            SettingsWndGeneral general;
            general.init(1.0);
            QTRY_VERIFY(general.isAutostartKnown());
            QVERIFY(general.isAutostartChecked());
        }

        SettingsWndSystemIntegration system;
        system.init(1.0);
        // The page is never shown, so isVisible() would be false for every frame; isHidden() tells
        // the ones hidden explicitly from the rest.
        QVERIFY(system.findChild<QWidget*>("frame_autostart")->isHidden());
        QVERIFY(system.findChild<QWidget*>("frame_glimviewer")->isHidden());
        QVERIFY(!system.findChild<QWidget*>("frame_remarks")->isHidden());
        QTRY_VERIFY(system.isAutostartSettled());
        QVERIFY(system.isAutostartOn());
        system.setAutostartChecked(false);
        // The switch may take effect after the call returns; the shortcut file is looked at only
        // when the page has settled.
        QTRY_VERIFY(system.isAutostartSettled());
        QVERIFY(!QFileInfo::exists(startupShortcutPath()));
        system.setAutostartChecked(true);
        QTRY_VERIFY(system.isAutostartSettled());
        QVERIFY(QFileInfo::exists(startupShortcutPath()));
        // Holds after switching off and on again, with "Others/autostart_use_task" still true from
        // above.
        QVERIFY(glim::platform::TaskStore::taskNames().isEmpty());
        // The shell switches do nothing here, and save writes nothing.
        QTemporaryDir viewerDir;
        QFile viewer(viewerDir.filePath(QStringLiteral("GlimViewer")));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.close();
        glim_settings::shell_registration::setProgramFolder(viewerDir.path());
        // Looked at straight after the click, before any save(): neither the setting nor the
        // verb's key may have appeared.
        system.findChild<QCheckBox*>("checkBox_context_menu")->click();
        QVERIFY(!settings()->getIni("Others/context_menu_separated").toBool());
        QVERIFY(!glim::platform::RegistryKey::exists(
            glim::platform::RegistryRoot::HKCU, QString::fromLatin1(glim_settings::shell_registration::kFileVerbKey)));
        // With the setting on, save() has something to register, so the missing key below is not
        // just the result of a switched-off option.
        settings()->setIni("Others/open_with_viewer", true);
        system.save();
        QVERIFY(settings()->getIni("Others/autostart_use_task").toBool()); // box unchecked, key kept
        QVERIFY(!glim::platform::RegistryKey::exists(glim::platform::RegistryRoot::HKCU,
                                                     glim_settings::shell_registration::openWithKeyPath()));
        glim_settings::shell_registration::setProgramFolder(QString());

        // Every key of the General page, loaded and saved.
        settings()->setIni("Others/theme_name", 1);
        // Each starting value is the opposite of the one expected after saving, so a save that
        // wrote nothing would fail all three comparisons.
        settings()->setIni("Others/run_as_admin", true);
        settings()->setIni("auto_update", false);
        {
            SettingsWndGeneral general;
            general.init(1.0);
            // click() toggles what init() loaded, so loading is tested as well: a box wrongly
            // loaded as unchecked would be saved as true, not false.
            general.findChild<QCheckBox*>("checkBox_run_admin")->click();
            general.findChild<QCheckBox*>("checkBox_auto_update")->click();
            QTest::mouseClick(general.themeTileMap().value(0), Qt::LeftButton);
            general.save();
        }
        QCOMPARE(settings()->getIni("Others/theme_name").toInt(), 0);
        QCOMPARE(settings()->getIni("Others/run_as_admin").toBool(), false);
        QCOMPARE(settings()->getIni("auto_update").toBool(), true);

        // Every key of the Advanced page: each switch flipped, each policy moved one item on.
        const char* const boxes[][2] = {{"open_with_default", "checkBox_dclicked_by_default"},
                                        {"Others/load_cloud_files", "checkBox_load_cloud_files"},
                                        {"tracking_file", "checkBox_tracking"},
                                        {"Others/preview_auto_reload", "checkBox_preview_auto_reload"},
                                        {"Others/enable_delete", "checkBox_enable_del"},
                                        {"Others/accept_injected_trigger", "checkBox_injected_keys"},
                                        {"Others/hide_tray_icon", "checkBox_hide_tray_icon"}};
        const char* const combos[][2] = {{"Others/keep_wnd_sz_pos_mode", "comboBox_keep_wnd_sz_pos"},
                                         {"Others/preview_focus_mode", "comboBox_auto_focus"},
                                         {"Others/titlebar_sep_action", "comboBox_titlebar_btn"}};
        // Taken before the page exists, as the stored values that loading and saving are measured
        // against.
        QHash<QString, QVariant> before;
        for (const auto& b : boxes)
            before.insert(b[0], settings()->getIni(b[0]));
        for (const auto& c : combos)
            before.insert(c[0], settings()->getIni(c[0]));
        SettingsWndAdvanced advanced;
        advanced.init(1.0);
        QHash<QString, int> expected;
        for (const auto& b : boxes)
            advanced.findChild<QCheckBox*>(b[1])->click();
        for (const auto& c : combos) {
            auto* combo = advanced.findChild<QComboBox*>(c[1]);
            // The setting holds the item's data, not its position, so data is compared, and before
            // the selection moves.
            QCOMPARE(combo->currentData().toInt(), before.value(c[0]).toInt());
            // Wraps at the end: with three items, index 2 goes to (2 + 1) % 3 = 0.
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            expected.insert(c[0], combo->currentData().toInt());
        }
        advanced.save();
        // Read only after the single save() of all changes, so a key overwritten by another
        // control's value would show. A stored true loads as checked, is clicked off and must read
        // back false.
        for (const auto& b : boxes)
            QCOMPARE(settings()->getIni(b[0]).toBool(), !before.value(b[0]).toBool());
        for (const auto& c : combos)
            QCOMPARE(settings()->getIni(c[0]).toInt(), expected.value(c[0]));
    }
};

GLIM_TEST_CLASS(TestPortablePages)
#include "tst_portablepages.moc"
