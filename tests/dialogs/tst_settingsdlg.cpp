// The settings dialog's frame: navigation, page loading, metrics by pixel ratio, the message bar, and how it ends
// (confirm, cancel, a failed check, a busy installation, a failed page write, Escape, a close from outside).
#include "dialogframe.h"
#include "heldremoval.h"
#include "support/animationclock.h"
#include "support/flush.h"
#include "support/httpsserver.h"
#include "support/testsupport.h"

#include "installtestkit.h"
#include "plugins/pluginpackagestore.h"
#include "plugins/ziptestkit.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/pluginpagestatecheck.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/keys/settingswndkey.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "settingsdialog/settingsstyle.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "uikit/themes/apptheme.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

// Makes one page's default check or state write fail, for as long as it lives.
struct FailingPage : PluginPageStateCheck {
    // Matched by address, so only this one page object is affected. Left null it matches no page,
    // because the hooks receive a reference.
    const SettingsPluginPage* page = nullptr;
    // With no issue set, the check passes even for the matching page, so a FailingPage can stand
    // by in a test that wants no failure.
    std::optional<SettingsValidationIssue> issue;
    QString error;
    // Registers itself as the one state check in use. The destructor puts null back rather than
    // whatever was installed before, so two of these must not be nested.
    FailingPage() { install(this); }
    ~FailingPage() override { install(nullptr); }
    // Called with the page under check. Every other page gets nullopt, meaning that this hook
    // finds no problem there.
    std::optional<SettingsValidationIssue> problem(const SettingsPluginPage& p) const override
    {
        return &p == page ? issue : std::nullopt;
    }
    // An empty string means the write succeeded, so setting only `issue` leaves writes untouched,
    // and setting only `error` leaves the check untouched.
    QString writeError(const SettingsPluginPage& p) const override { return &p == page ? error : QString(); }
};
// One open settings dialog inside its frame, set up by framed(). The frame holds the dialog, so
// deleting the frame ends both. Members are looked up by object name, and a lookup that finds
// nothing returns null, which the tests mostly dereference directly.
struct Open {
    SettingsDlg* dlg = nullptr;
    // A QPointer because the dialog can end during a test and take its frame along. It then turns
    // null, which is how the tests detect that the window is gone.
    QPointer<BaseDlg> frame;
    Open()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
    }
    // If the dialog has already closed and the frame is destroyed, data() is null and the delete
    // does nothing.
    ~Open() { delete frame.data(); }
    QPushButton* button(const char* name) const { return dlg->findChild<QPushButton*>(QLatin1String(name)); }
    SettingsDlgNavBtn* nav(const QString& name) const { return dlg->findChild<SettingsDlgNavBtn*>(name); }
    QLabel* msg() const { return dlg->findChild<QLabel*>(QStringLiteral("label_msg")); }
    QStackedWidget* stack() const { return dlg->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")); }
    // Shows the frame, not the dialog, and waits until the window system has exposed it. Tests
    // that depend on window position, visibility or laid-out widths call this first and stop if it
    // returns false.
    bool show() const
    {
        frame->show();
        return QTest::qWaitForWindowExposed(frame);
    }
};

// Object names in column order from top to bottom. The index matters: navigation() pairs it with
// its labels, and slideDirections() derives up and down from it. The header, pushButton_title, is
// left out because it is not a page entry.
const QStringList kNav{"pushButton_general",  "pushButton_keyboard", "pushButton_file_type", "pushButton_plugins",
                       "pushButton_controls", "pushButton_script",   "pushButton_system",    "pushButton_explorers"};
} // namespace

