// The Advanced page: load and save of its ten options, the window-policy transitions that drop the stored geometry,
// stored values no item carries, the help button of the tray switch, the two-step reset, and the backup: export and
// import through the real store, a file that is not a backup, and a crafted backup whose unknown, plug-in, mistyped
// and too deeply nested entries must not reach the store.
#include "support/heldautorun.h"
#include "support/testsupport.h"

#include "platform/taskstore.h"
#include "services/autorunqueue.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingsbackup.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/shellregistration.h"
#include "uikit/widgets/lastdirdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// The store is shared by all tests of the run, so a value one test sets is still there for the
// next. A test writes the keys it depends on before it makes a page.
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

// The page is built after the caller has filled the store, since its controls are compared with
// what the store held at that moment. The caller owns the page, and its destruction at the end of
// the test takes the controls with it.
std::unique_ptr<SettingsWndAdvanced> makePage()
{
    auto page = std::make_unique<SettingsWndAdvanced>();
    page->init(1.0);
    return page;
}

// Finds a control by object name. The result is null when no descendant has both this name and the
// type T, so T must be the control's own class or a base of it.
template <class T> T* child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QLatin1String(name));
}

// Answers the file dialogs with a fixed path (empty: cancelled) and counts them.
struct Chooser {
    QString path;
    int asked = 0;
    // The chooser is a static of the page class, so one Chooser at a time can be in force. The
    // lambda keeps a pointer to this object, which is why the destructor has to take it out again.
    Chooser()
    {
        SettingsWndAdvanced::setFileChooser([this](QWidget*, bool, const QString&, const QString& filter) {
            ++asked;
            // The path is given out only for this exact filter text. With another filter the
            // dialog counts as cancelled, so a test that waits for an exported file fails if the
            // filter changes.
            return filter == QLatin1String("Glim Settings (*.ini)") ? path : QString();
        });
    }
    // An empty function brings back the page's own dialog, which exportAddsTheFilterSuffix()
    // relies on. Being in the destructor, it also runs when a failed check returns from the test
    // early.
    ~Chooser() { SettingsWndAdvanced::setFileChooser({}); }
};

// A backup with our header and information records and the given pairs, as the store writes one.
void writeBackup(const QString& path, const QList<QPair<QString, QVariant>>& pairs, const QByteArray& tail = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QDataStream out(&f);
    // The version has to be set before the first write, because it decides how QString and
    // QVariant are laid out in the file.
    out.setVersion(kSettingsBackupStreamVersion);
    writeSettingsBackupHeader(out, settingsBackupHeader());
    // Five records, tags 0 to 4, each followed by a text. The tag is a quint8 so that it takes one
    // byte in the stream; an int would take four and shift all that follows.
    for (quint8 tag = 0; tag < 5; ++tag)
        out << tag << QStringLiteral("info");
    // Key and value follow each other with no count before them, in the order of the list.
    // importKeyFilter() relies on that order when it compares the refused keys.
    for (const auto& [k, v] : pairs)
        out << k << v;
    f.write(tail);
}
// What the page told the user before a restart.
QStringList g_notices;
} // namespace