// Each test function builds its own dialog, but the settings store and the temporary folder are
// shared by the whole class. Whatever a test writes there is still present for the next one unless
// it removes it.
class TestSettingsDlg : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs once before all tests. A failed QVERIFY here keeps the remaining tests from running.
    void initTestCase()
    {
        // Must come first: the instance used below, and by every dialog, belongs to this helper.
        QVERIFY(SettingsHelper::init(false, 0));
        // An installation gets as far as its download or unpacking only with a folder to install into.
        QVERIFY(m_dir.isValid());
        // The setting and the folder created in the next step must name the same path.
        // cancelClosesWhileRemovalHeld() and archiveListedOnEveryPageItServes() use it as their
        // install root.
        SettingsHelper::instance()->setIni("Plugins/install_dir", m_dir.filePath("plugins"));
        QVERIFY(QDir().mkpath(m_dir.filePath("plugins")));
    }
    // Runs after every test function and every data row, also when one stopped at a failed check.
    // The limit is static, so the 200 ms that ending() sets for its stuck row would otherwise
    // carry over to later dialogs.
    void cleanup() { SettingsDlg::setCancelWaitLimitMs(30000); }

    void navigation()
    {
        Open o;
        // Same order as kNav: entry i must show labels[i]. For example "pushButton_file_type" at
        // index 2 reads "Types" and "pushButton_script" at index 5 reads "Properties".
        const QStringList labels{"General",  "Keyboard",   "Types",  "Viewers",
                                 "Controls", "Properties", "System", "Advanced"};
        for (int i = 0; i < kNav.size(); ++i) {
            auto* text = o.nav(kNav.at(i))->findChild<QLabel*>(QStringLiteral("label_text"));
            QCOMPARE(text->text(), labels.at(i));
        }
        QCOMPARE(o.nav(QStringLiteral("pushButton_title"))->findChild<QLabel*>(QStringLiteral("label_text"))->text(),
                 QStringLiteral("Settings"));
        QCOMPARE(o.button("pushButton_confirm")->text(), QStringLiteral("Okay"));
        QCOMPARE(o.button("pushButton_close")->text(), QStringLiteral("Cancel"));
        // After set-up: General shown, System built hidden; both take part in the broadcasts.
        QCOMPARE(o.stack()->count(), 2);
        QCOMPARE(o.stack()->currentWidget(), o.dlg->generalPage());
        QCOMPARE(o.stack()->widget(1), o.dlg->systemPage());
        QVERIFY(o.nav(QStringLiteral("pushButton_general"))->isSelected());
        // The General page's autostart switch is carried out by the System page, both ways.
        QTRY_VERIFY(o.dlg->systemPage()->isAutostartSettled() && o.dlg->generalPage()->isAutostartKnown());
        // The starting state depends on the machine, so the test remembers it, flips it once and
        // flips it back. It can be read only after the wait above, when both pages agree that the
        // state is known.
        const bool before = o.dlg->systemPage()->isAutostartChecked();
        auto* autorun = o.dlg->generalPage()->findChild<QCheckBox*>(QStringLiteral("checkBox_autorun"));
        QCOMPARE(autorun->isChecked(), before);
        // The General page changes at once, while the System page does the work and may take a
        // while. Hence the first check is immediate and the second one waits for
        // isAutostartSettled().
        autorun->click();
        QCOMPARE(o.dlg->generalPage()->isAutostartChecked(), !before);
        QTRY_VERIFY(o.dlg->systemPage()->isAutostartSettled());
        QCOMPARE(o.dlg->systemPage()->isAutostartChecked(), !before);
        // The second click puts autostart back to what it was before the test.
        autorun->click();
        QTRY_VERIFY(o.dlg->systemPage()->isAutostartSettled());
        QCOMPARE(o.dlg->systemPage()->isAutostartChecked(), before);
        // A page is built once, however often it is shown.
        o.dlg->loadKeyboardPage(true);
        // Kept so that the second load can be compared by pointer: the same object must come back,
        // and the stack must grow only from two pages to three.
        SettingsWndKey* key = o.dlg->keyboardPage();
        o.dlg->loadKeyboardPage(true);
        QCOMPARE(o.dlg->keyboardPage(), key);
        QCOMPARE(o.stack()->count(), 3);
        QCOMPARE(o.stack()->currentWidget(), key);
        // With false the calls neither build nor add anything. The Types page has not been built
        // yet, and the count still stays at 3.
        o.dlg->loadKeyboardPage(false);
        o.dlg->loadTypesPage(false);
        QCOMPARE(o.stack()->count(), 3);
        // A press on an entry selects it alone and shows its page.
        QTest::mousePress(o.nav(QStringLiteral("pushButton_system")), Qt::LeftButton);
        QCOMPARE(o.stack()->currentWidget(), o.dlg->systemPage());
        // isSelected() adds 0 or 1 per entry, so a sum of 1 proves that exactly one is selected.
        // The check after it tells which one.
        int selected = 0;
        for (const QString& n : kNav)
            selected += o.nav(n)->isSelected();
        QCOMPARE(selected, 1);
        QVERIFY(o.nav(QStringLiteral("pushButton_system"))->isSelected());
    }

    // Moving down the column the old bar leaves downward while the new one comes from above; moving up the reverse.
    void slideDirections_data()
    {
        // `from` and `to` are indexes into kNav. The direction is 1 when `to` is the larger index
        // and -1 when it is the smaller, however many entries lie between them: 1 to 6 gives 1, 7
        // to 0 gives -1.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("direction");
        QTest::newRow("down one") << 0 << 1 << 1;
        QTest::newRow("down several") << 1 << 6 << 1;
        QTest::newRow("up one") << 3 << 2 << -1;
        QTest::newRow("up to the top") << 7 << 0 << -1;
    }
    // Selects the first entry, lets its animation finish, then selects the second and reads the
    // direction while the change is still running.
    void slideDirections()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, direction);
        Open o;
        QVERIFY(o.show());
        SettingsDlgNavBtn* a = o.nav(kNav.at(from));
        SettingsDlgNavBtn* b = o.nav(kNav.at(to));
        QTest::mousePress(a, Qt::LeftButton);
        // The bar must have arrived before the next press, so that the second change starts from a
        // settled state. For index 0 the entry is already selected when the dialog opens.
        QTRY_COMPARE(a->selectionProgress(), 1.0);
        QTest::mousePress(b, Qt::LeftButton);
        // Both entries carry the same sign, although one bar leaves and the other arrives.
        // indicatorTop() turns that sign into opposite edges, depending on whether the entry is
        // selected.
        QCOMPARE(a->slideDirection(), direction);
        QCOMPARE(b->slideDirection(), direction);
        QVERIFY(!a->isSelected());
        QTRY_COMPARE(b->selectionProgress(), 1.0);
        QTRY_COMPARE(a->selectionProgress(), 0.0);
    }

    // Presses on entries and on the header: what they select, report and drag.
    void entryPresses_data()
    {
        // `clicks` counts the sigClicked signals expected. The mouse button is stored as an int
        // and cast back in the test.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("frameMoves");
        QTest::newRow("unselected entry, left") << "pushButton_keyboard" << int(Qt::LeftButton) << 1 << false;
        // Any of the two buttons tried selects an unselected entry; only the drag depends on the
        // left one.
        QTest::newRow("unselected entry, right") << "pushButton_keyboard" << int(Qt::RightButton) << 1 << false;
        // General is selected as soon as the dialog opens, so pressing it again reports no click.
        QTest::newRow("selected entry") << "pushButton_general" << int(Qt::LeftButton) << 0 << false;
        QTest::newRow("header, left drag") << "pushButton_title" << int(Qt::LeftButton) << 0 << true;
        QTest::newRow("header, right") << "pushButton_title" << int(Qt::RightButton) << 0 << false;
    }
    // Plays a press, a move and a release on one entry and compares the signals and the position
    // of the window.
    void entryPresses()
    {
        QFETCH(QString, entry);
        QFETCH(int, button);
        QFETCH(int, clicks);
        QFETCH(bool, frameMoves);
        Open o;
        QVERIFY(o.show());
        SettingsDlgNavBtn* b = o.nav(entry);
        QSignalSpy clicked(b, &SettingsDlgNavBtn::sigClicked);
        QSignalSpy moved(b, &SettingsDlgNavBtn::sigMove);
        // Taken before the press, because the expected position is relative to it. The pointer
        // goes from (20, 20) to (27, 24), so a drag moves the frame by (7, 4).
        const QPoint start = o.frame->pos();
        QTest::mousePress(b, Qt::MouseButton(button), {}, QPoint(20, 20));
        // Built by hand so that the event states which button is held during the move. The button
        // argument itself is NoButton, since a move is not caused by a button. The global position
        // comes from the widget, as a real event would carry it.
        QMouseEvent move(QEvent::MouseMove, QPointF(27, 24), b->mapToGlobal(QPointF(27, 24)), Qt::NoButton,
                         Qt::MouseButton(button), Qt::NoModifier);
        // sendEvent() delivers before it returns, so the spies and the frame position can be read
        // without waiting.
        QCoreApplication::sendEvent(b, &move);
        QTest::mouseRelease(b, Qt::MouseButton(button), {}, QPoint(27, 24));
        QCOMPARE(clicked.size(), clicks);
        // Every entry reports a left drag; only the header's moves the window.
        QCOMPARE(moved.size(), button == Qt::LeftButton ? 1 : 0);
        QCOMPARE(o.frame->pos(), frameMoves ? start + QPoint(7, 4) : start);
        if (clicks)
            QVERIFY(b->isSelected());
        QVERIFY(!o.nav(QStringLiteral("pushButton_title"))->isSelected());
    }

    // Hover text colour: colour 48 at rest, the halfway mix at 0.5, colour 49 fully hovered.
    void hoverColour_data()
    {
        QTest::addColumn<double>("progress");
        QTest::newRow("rest") << 0.0;
        QTest::newRow("half") << 0.5;
        QTest::newRow("full") << 1.0;
    }
    // Checks a linear mix per channel: a channel of 0.2 at rest and 0.6 when hovered must give 0.4
    // at a progress of 0.5. The tolerance allows for the rounding of QColor's integer channels.
    // The result must be opaque.
    void hoverColour()
    {
        QFETCH(double, progress);
        const QColor a = app_theme::getColor(48), b = app_theme::getColor(49);
        const QColor c = SettingsDlgNavBtn::hoverTextColor(progress);
        QVERIFY(qAbs(c.redF() - (a.redF() + (b.redF() - a.redF()) * progress)) < 1e-3);
        QVERIFY(qAbs(c.blueF() - (a.blueF() + (b.blueF() - a.blueF()) * progress)) < 1e-3);
        QCOMPARE(c.alpha(), 255);
        // At rest no rounding is tolerated: the text must have exactly the theme colour, or an
        // entry would change shade without being hovered.
        if (progress == 0.0)
            QCOMPARE(c.rgb(), a.rgb());
    }

    // A title too wide for the column drops the logo and the gap; the right margin stays within 8 to 25 x ratio.
    void headerFit_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("logo");
        QTest::newRow("short") << "Settings" << true;
        QTest::newRow("too long") << "Einstellungen und Optionen" << false;
    }
    // Tests the header entry alone, in a plain widget that is never shown, with everything at
    // ratio 1.
    void headerFit()
    {
        QFETCH(QString, title);
        QFETCH(bool, logo);
        QWidget column;
        // The column is the parent and deletes the header when the test returns.
        auto* header = new SettingsDlgNavBtn(&column);
        header->init(title, -1, true);
        header->applyRatio(1.0);
        header->applyHeaderRatio(1.0);
        QCOMPARE(header->maximumHeight(), 54);
        // isHidden() tells whether the icon itself was hidden. isVisible() would be false in both
        // rows here, because the parent is not on screen.
        QCOMPARE(!header->findChild<QLabel*>(QStringLiteral("label_icon"))->isHidden(), logo);
        // At ratio 1 the bounds of the right margin are plainly 8 and 25 pixels, for the short
        // title as well as the long one.
        const int r = header->findChild<QLabel*>(QStringLiteral("label_r"))->maximumWidth();
        QVERIFY(r >= 8 && r <= 25);
        // The header is never selected by a press.
        QTest::mousePress(header, Qt::LeftButton);
        QVERIFY(!header->isSelected());
    }

    // Dragging the title area moves the frame (by hand when no window manager takes the move); other buttons are
    // swallowed and start nothing.
    void titleDrag_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }
    // The same hand-made drag as in entryPresses(), this time on the title bar: from (30, 10) to
    // (40, 15), so the frame has to follow by (10, 5), or not at all for the right button.
    void titleDrag()
    {
        QFETCH(int, button);
        QFETCH(bool, moves);
        Open o;
        QVERIFY(o.show());
        auto* title = o.dlg->findChild<QWidget*>(QStringLiteral("widget_titlebar"));
        // The window must already be exposed here, so that the position read is the one the drag
        // starts from.
        const QPoint start = o.frame->pos();
        QTest::mousePress(title, Qt::MouseButton(button), {}, QPoint(30, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 15), title->mapToGlobal(QPointF(40, 15)), Qt::NoButton,
                         Qt::MouseButton(button), Qt::NoModifier);
        QCoreApplication::sendEvent(title, &move);
        QTest::mouseRelease(title, Qt::MouseButton(button), {}, QPoint(40, 15));
        QCOMPARE(o.frame->pos(), moves ? start + QPoint(10, 5) : start);
    }

    // Where the indicator bar stands (widget 42 high, bar 16) half-way through a change.
    void indicatorTop_data()
    {
        // The resting place is (42 - 16) / 2 = 13, the top edge is 0 and the bottom edge is 42 -
        // 16 = 26. Half-way between 0 and 13 is 6.5, and half-way between 26 and 13 is 19.5.
        // Direction 0 has no edge to travel from and stays at 13.
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("top");
        QTest::newRow("+1 arriving from the top") << 1 << true << 6.5;
        QTest::newRow("+1 leaving to the bottom") << 1 << false << 19.5;
        QTest::newRow("-1 arriving from the bottom") << -1 << true << 19.5;
        QTest::newRow("-1 leaving to the top") << -1 << false << 6.5;
        QTest::newRow("0 centred") << 0 << true << 13.0;
    }
    // indicatorTop() is static and depends only on its arguments, so no widget or running
    // animation is needed.
    void indicatorTop()
    {
        QFETCH(int, direction);
        QFETCH(bool, selected);
        QFETCH(double, top);
        QCOMPARE(SettingsDlgNavBtn::indicatorTop(42, 16, direction, selected, 0.5), top);
    }

    void metrics_data()
    {
        // Every value is the one for ratio 1 times the ratio, cut down to a whole pixel and not
        // rounded: 850 x 1.25 = 1062.5 gives 1062, 31 x 1.25 = 38.75 gives 38, and 14 x 1.25 =
        // 17.5 gives 17.
        QTest::addColumn<double>("r");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<int>("nav");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("font");
        QTest::addColumn<int>("buttonHeight");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("header");
        QTest::newRow("1") << 1.0 << QSize(850, 620) << 24 << 180 << 31 << 14 << 30 << 42 << 54;
        QTest::newRow("1.25") << 1.25 << QSize(1062, 775) << 30 << 225 << 38 << 17 << 37 << 52 << 67;
        QTest::newRow("1.5") << 1.5 << QSize(1275, 930) << 36 << 270 << 46 << 21 << 45 << 63 << 81;
    }
    // Applies the ratio directly, so the result does not depend on the screen the test runs on.
    void metrics()
    {
        QFETCH(double, r);
        QFETCH(QSize, frame);
        QFETCH(int, shadow);
        QFETCH(int, nav);
        QFETCH(int, title);
        QFETCH(int, font);
        QFETCH(int, buttonHeight);
        QFETCH(int, entry);
        QFETCH(int, header);
        Open o;
        // The spy is created before applyRatio(), so it counts only the broadcast caused by that
        // call; exactly one is expected.
        QSignalSpy pages(o.dlg, &SettingsDlg::sigUpdateDPR4SubWnd);
        o.dlg->applyRatio(r);
        // Equal minimum and maximum sizes mean the user cannot resize the frame.
        QCOMPARE(o.frame->minimumSize(), frame);
        QCOMPARE(o.frame->maximumSize(), frame);
        QCOMPARE(int(o.frame->shadowLen()), shadow);
        QCOMPARE(o.dlg->findChild<QWidget*>(QStringLiteral("wnd_nav_btns"))->maximumWidth(), nav);
        QCOMPARE(o.dlg->findChild<QWidget*>(QStringLiteral("widget_titlebar"))->maximumHeight(), title);
        QCOMPARE(o.msg()->font().pixelSize(), font);
        for (const char* name : {"pushButton_confirm", "pushButton_close"}) {
            QPushButton* b = o.button(name);
            QCOMPARE(b->maximumHeight(), buttonHeight);
            // The text width plus 15 x ratio on both sides, cut down only once at the end. At
            // ratio 1.25 the padding adds 37.5 before the cut, so cutting the parts separately
            // could lose a pixel.
            QCOMPARE(b->maximumWidth(), int(buttonTextWidth(b, r) + 15 * r * 2));
        }
        QCOMPARE(o.nav(QStringLiteral("pushButton_general"))->maximumHeight(), entry);
        QCOMPARE(o.nav(QStringLiteral("pushButton_title"))->maximumHeight(), header);
        QCOMPARE(pages.size(), 1);
        // Both pages that exist after opening must have followed the broadcast, including the
        // System page, which is built but not shown.
        QCOMPARE(o.dlg->generalPage()->ratio(), r);
        QCOMPARE(o.dlg->systemPage()->ratio(), r);
    }

    // The shared page metrics at the same ratios, and the label allowance that is added before truncating.
    void pageStyle_data()
    {
        // Again cut down to whole pixels: 14 x 1.25 = 17.5 gives a margin of 17, 18 x 1.25 = 22.5
        // gives a spacing of 22, and 6 x 1.25 = 7.5 gives an empty label 7 pixels wide.
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QMargins>("frameMargins");
        QTest::addColumn<int>("frameSpacing");
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("emptyLabel");
        QTest::newRow("1") << 1.0 << 16 << QMargins(16, 14, 16, 14) << 18 << 30 << 6;
        QTest::newRow("1.25") << 1.25 << 20 << QMargins(20, 17, 20, 17) << 22 << 37 << 7;
        QTest::newRow("1.5") << 1.5 << 24 << QMargins(24, 21, 24, 21) << 27 << 45 << 9;
    }
    // Builds a small page with one label of each kind, then styles it and a separate frame with
    // the shared helpers.
    void pageStyle()
    {
        QFETCH(double, r);
        QFETCH(int, spacing);
        QFETCH(QMargins, frameMargins);
        QFETCH(int, frameSpacing);
        QFETCH(int, header);
        QFETCH(int, emptyLabel);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        // A label without text has no text width, so its maximum width is the allowance alone.
        auto* empty = new QLabel(&page);
        auto* group = new QLabel(QStringLiteral("Group"), &page);
        // The object name decides the style. This one starts with "label_group" and gets the
        // larger bold font. It has to be set before the style is applied.
        group->setObjectName(QStringLiteral("label_group_x"));
        auto* notGroup = new QLabel(QStringLiteral("Group"), &page);
        // Contains "label_group" but does not start with it, so it must keep the page font. This
        // guards against a match anywhere in the name.
        notGroup->setObjectName(QStringLiteral("my_label_group"));
        layout->addWidget(empty);
        layout->addWidget(group);
        layout->addWidget(notGroup);
        applySettingsPageStyle(&page, r, true, true);
        QCOMPARE(layout->spacing(), spacing);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(page.font().pixelSize(), int(12 * r));
        QCOMPARE(empty->maximumWidth(), emptyLabel);
        QCOMPARE(group->font().pixelSize(), int(15 * r));
        QVERIFY(group->font().bold());
        QCOMPARE(notGroup->font().pixelSize(), int(12 * r));
        // Measured with the font the label has after styling, since a width taken from the page
        // font would be too small for the bold text. The sum is cut only once: 40.6 + 7.5 gives
        // 48, where cutting each part first would give 47.
        QCOMPARE(group->maximumWidth(), int(QFontMetricsF(group->font()).horizontalAdvance(group->text()) + 6 * r));
        QWidget frame;
        auto* frameLayout = new QVBoxLayout(&frame);
        // Not a child of the frame, because the helper receives the header as an argument of its
        // own.
        QWidget head;
        applySettingsFrameMetrics(&frame, &head, r);
        QCOMPARE(frameLayout->contentsMargins(), frameMargins);
        QCOMPARE(frameLayout->spacing(), frameSpacing);
        QCOMPARE(head.maximumHeight(), header);
        applySettingsFrameMetrics(nullptr, nullptr, r); // either may be missing
    }

    void warningColour_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("light") << 0 << QColor(0xFB, 0x8C, 0x00);
        QTest::newRow("dark") << 1 << QColor(0xFF, 0xB7, 0x4D);
        // A theme number that is neither 0 nor 1 falls back to the dark colour.
        QTest::newRow("other") << 7 << QColor(0xFF, 0xB7, 0x4D);
    }
    void warningColour()
    {
        QFETCH(int, theme);
        QFETCH(QColor, colour);
        QCOMPARE(warningTextColor(theme), colour);
        Open o;
        // Checks that the dialog really puts the helper's colour on the message label. The shadow
        // colour below is the same in every row, so it does not follow the theme.
        o.dlg->updateTheme(theme);
        QCOMPARE(o.msg()->palette().color(QPalette::WindowText), colour);
        QCOMPARE(o.frame->shadowColor(), QColor(0xB3, 0xB3, 0xB3));
    }

    void messageBar()
    {
        // The window has to be shown, since eliding depends on the width the label really has.
        Open o;
        QVERIFY(o.show());
        QLabel* msg = o.msg();
        // Too long for the bar: elided at the right end, the whole text in the tool tip.
        const QString longText = QStringLiteral("word ").repeated(200).trimmed();
        // A duration of 0 sets no expiry. The message has to survive the waits below, which check
        // it again.
        o.dlg->showMsg(longText, 0);
        QCOMPARE(msg->toolTip(), longText);
        // U+2026 is the single ellipsis character, not three dots.
        QVERIFY(msg->text().endsWith(QChar(0x2026)));
        QVERIFY(msg->text().size() < longText.size());
        // Widening the bar re-elides from the tool tip.
        const qsizetype before = msg->text().size();
        // Gains room by halving the font size instead of resizing the window, so more characters
        // fit into the same width. The full text is still in the tool tip, and the label must grow
        // its visible part from there.
        o.dlg->setFont([&] {
            QFont f = msg->font();
            f.setPixelSize(f.pixelSize() / 2);
            return f;
        }());
        // The label gets the font directly as well, because a font of its own can override what it
        // would inherit from the dialog.
        msg->setFont(o.dlg->font());
        // Waits, because the new text need not be there as soon as the font is set.
        QTRY_VERIFY(msg->text().size() > before);
        // A message with a duration goes, tool tip and all.
        o.dlg->showMsg(QStringLiteral("short"), 50);
        QCOMPARE(msg->text(), QStringLiteral("short"));
        QTRY_VERIFY(msg->text().isEmpty());
        QVERIFY(msg->toolTip().isEmpty());
    }

    // A refused import's reason stays whatever duration it came with, until the user dismisses it; a message
    // that goes by itself offers no close mark.
    void importMessageStaysUntilDismissed_data()
    {
        // Both the mark and the message text itself must dismiss it. The value is the object name
        // of the label that gets the click.
        QTest::addColumn<QString>("dismissBy");
        QTest::newRow("close mark") << "label_msg_close";
        QTest::newRow("message") << "label_msg";
    }
    void importMessageStaysUntilDismissed()
    {
        QFETCH(QString, dismissBy);
        Open o;
        QVERIFY(o.show());
        auto* close = o.dlg->findChild<QLabel*>(QStringLiteral("label_msg_close"));
        QVERIFY(close);
        // Shown first to prove that an ordinary timed message leaves the close mark empty. The
        // import message then replaces it.
        o.dlg->showMsg(QStringLiteral("goes"), 50);
        QVERIFY(close->text().isEmpty());
        const QString reason = QStringLiteral("Executable target for command 'x' not found in /opt/plugins/x");
        // Passed with the same duration of 50 as the message before, so the close mark that
        // appears is due to the kind of message and not to its duration.
        o.dlg->showImportMessage(reason, 50);
        QCOMPARE(o.msg()->toolTip(), reason);
        QVERIFY(!close->text().isEmpty());
        QTest::mouseClick(o.dlg->findChild<QLabel*>(dismissBy), Qt::LeftButton);
        // Dismissing clears text, tool tip and mark together. A tool tip left behind would matter,
        // as the bar elides again from it.
        QVERIFY(o.msg()->text().isEmpty());
        QVERIFY(o.msg()->toolTip().isEmpty());
        QVERIFY(close->text().isEmpty());
    }

    // Opened while an unfinished package journal blocks package writes: the message bar says so and keeps it.
    void blockedPackageJournalSaidOnOpening()
    {
        // The store the dialogs use too, so an entry written here is what the next dialog finds.
        QSettings* store = SettingsHelper::instance()->mainStore();
        QVERIFY(store);
        // Written before the dialog is built. The state "foreign" stands for a transaction that
        // was not finished.
        store->setValue(PluginPackageStore::kTransactionKey, QVariantMap{{"state", "foreign"}});
        {
            Open o;
            QVERIFY(o.show());
            // All three services are null. The message appears with this call, and the second
            // dialog below repeats it without the journal entry to show that the entry was the
            // cause.
            o.dlg->setExtensionServices(nullptr, nullptr, nullptr);
            QVERIFY2(o.msg()->toolTip().contains(QStringLiteral("can't be added, updated or removed")),
                     qPrintable(o.msg()->toolTip()));
            QVERIFY(!o.dlg->findChild<QLabel*>(QStringLiteral("label_msg_close"))->text().isEmpty());
        }
        // Removed only after the first dialog is gone. It also keeps the entry away from the tests
        // that follow, which share the store.
        store->remove(PluginPackageStore::kTransactionKey);
        Open o;
        QVERIFY(o.show());
        o.dlg->setExtensionServices(nullptr, nullptr, nullptr);
        QVERIFY(o.msg()->toolTip().isEmpty());
    }

    // An empty import message clears only an import message.
    void importFlag_data()
    {
        QTest::addColumn<bool>("firstIsImport");
        QTest::addColumn<QString>("left");
        QTest::newRow("after a normal message") << false << "first";
        QTest::newRow("after an import message") << true << "";
    }
    // Shows a first message of either kind and then an empty import message. Text and tool tip
    // must agree: both keep "first" or both are empty.
    void importFlag()
    {
        QFETCH(bool, firstIsImport);
        QFETCH(QString, left);
        Open o;
        QVERIFY(o.show());
        if (firstIsImport)
            o.dlg->showImportMessage(QStringLiteral("first"), 0);
        else
            o.dlg->showMsg(QStringLiteral("first"), 0);
        o.dlg->showImportMessage(QString(), 0);
        QCOMPARE(o.msg()->text(), left);
        QCOMPARE(o.msg()->toolTip(), left);
    }

    // However it is asked to close, the dialog ends only through its own paths.
    void ending_data()
    {
        // `how` selects the branch in ending(). `accepted` and `cancelled` count the signals, and
        // `message` is the full text expected in the tool tip. A row that stays open with an empty
        // message must leave the bar blank.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<QString>("message");
        QTest::newRow("Okay") << "okay" << true << 1 << 0 << "";
        QTest::newRow("Cancel") << "cancel" << true << 0 << 1 << "";
        QTest::newRow("Escape stays open") << "escape" << false << 0 << 0 << "";
        QTest::newRow("closed from outside = Cancel") << "outside" << true << 0 << 1 << "";
        QTest::newRow("failed check") << "check" << false << 0 << 0 << "Viewers: Two - 'Two' uses a taken name.";
        // Without a display name the part "Two - " disappears, and the page title is followed
        // directly by the message.
        QTest::newRow("failed check, no name")
            << "check-unnamed" << false << 0 << 0 << "Viewers: 'Two' uses a taken name.";
        QTest::newRow("failed page write") << "write" << false << 0 << 0 << "Could not write the plug-in state.";
        QTest::newRow("Okay while installing") << "busy-okay" << false << 0 << 0 << "";
        QTest::newRow("Cancel stops the installation") << "busy-cancel" << true << 0 << 1 << "";
        QTest::newRow("Cancel, installation stuck")
            << "busy-stuck" << false << 0 << 0
            << "The plug-in installation did not stop. Cancel again, or wait for it to finish.";
    }
    // Opens the dialog, ends it in the way of the row, then checks either that the frame is gone
    // or that it is still visible with the right message. The signal counts are compared at the
    // very end for all rows.
    void ending()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(int, accepted);
        QFETCH(int, cancelled);
        QFETCH(QString, message);
        // Declared before the dialog, so it is destroyed after it and a running download still has
        // its server while the dialog shuts down.
        testhttps::HttpsServer server;
        Open o;
        // The spies keep their records after the dialog has been deleted, so they can be read at
        // the end even in the rows that close it.
        QSignalSpy acceptSpy(o.dlg, &SettingsDlg::sigAccepted);
        QSignalSpy cancelSpy(o.dlg, &SettingsDlg::sigCancelled);
        QSignalSpy reloadSpy(o.dlg, &SettingsDlg::sigViewerReloadNeeded);
        QVERIFY(o.show());
        // Only the rows that need the Viewers page load it. The Okay and Cancel rows must not, as
        // they show that opening General and System alone asks for no viewer reload.
        if (how.startsWith(QLatin1String("check")) || how == QLatin1String("write") ||
            how.startsWith(QLatin1String("busy")))
            o.dlg->loadViewersPage(true);
        SettingsWndPlugins* viewers = o.dlg->viewersPage();
        // Installed in every row, but it reports nothing until a branch below sets its issue or
        // error.
        FailingPage failing;
        failing.page = viewers;
        if (how == QLatin1String("okay")) {
            o.button("pushButton_confirm")->click();
        } else if (how == QLatin1String("cancel")) {
            o.button("pushButton_close")->click();
        } else if (how == QLatin1String("escape")) {
            // Any fade Escape started would be over after half a second of animation time.
            glimtest::AnimationClock clock;
            // Escape goes to the dialog and to the frame, since either could handle the key, and
            // neither may close the window.
            QTest::keyClick(o.dlg, Qt::Key_Escape);
            QTest::keyClick(o.frame, Qt::Key_Escape);
            clock.advance(500);
        } else if (how == QLatin1String("outside")) {
            o.frame->close();
        } else if (how.startsWith(QLatin1String("check"))) {
            SettingsValidationIssue issue;
            issue.extensionId = QStringLiteral("two");
            issue.displayName = how == QLatin1String("check") ? QStringLiteral("Two") : QString();
            issue.message = QStringLiteral("'Two' uses a taken name.");
            failing.issue = issue;
            // Moves away from Viewers on purpose: the failed check has to bring that page back to
            // the front and focus the record named by extensionId.
            o.dlg->loadKeyboardPage(true);
            o.button("pushButton_confirm")->click();
            QCOMPARE(o.stack()->currentWidget(), viewers);
            QCOMPARE(viewers->focusedId(), QStringLiteral("two"));
        } else if (how == QLatin1String("write")) {
            // The page reports exactly the text the row expects, so the dialog must show it
            // unchanged.
            failing.error = message;
            o.button("pushButton_confirm")->click();
        } else if (how.startsWith(QLatin1String("busy"))) {
            // A download that never ends: cancel stops it. A request only queued has no task to cancel: stuck.
            testhttps::trustTestCa();
            server.set("/slow.zip", testhttps::Answer{testhttps::Answer::Full, 200, "never sent", 600000, 0, {}});
            viewers->initInstallTasks();
            viewers->installTasks()->startInstall({"Slow", "zip", server.url("/slow.zip"), QString(64, 'a'), 0});
            // Skipped in the stuck row, which leaves the request queued. The page counts as busy
            // in both cases, as the next check shows.
            if (how != QLatin1String("busy-stuck"))
                QVERIFY(viewers->installTasks()->updateTaskView());
            QVERIFY(viewers->isInstallBusy());
            // Switching pages keeps Okay off while the installation runs.
            o.dlg->loadKeyboardPage(true);
            QVERIFY(!o.button("pushButton_confirm")->isEnabled());
            if (how == QLatin1String("busy-okay")) {
                // A click() on a disabled button does nothing, so neither signal may follow and
                // the window stays.
                o.button("pushButton_confirm")->click();
            } else {
                // Has to be set before the click that starts the wait. 200 ms runs out well within
                // the time QTRY_COMPARE allows, while 30000 leaves the stoppable download enough
                // time to end.
                SettingsDlg::setCancelWaitLimitMs(how == QLatin1String("busy-stuck") ? 200 : 30000);
                o.button("pushButton_close")->click();
                QVERIFY(o.dlg->isWaitingForInstall());
                // While it waits, a close from outside is refused and Okay does nothing.
                o.frame->close();
                // Okay is disabled here, and the wait begun by Cancel must go on regardless of
                // both attempts.
                o.button("pushButton_confirm")->click();
                QVERIFY(o.frame);
                QVERIFY(o.frame->isVisible());
                if (how == QLatin1String("busy-stuck")) {
                    QTRY_COMPARE(o.msg()->toolTip(), message);
                    // After the limit the dialog is neither waiting nor closing, so the user can
                    // press Cancel again, as the message says.
                    QVERIFY(!o.dlg->isWaitingForInstall());
                    QVERIFY(!o.dlg->isClosing());
                }
            }
        }
        // The frame is deleted some time after the request, so the test waits for the QPointer to
        // turn null.
        if (closes) {
            QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 5000);
        } else {
            // Closing can be posted to the event loop. Without this flush, a window about to close
            // would still pass as open.
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(o.frame);
            QVERIFY(o.frame->isVisible());
            QCOMPARE(o.msg()->toolTip(), message);
        }
        QCOMPARE(acceptSpy.size(), accepted);
        QCOMPARE(cancelSpy.size(), cancelled);
        // Only the General and System pages were opened: no reload of the viewers.
        QCOMPARE(reloadSpy.size(), 0);
    }

    // Cancel with a package this dialog deployed closes the dialog at once: the candidate is cancelled in the journal
    // and the folder's removal, held here on its worker, goes on after the dialog is gone.
    void cancelClosesWhileRemovalHeld()
    {
        const QString root = m_dir.filePath("plugins");
        const QString folder = QDir(root).filePath("held-1.0-cancel");
        // Fills the folder with files, among them d0/f0.txt, which is used below to prove that
        // nothing has been deleted yet.
        fillPackage(folder);
        // Works on the same settings as the dialog, so the test can read the journal while the
        // dialog runs and after it is gone.
        PluginPackageStore store(SettingsHelper::instance()->mainStore());
        PackageCandidate candidate;
        candidate.sessionId = QUuid::createUuid();
        candidate.path = glim_plugin::PackagePath::withFields(root, folder);
        candidate.stage = CandidateStage::Complete;
        QVERIFY(store.addCandidate(candidate));
        // Must exist before Cancel is pressed, as it stops the worker before the folder is
        // touched. It is declared before the dialog and therefore outlives it.
        HeldRemoval held;
        Open o;
        QSignalSpy cancelSpy(o.dlg, &SettingsDlg::sigCancelled);
        QVERIFY(o.show());
        ExtensionRegistryReference ref;
        ref.id = QStringLiteral("acme.held");
        // Hands the dialog the same path as the journal entry above, so that Cancel finds a
        // package of its own to drop.
        o.dlg->extensionCoordinator()->adoptPreparedPackage({candidate.path, ref, true});
        o.button("pushButton_close")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 5000);
        QCOMPARE(cancelSpy.size(), 1);
        // The first argument of the signal carries the paths of the dropped packages.
        QCOMPARE(cancelSpy.at(0).at(0).value<QList<glim_plugin::PackagePath>>(), {candidate.path});
        // The worker has been given exactly this folder, and the checks after it show that the
        // files are still there although the dialog has closed.
        QTRY_COMPARE(held.folders(), QStringList{folder});
        QVERIFY(QFileInfo::exists(folder + "/d0/f0.txt"));
        // The stage is already recorded while the folder still exists, so the pending clean-up is
        // known from the journal alone. value(0) yields a default candidate if the list is empty,
        // which makes the comparison fail instead of crashing.
        QCOMPARE(store.readCandidates().value(0).stage, CandidateStage::CancelledPendingCleanup);
        // From here on the order shows: first the folder disappears, then the journal entry. No
        // pending deletion may be left.
        held.release();
        QTRY_VERIFY(!QFileInfo::exists(folder));
        QTRY_VERIFY(store.readCandidates().isEmpty());
        QVERIFY(store.readPendingDeletions().isEmpty());
    }

    // Reopen from the Advanced page closes without committing; once closing, a second request is ignored.
    void reopen()
    {
        Open o;
        QSignalSpy reopenSpy(o.dlg, &SettingsDlg::sigReopenNow);
        QSignalSpy acceptSpy(o.dlg, &SettingsDlg::sigAccepted);
        QVERIFY(o.show());
        o.dlg->loadAdvancedPage(true);
        // Loading the page a second time must not make one request count twice.
        o.dlg->loadAdvancedPage(true);
        SettingsWndAdvanced* advanced = o.dlg->advancedPage();
        // Emitted by the test in place of the page's own control. The first request starts the
        // closing, and the second arrives while it is under way.
        emit advanced->sigRestartImmediately();
        emit advanced->sigRestartImmediately();
        QCOMPARE(reopenSpy.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 5000);
        QCOMPARE(acceptSpy.size(), 0);
    }

    // An archive import asked for by another page builds the Viewers page without bringing it to the front.
    void archiveImport()
    {
        Open o;
        o.dlg->loadControlsPage(true);
        // Remembered to show that the import leaves the page in front unchanged.
        QWidget* controls = o.stack()->currentWidget();
        const QString zip = m_dir.filePath("p.zip");
        QFile garbage(zip);
        QVERIFY(garbage.open(QIODevice::WriteOnly) && garbage.write("not a zip") > 0);
        // Closed before the import starts, so the content is written out when the archive is read.
        garbage.close();
        bool accepted = false;
        // `accepted` is passed by reference and answered by the receiver. That works only because
        // the connection is direct: the answer is there when emit returns.
        emit o.dlg->extensionCoordinator()->sigArchiveImportRequested(zip, Controls, accepted);
        QVERIFY(accepted);
        QVERIFY(o.dlg->viewersPage());
        QCOMPARE(o.stack()->currentWidget(), controls);
        // The Viewers page remembers who asked, although it does the installing itself.
        QCOMPARE(o.dlg->viewersPage()->archiveImportSource(), std::optional<int>(Controls));
        QVERIFY(o.dlg->extensionCoordinator()->isInstallBusy());
        QVERIFY(!o.button("pushButton_confirm")->isEnabled());
        // The archive is no ZIP: the installation fails, and Okay comes back.
        QTRY_VERIFY(!o.dlg->extensionCoordinator()->isInstallBusy());
        QTRY_VERIFY(o.button("pushButton_confirm")->isEnabled());
    }

    void archiveListedOnEveryPageItServes_data()
    {
        // The two flags say on which pages the package must appear. Both rows contain "property",
        // so only the Viewers side differs.
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("onViewers");
        QTest::addColumn<bool>("onProperties");
        QTest::newRow("property") << QStringList{"property"} << false << true;
        QTest::newRow("preview and property") << QStringList{"preview", "property"} << true << true;
    }

    // A package added as a ZIP on the Viewers page is listed, with its capabilities, on every page it serves before
    // Okay, whichever of them the dialog moves to and whether that page existed before.
    void archiveListedOnEveryPageItServes()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, onViewers);
        QFETCH(bool, onProperties);
        // Derived from the row name with all spaces removed, for example
        // "acme.previewandproperty". Both rows install into the same folder, so each needs an id
        // of its own.
        const QString id = QStringLiteral("acme.") + QString::fromLatin1(QTest::currentDataTag()).remove(' ');
        QJsonObject invocations;
        if (capabilities.contains("preview"))
            invocations.insert("preview",
                               QJsonObject{{"arguments", QJsonArray{"${input_file}", "${output_file}.txt"}}});
        // Added in both rows, while the preview invocation is present only when the capability is
        // listed. The arguments are compared again further down on the Properties page.
        invocations.insert("property", QJsonObject{{"arguments", QJsonArray{"${input_file}", "${output_file}"}},
                                                   {"result_schema", 1}});
        const QJsonObject manifest{{"schema_version", 1},
                                   {"id", id},
                                   {"name", id + " facts"},
                                   {"version", "1.0"},
                                   {"backend", "process"},
                                   {"capabilities", QJsonArray::fromStringList(capabilities)},
                                   {"extensions", QJsonArray{"fct"}},
                                   {"command", "run.sh"},
                                   {"invocations", invocations}};
        const QString zip = m_dir.filePath(id + ".zip");
        // The mode 0100755 marks run.sh in the archive as a regular file with execute permission,
        // which the manifest's command refers to.
        QVERIFY(ziptest::makeZip(
            zip, {{"plugin.json", QJsonDocument(manifest).toJson()}, {"run.sh", "#!/bin/sh\nexit 0\n", 0100755}}));

        // The dialog receives only a plain pointer to this service, so the service is declared
        // first and is destroyed after the dialog.
        const std::unique_ptr<ExtensionStateService> service = installtest::openedService(m_dir.filePath("plugins"));
        Open o;
        o.dlg->setExtensionServices(service->snapshotResult(), service.get(), service->retainedReferences());
        QVERIFY(o.show());
        o.dlg->loadViewersPage(true);
        SettingsWndPlugins* viewers = o.dlg->viewersPage();
        QVERIFY(viewers);
        QVERIFY(viewers->importArchive(zip, Viewers));
        QTRY_VERIFY_WITH_TIMEOUT(!viewers->isInstallBusy(), 30000);
        // The package is prepared but not committed: it counts as a candidate of this dialog until
        // Okay.
        QTRY_COMPARE(o.dlg->extensionCoordinator()->candidates().size(), 1);

        // The dialog moves to the Properties page only for a package that serves no preview.
        if (!onViewers)
            QTRY_VERIFY(o.dlg->propertiesPage() && o.stack()->currentWidget() == o.dlg->propertiesPage());
        QCOMPARE(o.stack()->currentWidget() == viewers, onViewers);
        if (onProperties) {
            // In the property-only row the dialog is already on this page. In the other row it has
            // not moved there, so the package must be listed on a page opened after the import.
            o.dlg->loadPropertiesPage(true);
            SettingsWndPluginsProperty* properties = o.dlg->propertiesPage();
            QVERIFY(properties);
            const QList<PropertyEntry>& entries = properties->entries();
            const auto listed =
                std::find_if(entries.cbegin(), entries.cend(), [&id](const PropertyEntry& e) { return e.id == id; });
            // Checked before `listed` is dereferenced, since the end iterator points to no entry.
            QVERIFY2(listed != entries.cend(), "the package is not on the Properties page");
            QVERIFY(listed->isInstalled());
            QCOMPARE(listed->extensions, QStringList{"fct"});
            QCOMPARE(listed->arguments, (QStringList{"${input_file}", "${output_file}"}));
            properties->selectProperty(id);
            auto* empty = properties->detail()->findChild<QLabel*>(QStringLiteral("label_detail_empty_title"));
            QVERIFY(empty);
            // Without this wait the next check would pass for the wrong reason: a label on a
            // hidden page is never visible, whatever the detail panel shows.
            QTRY_VERIFY(properties->isVisible());
            QVERIFY2(!empty->isVisible(), qPrintable(empty->text()));
        }
        if (onViewers) {
            viewers->selectPlugin(id, QString());
            // Selecting the record fills the local panel, possibly later, so its extension id is
            // polled.
            QTRY_COMPARE(viewers->localPanel()->record().value("extension_id").toString(), id);
        }
        // Drops the package that was never confirmed, so that neither row leaves a prepared one
        // behind.
        QVERIFY(o.dlg->extensionCoordinator()->cancelPreparedPackages(nullptr));
    }
};

GLIM_TEST_CLASS(TestSettingsDlg)
#include "tst_settingsdlg.moc"