// Each test fills the shared store, builds a page, drives its controls by object name and then
// looks at the store, at the signals for restart and info text, and at the notices gathered in
// g_notices. Edits made in the controls reach the store through save(), while reset and import act
// at once and ask for a restart. File dialogs are answered by a Chooser, except in
// exportAddsTheFilterSuffix(), which runs the real one.
class TestAdvancedPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The store has to exist before the first settings() call, so this is done once, ahead of
        // the tests.
        QVERIFY(SettingsHelper::init(false, 0));
        // The notice is static and stays in place for the whole run. It collects the text in place
        // of telling the user, so reset and import can run through without anyone to answer.
        SettingsWndAdvanced::setRestartNotice([](QWidget*, const QString& text) { g_notices << text; });
    }
    // Runs before each test and each data row, so the checks on g_notices.size() count from zero.
    void init() { g_notices.clear(); }

    void options_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("shown"); // check state, or the combo box's current text
        QTest::addColumn<QVariant>("saved"); // after choosing the other check state / the item below
        // Makes two rows for a check box, one for each stored state. The last column is the
        // opposite of the stored state, because options() clicks the box once before it saves.
        const auto box = [](const char* key, const char* control) {
            QTest::newRow(QByteArray(key).append(" off").constData())
                << key << control << QVariant(false) << QVariant(false) << QVariant(true);
            QTest::newRow(QByteArray(key).append(" on").constData())
                << key << control << QVariant(true) << QVariant(true) << QVariant(false);
        };
        box("open_with_default", "checkBox_dclicked_by_default");
        box("Others/load_cloud_files", "checkBox_load_cloud_files");
        box("tracking_file", "checkBox_tracking");
        box("Others/preview_auto_reload", "checkBox_preview_auto_reload");
        box("Others/enable_delete", "checkBox_enable_del");
        box("Others/accept_injected_trigger", "checkBox_injected_keys");
        box("Others/hide_tray_icon", "checkBox_hide_tray_icon");
        QTest::newRow("keep 0") << "Others/keep_wnd_sz_pos_mode"
                                << "comboBox_keep_wnd_sz_pos" << QVariant(0) << QVariant("Auto") << QVariant(1);
        // The last of the three items: moving one further wraps to index (2 + 1) % 3 = 0, "Auto",
        // which saves 0.
        QTest::newRow("keep 2") << "Others/keep_wnd_sz_pos_mode"
                                << "comboBox_keep_wnd_sz_pos" << QVariant(2) << QVariant("Center window on open")
                                << QVariant(0);
        // No item carries 7, so the box shows its first item, "Auto". options() saves that as 0
        // first, then moves to the next item and expects 1.
        QTest::newRow("keep 7") << "Others/keep_wnd_sz_pos_mode"
                                << "comboBox_keep_wnd_sz_pos" << QVariant(7) << QVariant("Auto") << QVariant(1);
        QTest::newRow("focus 1") << "Others/preview_focus_mode"
                                 << "comboBox_auto_focus" << QVariant(1) << QVariant("Every time a file is previewed")
                                 << QVariant(2);
        QTest::newRow("focus 7") << "Others/preview_focus_mode"
                                 << "comboBox_auto_focus" << QVariant(7) << QVariant("Never take focus") << QVariant(1);
        // The items of this box do not stand in the order of their values: "Separate window" (1)
        // comes first, then "Pin" (0), then "Standalone" (2). One step on from 0 therefore saves
        // 2, and one step on from 2 wraps to 1.
        QTest::newRow("titlebar 0") << "Others/titlebar_sep_action"
                                    << "comboBox_titlebar_btn" << QVariant(0) << QVariant("Pin (always on top)")
                                    << QVariant(2);
        QTest::newRow("titlebar 2") << "Others/titlebar_sep_action"
                                    << "comboBox_titlebar_btn" << QVariant(2) << QVariant("Standalone (own process)")
                                    << QVariant(1);
        // With 7 the first item shows, which has the value 1 here and not 0. A fallback written as
        // the number 0 would pick "Pin" and fail this row.
        QTest::newRow("titlebar 7") << "Others/titlebar_sep_action"
                                    << "comboBox_titlebar_btn" << QVariant(7) << QVariant("Separate window")
                                    << QVariant(0);
    }
    void options()
    {
        QFETCH(QString, key);
        QFETCH(QString, control);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, shown);
        QFETCH(QVariant, saved);
        // Must come before makePage(), or the page would show the value left by the row before.
        settings()->setIni(key, stored);
        auto page = makePage();
        QWidget* w = page->findChild<QWidget*>(control);
        QVERIFY(w);
        QVERIFY(!w->toolTip().isEmpty());
        // Read back through the store rather than taken from the row, so that the later comparison
        // is between two values that came the same way.
        QVariant before = settings()->getIni(key);
        if (auto* b = qobject_cast<QCheckBox*>(w)) {
            QCOMPARE(b->isChecked(), shown.toBool());
            b->click();
        } else {
            auto* c = qobject_cast<QComboBox*>(w);
            // The step to the next item below counts modulo 3, so a fourth item would make the
            // expected values of the rows wrong.
            QCOMPARE(c->count(), 3);
            QCOMPARE(c->currentText(), shown.toString());
            // A stored value no item carries saves the first item's value unchanged.
            if (stored.toInt() == 7) {
                page->save();
                QCOMPARE(settings()->getIni(key).toInt(), c->itemData(0).toInt());
                // The save has just replaced 7 by the first item's value. Without reading it
                // again, the check that nothing is written before the save would compare with 7
                // and fail.
                before = settings()->getIni(key);
            }
            c->setCurrentIndex((c->currentIndex() + 1) % 3);
        }
        // Nothing is written before the dialog saves.
        QCOMPARE(settings()->getIni(key), before);
        page->save();
        // Both sides are compared as int, so one line serves both kinds of control: true becomes 1
        // and false 0.
        QCOMPARE(settings()->getIni(key).toInt(), saved.toInt());
    }

    // The stored geometry is dropped when the mode changes to 1 or 2. It stays when the mode goes
    // back to 0 or when the page is saved with the mode unchanged, which must not cost the user
    // the remembered window position.
    void windowPolicy_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("auto to keep") << 0 << 1 << true;
        QTest::newRow("keep to center") << 1 << 2 << true;
        QTest::newRow("auto to center") << 0 << 2 << true;
        QTest::newRow("keep to auto") << 1 << 0 << false;
        QTest::newRow("center to auto") << 2 << 0 << false;
        QTest::newRow("keep unchanged") << 1 << 1 << false;
        QTest::newRow("auto unchanged") << 0 << 0 << false;
    }
    void windowPolicy()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, cleared);
        // Any rectangle that differs from QRect() will do, since QRect() is what a dropped
        // geometry reads as.
        const QRect geometry(10, 20, 300, 200);
        settings()->setIni("Others/keep_wnd_sz_pos_mode", from);
        settings()->setIni("Others/keep_wnd_sz_pos_data", geometry);
        auto page = makePage();
        auto* box = child<QComboBox>(page.get(), "comboBox_keep_wnd_sz_pos");
        // Selects by the stored value and not by position, so the rows hold whatever the order of
        // the items is. In the rows where from equals to, this changes nothing and the save runs
        // without an edit.
        box->setCurrentIndex(box->findData(to));
        page->save();
        QCOMPARE(settings()->getIni("Others/keep_wnd_sz_pos_mode").toInt(), to);
        // A missing key converts to QRect() just as a stored null rectangle does, so either way of
        // dropping the geometry passes.
        QCOMPARE(settings()->getIni("Others/keep_wnd_sz_pos_data").toRect(), cleared ? QRect() : geometry);
    }

    void trayHelpButton()
    {
        settings()->setIni("Others/hide_tray_icon", false);
        auto page = makePage();
        auto* help = child<QPushButton>(page.get(), "pushButton_about_hide_tray_icon");
        auto* box = child<QCheckBox>(page.get(), "checkBox_hide_tray_icon");
        // isHidden() looks at the button's own flag. The page is not shown in this test, so
        // isVisible() would be false in both states and prove nothing.
        QVERIFY(help->isHidden());
        box->click();
        QVERIFY(!help->isHidden());
        // The help button follows the click at once, while the option itself waits for the save.
        QCOMPARE(settings()->getIni("Others/hide_tray_icon").toBool(), false);
        box->click();
        QVERIFY(help->isHidden());
        QVERIFY(help->toolTip().endsWith(QLatin1String("/glim/fwd/hide_tryicon.html")));
        QVERIFY(child<QPushButton>(page.get(), "pushButton_about_user_ini")
                    ->toolTip()
                    .endsWith(QLatin1String("/glim/fwd/user_ini.html")));
        // The help addresses depend on the language stored when a page is made, so a second page
        // is needed to see the other folder.
        settings()->setIni("current_lan", "zh_CN");
        auto cn = makePage();
        QVERIFY(child<QPushButton>(cn.get(), "pushButton_about_user_ini")
                    ->toolTip()
                    .endsWith(QLatin1String("/glim/fwd_cn/user_ini.html")));
        // Puts the language back for the later tests, which compare English texts. The page made
        // before keeps the addresses it was built with, as the next line checks.
        settings()->setIni("current_lan", "en");
        QVERIFY(child<QPushButton>(cn.get(), "pushButton_about_hide_tray_icon")->toolTip().contains("fwd_cn"));
    }

    void resetRow()
    {
        // A value in the user store, and below it one key that the reset keeps (1234) and one that
        // it removes. The three are looked at again at the end of the test.
        settings()->userStore()->setValue("loading_delay_ms", 345);
        settings()->setIni("Others/first_meet", 1234);
        settings()->setIni("tracking_file", false);
        auto page = makePage();
        // Lists which of the four widgets of the reset row are not hidden, in a fixed order, so
        // one comparison checks both those that show and those that must not.
        const auto shown = [&] {
            QStringList out;
            for (const char* n :
                 {"pushButton_reset", "label_reset", "pushButton_reset_confirm", "pushButton_reset_cancel"})
                if (!page->findChild<QWidget*>(n)->isHidden())
                    out << n;
            return out;
        };
        QCOMPARE(shown(), QStringList{"pushButton_reset"});
        child<QPushButton>(page.get(), "pushButton_reset")->click();
        QCOMPARE(shown(), (QStringList{"label_reset", "pushButton_reset_confirm", "pushButton_reset_cancel"}));
        child<QPushButton>(page.get(), "pushButton_reset_cancel")->click();
        QCOMPARE(shown(), QStringList{"pushButton_reset"});
        // Export withdraws a pending confirmation, also when its dialog is cancelled.
        Chooser cancel;
        child<QPushButton>(page.get(), "pushButton_reset")->click();
        child<QPushButton>(page.get(), "pushButton_settings_export")->click();
        // One dialog was asked for. With an empty path it counts as cancelled, and the
        // confirmation is still gone.
        QCOMPARE(cancel.asked, 1);
        QCOMPARE(shown(), QStringList{"pushButton_reset"});
        child<QPushButton>(page.get(), "pushButton_reset")->click();
        child<QPushButton>(page.get(), "pushButton_settings_import")->click();
        QCOMPARE(shown(), QStringList{"pushButton_reset"});

        // The spies start after the cancelled steps, so they count only what the confirmed reset
        // sends.
        QSignalSpy restart(page.get(), &SettingsWndAdvanced::sigRestartImmediately);
        QSignalSpy info(page.get(), &SettingsWndAdvanced::sigShowInfoText);
        // The page now holds an edit the store does not know. The reset must not save it on the
        // way, which the check for "Others/enable_delete" at the end proves.
        child<QCheckBox>(page.get(), "checkBox_enable_del")->click(); // an unsaved edit
        // Start with the session on, through the Run entry and a logon task of the record.
        settings()->setAutorun(true);
        QVERIFY(taskSchedulerRegister(glim_settings::shell_registration::glimProgramPath(), 0));
        saveAutostartTaskRecord(startupTaskName(), glim_settings::shell_registration::glimProgramPath(), 0);
        // Set up after autorun was switched on and before the reset is confirmed, so the one piece
        // of file work counted below is the reset's own.
        HeldAutorun watch(HeldAutorun::Watch);
        child<QPushButton>(page.get(), "pushButton_reset")->click();
        child<QPushButton>(page.get(), "pushButton_reset_confirm")->click();
        // The restart is already asked for when click() returns, before the worker is known to be
        // done.
        QCOMPARE(restart.size(), 1);
        QCOMPARE(info.size(), 0);
        QCOMPARE(g_notices.size(), 1);
        QVERIFY(g_notices.at(0).contains(QLatin1String("reset")));
        QVERIFY(g_notices.at(0).contains(QLatin1String("restarts")));
        // The Run entry goes on the worker, which quitting waits for.
        QTRY_VERIFY(AutorunQueue::shared().isIdle());
        QCOMPARE(watch.fileWork(), 1);
        QVERIFY(!watch.anyOnInterfaceThread());
        QVERIFY(!settings()->isAutorunEnabled());
        glim::platform::RegisteredTask task;
        // The lookup has to fail now: the reset has removed the logon task registered above along
        // with the Run entry.
        QVERIFY(glim::platform::TaskStore::getTask(startupTaskName(), &task) != 0);
        QCOMPARE(shown(), QStringList{"pushButton_reset"});
        // The checks go to the QSettings object itself, where contains() tells whether a key is
        // stored at all.
        QSettings* main = settings()->mainStore();
        QCOMPARE(main->value("Others/first_meet").toInt(), 1234);
        QVERIFY(main->contains("Others/version"));
        QVERIFY(!main->contains("tracking_file"));
        QVERIFY(!main->contains("Others/enable_delete"));
        QCOMPARE(settings()->userStore()->value("loading_delay_ms").toInt(), 345);
    }

    // The two-step reset works from the keyboard: the confirmation takes the focus the reset button gives up.
    void resetByKeyboard()
    {
        auto page = makePage();
        page->show();
        // Keyboard focus exists only in an active window, so focusWidget() would not name the
        // button before the window is active.
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QSignalSpy restart(page.get(), &SettingsWndAdvanced::sigRestartImmediately);
        auto* reset = child<QPushButton>(page.get(), "pushButton_reset");
        reset->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), reset);
        QTest::keyClick(reset, Qt::Key_Space);
        auto* confirm = child<QPushButton>(page.get(), "pushButton_reset_confirm");
        // The focus moves to the confirmation, not to the cancel button. The next press of Space
        // goes where the focus is, so this decides what the keyboard user triggers.
        QTRY_COMPARE(QApplication::focusWidget(), confirm);
        // The first press only opens the confirmation; the restart comes with the second.
        QCOMPARE(restart.size(), 0);
        QTest::keyClick(confirm, Qt::Key_Space);
        QCOMPARE(restart.size(), 1);
    }

    void exportAndImport()
    {
        QTemporaryDir dir;
        settings()->setIni("Others/preview_focus_mode", 2);
        auto page = makePage();
        QSignalSpy restart(page.get(), &SettingsWndAdvanced::sigRestartImmediately);
        QSignalSpy info(page.get(), &SettingsWndAdvanced::sigShowInfoText);
        // One path serves both directions: the chooser ignores whether a file is to be saved or
        // opened, so the import reads what the export wrote.
        Chooser choose;
        choose.path = dir.filePath("backup.ini");
        child<QPushButton>(page.get(), "pushButton_settings_export")->click();
        QVERIFY(QFile::exists(choose.path));
        // The export says where the backup went.
        QCOMPARE(info.size(), 1);
        // takeFirst() empties the spy, so the counts further down start from zero again.
        QCOMPARE(info.takeFirst().at(0).toString(), QStringLiteral("Settings exported to ") + choose.path);
        QCOMPARE(restart.size(), 0);
        // The backup holds 2. Setting 0 now makes sure that the 2 found after the import came from
        // the file.
        settings()->setIni("Others/preview_focus_mode", 0);
        child<QPushButton>(page.get(), "pushButton_settings_import")->click();
        // A successful import speaks through the notice before the restart and not through the
        // info text.
        QCOMPARE(info.size(), 0);
        QCOMPARE(restart.size(), 1);
        QCOMPARE(settings()->getIni("Others/preview_focus_mode").toInt(), 2);
        QCOMPARE(g_notices, QStringList{QStringLiteral("Settings were imported from %1. Glim restarts now to apply "
                                                       "them.")
                                            .arg(choose.path)});

        // A folder can't be written as a file: its error, for 8000 ms.
        choose.path = dir.path();
        child<QPushButton>(page.get(), "pushButton_settings_export")->click();
        QCOMPARE(info.size(), 1);
        QVERIFY(!info.at(0).at(0).toString().isEmpty());
        QCOMPARE(info.at(0).at(1).value<time_t>(), time_t(8000));

        // Not a backup: "Invalid data format", nothing changes, no restart.
        choose.path = dir.filePath("notes.ini");
        QFile notes(choose.path);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // A readable INI text with a key the store knows. If the import fell back to reading it as
        // plain INI, the value would turn from 2 into 1.
        notes.write("[General]\nOthers/preview_focus_mode=1\n");
        notes.close();
        child<QPushButton>(page.get(), "pushButton_settings_import")->click();
        // The second message; the first is the failed export to the folder.
        QCOMPARE(info.size(), 2);
        QCOMPARE(info.at(1).at(0).toString(), QStringLiteral("Invalid data format"));
        QCOMPARE(info.at(1).at(1).value<time_t>(), time_t(8000));
        QCOMPARE(restart.size(), 1);
        QCOMPARE(settings()->getIni("Others/preview_focus_mode").toInt(), 2);
    }

    // The real save dialog: a name typed without a suffix is saved with the filter's, so that the Import dialog,
    // which lists "*.ini", shows the backup; a name with a suffix of its own keeps it.
    void exportAddsTheFilterSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "mybackup"
                                   << "mybackup.ini";
        QTest::newRow("the filter's") << "mine.ini"
                                      << "mine.ini";
        QTest::newRow("another") << "mine.bak"
                                 << "mine.bak";
    }
    void exportAddsTheFilterSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // A native dialog is no QFileDialog widget that the timer below could fill in, so Qt's own
        // has to be used.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QTemporaryDir dir;
        // The last directory is remembered from a file path, so any file name inside the temporary
        // folder will do. The dialog opens there, and the bare name typed later lands in it.
        rememberLastDir(dir.filePath(QStringLiteral("anything")));
        auto page = makePage();
        QSignalSpy info(page.get(), &SettingsWndAdvanced::sigShowInfoText);
        // The dialog runs its own loop: answered from it, once it is there.
        QTimer answer;
        // An interval of 0 fires on each pass of the event loop, so the dialog's own loop keeps
        // trying until the dialog shows.
        answer.setInterval(0);
        connect(&answer, &QTimer::timeout, page.get(), [&] {
            auto* dialog = page->findChild<QFileDialog*>(QStringLiteral("glim_file_dialog"));
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the dialog is accepted, so that a further pass of the loop can't
            // answer it twice.
            answer.stop();
            dialog->selectFile(typed);
            // QFileDialog declares accept() as protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        answer.start();
        // click() returns only after the dialog has closed, so the file can be checked right away.
        child<QPushButton>(page.get(), "pushButton_settings_export")->click();
        // The full list of files is compared, so a second file under the name without a suffix
        // would fail as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("Settings exported to ") + dir.filePath(written));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    }

    // A crafted backup can set known preferences only, each as its stored type.
    void importKeyFilter()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("crafted.ini");
        settings()->setIni("Others/titlebar_sep_action", 1);
        settings()->setIni("Text/point_size", 12);
        // Two keys are taken, "Others/titlebar_sep_action" with 2 and "tracking_file" with a text
        // that stands for a bool. The other five must leave the store as it was, two of them
        // reported and three passed over in silence.
        writeBackup(path, {{"Plugins/installed", QStringList{"/tmp/evil.so"}},
                           {"Plugins/transaction", QVariantMap{{"stage", "commit"}}},
                           {"Unknown/key", 5},
                           {"Others/titlebar_sep_action", 2},
                           {"Text/point_size", QStringLiteral("huge")},
                           {"tracking_file", QStringLiteral("false")},
                           {"Others/version", QStringLiteral("0.0.1")}});
        // The opposite of what the file carries, so a false found afterwards must have come from
        // the import.
        settings()->setIni("tracking_file", true);
        auto page = makePage();
        Chooser choose;
        choose.path = path;
        QSignalSpy restart(page.get(), &SettingsWndAdvanced::sigRestartImmediately);
        child<QPushButton>(page.get(), "pushButton_settings_import")->click();
        QCOMPARE(restart.size(), 1);
        // The refused entries are named before the restart; plug-in state and the excluded version key are never
        // taken from a backup, no preference to report.
        QCOMPARE(g_notices.size(), 1);
        QVERIFY2(g_notices.at(0).contains(QLatin1String("Not taken from the file: Unknown/key, Text/point_size.")),
                 qPrintable(g_notices.at(0)));
        QStringList refused;
        // A second import, straight into the store, to get the refused keys as a list. Refused
        // entries do not make an import fail: the error text stays empty.
        QCOMPARE(settings()->importIni(path, &refused), QString());
        QCOMPARE(refused, (QStringList{"Unknown/key", "Text/point_size"}));
        QSettings* main = settings()->mainStore();
        QVERIFY(!main->contains("Plugins/installed"));
        QVERIFY(!main->contains("Plugins/transaction"));
        QVERIFY(!main->contains("Unknown/key"));
        QCOMPARE(main->value("Others/titlebar_sep_action").toInt(), 2);
        QCOMPARE(main->value("Text/point_size").toInt(), 12); // "huge" is no int
        // The file carries the text "false", but the store must hold a real bool, converted to the
        // key's own type.
        QCOMPARE(main->value("tracking_file").metaType().id(), QMetaType::Bool);
        QCOMPARE(main->value("tracking_file").toBool(), false);
        QVERIFY(main->value("Others/version").toString() != QLatin1String("0.0.1"));
    }

    // A value nested deeper than the store decodes is refused before decoding, and nothing is written.
    void importNestingBound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("deep.ini");
        QVariant deep = QVariantList{1};
        // Forty more lists around the first make a value 41 lists deep.
        for (int i = 0; i < 40; ++i)
            deep = QVariantList{deep};
        settings()->setIni("Others/titlebar_sep_action", 1);
        // The first entry is valid and stands before the deep one. It must still not be applied,
        // so the stored 1 below shows that the file is taken as a whole or not at all.
        writeBackup(path, {{"Others/titlebar_sep_action", 0}, {"Others/disabled_types", deep}});
        QVERIFY(!settings()->importIni(path).isEmpty());
        QCOMPARE(settings()->getIni("Others/titlebar_sep_action").toInt(), 1);
        // A shallow list under a key whose default is empty is taken as it is.
        writeBackup(path, {{"Others/disabled_types", QStringList{"md", ".TXT"}}});
        QCOMPARE(settings()->importIni(path), QString());
        QCOMPARE(settings()->getIni("Others/disabled_types").toStringList(), (QStringList{"md", ".TXT"}));
    }
};

// The class has Q_OBJECT and is defined in this .cpp, so moc's output has to be included after it;
// the linker would otherwise miss the meta-object.
GLIM_TEST_CLASS(TestAdvancedPage)
#include "tst_advancedpage.moc"
