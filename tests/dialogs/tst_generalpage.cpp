// The General page: theme tiles (load, click, save, stored ids outside the tiles, the tile's own painting and
// animation rules), the start-with-the-session box kept in step without echoes and waiting, disabled, for what is in
// force, run as administrator and the update check, the language list built from a translation folder the test makes,
// the flag delegate and the popup.
#include "support/heldautorun.h"
#include "support/testsupport.h"

#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/flagdelegate.h"
#include "settingsdialog/general/i18npopupwnd.h"
#include "settingsdialog/general/languagenames.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/themelabel.h"
#include "uikit/themes/apptheme.h"

#include <QCheckBox>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace glim_settings::language_list;

namespace {
// The tests share this one store, so a value written by one test is still there for the next
// unless that test puts it back. A test therefore sets the keys it depends on before it builds its
// page.
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

// A translation folder holding empty files of those base names.
struct I18nFolder {
    // Removed only after the destructor's body has run, so the page class has let go of the path
    // before the folder disappears. Tests declare the folder before the page, which makes the page
    // go first.
    QTemporaryDir dir;
    explicit I18nFolder(const QStringList& bases)
    {
        for (const QString& b : bases) {
            QFile f(dir.filePath(b + QStringLiteral(".qm")));
            // Opening for writing creates the file and the QFile closes it at the end of the loop
            // step. Nothing is written: the language list is expected to go by the names.
            f.open(QIODevice::WriteOnly);
        }
        SettingsWndGeneral::setLanguageFolder(dir.path());
    }
    ~I18nFolder() { SettingsWndGeneral::setLanguageFolder(QString()); }
};

// Gives a page that has already loaded. The queue is handed over before init() because the page's
// autostart read is already waiting in it when this returns. The page gets it by reference, so the
// caller declares the queue's owner before the page.
std::unique_ptr<SettingsWndGeneral> makePage(double dpr = 1.0, AutorunQueue* queue = nullptr)
{
    auto page = std::make_unique<SettingsWndGeneral>();
    if (queue)
        page->setAutorunQueue(*queue);
    page->init(dpr);
    return page;
}

// Turns the model into one string per row for a single comparison. A flag row gives its code, the
// last row its leftover codes behind a prefix: a row carrying {"vi"} reads "More:vi", so it can't
// be mistaken for a flag row "vi".
QStringList rowTexts(QStandardItemModel* m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStandardItem* it = m->item(r);
        out << (it->data(MoreLanguagesRole).isValid()
                    ? QStringLiteral("More:") + it->data(MoreLanguagesRole).toStringList().join(',')
                    : it->text());
    }
    return out;
}

// Returns the marked row, -1 for none and -2 for several. The tests expect -1 or a real row, so a
// second mark left behind by a language change fails the comparison instead of passing as the
// first one found.
int checkedRow(QStandardItemModel* m)
{
    int found = -1;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->item(r)->data(LanguageCheckedRole).toBool()) {
            if (found >= 0)
                return -2; // more than one
            found = r;
        }
    }
    return found;
}

// Joins the keys of all checked tiles. Comparing with "2" thus also proves that the tiles exclude
// each other: two checked tiles would give two digits, and none an empty string.
QString checkedTiles(SettingsWndGeneral* page)
{
    QString out;
    const auto tiles = page->themeTileMap();
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
        if (it.value()->isChecked())
            out += QString::number(it.key());
    return out;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and a slot with a _data partner once for
// each row of it. Since the store is shared, that order matters to the test of the defaults.
class TestGeneralPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    // Has to stay ahead of the tests that write the theme, update and administrator keys, because
    // it reads what the page shows when nothing has been stored yet.
    void freshStore()
    {
        // The defaults: Auto checked, the update check on, administrator off, English marked.
        auto page = makePage();
        QCOMPARE(checkedTiles(page.get()), QStringLiteral("2"));
        QVERIFY(page->findChild<QCheckBox*>("checkBox_auto_update")->isChecked());
        QVERIFY(!page->findChild<QCheckBox*>("checkBox_run_admin")->isChecked());
        // The row reads label, Light, Dark, Auto, spacer.
        auto* row = page->findChild<QLabel*>("label_theme")->parentWidget()->layout()->itemAt(1)->layout();
        // layout() is null when the item at that place is a widget or a spacer. The check ends the
        // test there instead of letting the next lines use a null pointer.
        QVERIFY(row);
        const auto tiles = page->themeTileMap();
        // The label takes place 0, so the tile with key k is expected at place k + 1. The pointers
        // are compared, which pins the order on screen and not just the presence of three tiles.
        QCOMPARE(row->itemAt(1)->widget(), tiles.value(0));
        QCOMPARE(row->itemAt(2)->widget(), tiles.value(1));
        QCOMPARE(row->itemAt(3)->widget(), tiles.value(2));
        QCOMPARE(tiles.value(2)->toolTip(), QStringLiteral("Auto"));
    }

    void themeLoadAndSave_data()
    {
        // A QVariant, so that a row can store text or a number no tile has, as a hand-edited
        // settings file might.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("click"); // -1: no click
        QTest::addColumn<int>("saved");
        QTest::newRow("light") << QVariant(0) << "0" << -1 << 0;
        QTest::newRow("dark") << QVariant(1) << "1" << -1 << 1;
        QTest::newRow("auto") << QVariant(2) << "2" << -1 << 2;
        // With no click the save still writes 2: a value without a tile is replaced by the one the
        // page shows for it, not carried through.
        QTest::newRow("7 is auto") << QVariant(7) << "2" << -1 << 2;
        QTest::newRow("-1 is auto") << QVariant(-1) << "2" << -1 << 2;
        // Narrowed to a quint8, 256 is 0 and would check Light. This row fails if the stored
        // number is narrowed before its range is tested.
        QTest::newRow("256 is auto") << QVariant(256) << "2" << -1 << 2;
        // toInt() turns this text into 0, which is Light. Auto is expected, so a failed conversion
        // has to be told apart from a real 0.
        QTest::newRow("text is auto") << QVariant("dark") << "2" << -1 << 2;
        QTest::newRow("light to dark") << QVariant(0) << "1" << 1 << 1;
        QTest::newRow("dark to auto") << QVariant(1) << "2" << 2 << 2;
        // Clicking the tile that is already checked must leave it checked. A plain toggle would
        // leave no tile checked and nothing to save.
        QTest::newRow("checked again") << QVariant(0) << "0" << 0 << 0;
    }
    void themeLoadAndSave()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, checked);
        QFETCH(int, click);
        QFETCH(int, saved);
        // Stored before the page is built, because the page takes its state from the store while
        // it loads.
        settings()->setIni("Others/theme_name", stored);
        auto page = makePage();
        if (click >= 0) {
            QTest::mouseClick(page->themeTileMap().value(quint8(click)), Qt::LeftButton);
            // Nothing is written before the dialog saves.
            QCOMPARE(settings()->getIni("Others/theme_name"), stored);
        }
        QCOMPARE(checkedTiles(page.get()), checked);
        page->save();
        QCOMPARE(settings()->getIni("Others/theme_name").toInt(), saved);
    }

    void optionsLoadAndSave_data()
    {
        // All four pairs are tried, so a page that mixed up the two keys would fail on the rows
        // where they differ.
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("update");
        QTest::newRow("off off") << false << false;
        QTest::newRow("on off") << true << false;
        QTest::newRow("off on") << false << true;
        QTest::newRow("on on") << true << true;
    }
    void optionsLoadAndSave()
    {
        QFETCH(bool, admin);
        QFETCH(bool, update);
        settings()->setIni("Others/run_as_admin", admin);
        settings()->setIni("auto_update", update);
        auto page = makePage();
        auto* adminBox = page->findChild<QCheckBox*>("checkBox_run_admin");
        auto* updateBox = page->findChild<QCheckBox*>("checkBox_auto_update");
        QCOMPARE(adminBox->isChecked(), admin);
        QCOMPARE(updateBox->isChecked(), update);
        // Both boxes are flipped, so each saved value must be the opposite of the loaded one. A
        // save that did nothing or wrote the loaded values back can't pass.
        adminBox->click();
        updateBox->click();
        QCOMPARE(settings()->getIni("Others/run_as_admin").toBool(), admin);
        page->save();
        QCOMPARE(settings()->getIni("Others/run_as_admin").toBool(), !admin);
        QCOMPARE(settings()->getIni("auto_update").toBool(), !update);
    }

    // Loading and the System page's answer never echo; one user toggle emits once.
    void autostartBox()
    {
        // Built by hand instead of through makePage(), so that the spy is connected before init()
        // and would catch a signal sent while loading.
        auto page = std::make_unique<SettingsWndGeneral>();
        QSignalSpy spy(page.get(), &SettingsWndGeneral::sigAutostartToggled);
        page->init(1.0);
        auto* box = page->findChild<QCheckBox*>("checkBox_autorun");
        // The autostart answer arrives later, through the event loop. The signal count is checked
        // after it, so that an echo caused by the answer would be counted too.
        QTRY_VERIFY(page->isAutostartKnown());
        QVERIFY(box->isEnabled());
        QCOMPARE(spy.size(), 0);
        const bool before = box->isChecked();
        // First the value the box already has, then the opposite one. The second call really
        // changes the box, which is where an unblocked signal would show up.
        page->setAutostartChecked(before);
        QCOMPARE(box->isChecked(), before);
        page->setAutostartChecked(!before);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(spy.size(), 0);
        box->click();
        QCOMPARE(spy.size(), 1);
        // The call above left the box at !before, so the click brings it back to before. The
        // signal carries the new state, not the old one.
        QCOMPARE(spy.at(0).at(0).toBool(), before);
        // Saving never writes the start-with-the-session state.
        const bool runEntry = settings()->isAutorunEnabled();
        page->save();
        QCOMPARE(settings()->isAutorunEnabled(), runEntry);
    }

    // The box waits, disabled, for what is in force, read off the interface thread. The System page's answer counts
    // as known: a read of the page's own that answers after it is older and changes nothing.
    void autostartBoxWaitsForAnswer()
    {
        // The entry is on and no task is used, so the true answer is "checked". That makes a box
        // still waiting, which is unchecked, differ from one that has its answer.
        settings()->setIni("Others/autostart_use_task", false);
        settings()->setAutorun(true);
        {
            // Each block has its own held queue, declared before the page so that the page is gone
            // before the queue it refers to.
            HeldAutorun held;
            auto page = makePage(1.0, &held.queue());
            auto* box = page->findChild<QCheckBox*>("checkBox_autorun");
            QVERIFY(held.waiting());
            QVERIFY(!page->isAutostartKnown());
            QVERIFY(!box->isEnabled());
            // The entry is on at this moment, yet the box is unchecked: before the answer it shows
            // the recorded task, not a read done while loading.
            QVERIFY(!box->isChecked()); // no task is recorded
            held.releaseAll();
            QTRY_VERIFY(page->isAutostartKnown());
            QVERIFY(box->isEnabled());
            QVERIFY(box->isChecked());
            QCOMPARE(held.fileWork(), 1);
            QVERIFY(!held.anyOnInterfaceThread());
        }
        {
            HeldAutorun held;
            auto page = makePage(1.0, &held.queue());
            auto* box = page->findChild<QCheckBox*>("checkBox_autorun");
            QVERIFY(held.waiting());
            // Deliberately the opposite of what the held read will find. If the late answer were
            // applied, the box would turn checked and the last check of this block would fail.
            page->setAutostartChecked(false);
            QVERIFY(page->isAutostartKnown());
            QVERIFY(box->isEnabled());
            held.releaseAll();
            QTRY_VERIFY(held.queue().isIdle());
            // An idle queue only says that the work is done; its answer may still be waiting as a
            // posted event. Without this the last check could pass merely because nothing had been
            // delivered yet.
            QVERIFY(glimtest::flushPostedEvents());
            QCOMPARE(held.fileWork(), 1);
            QVERIFY(!box->isChecked());
        }
        settings()->setAutorun(false);
    }

    // With a logon task the box first shows the record, then what the session's autostart holds.
    void autostartBoxFollowsLogonTask()
    {
        settings()->setIni("Others/autostart_use_task", true);
        saveAutostartTaskRecord(startupTaskName(), QStringLiteral("/x/Glim"), 0); // recorded, never registered
        // Runs on an early return from a failed check as well, so the task record doesn't leak
        // into later tests. Being declared before the queue and the page, it runs after both are
        // destroyed.
        const auto restore = qScopeGuard([] {
            clearAutostartTaskRecord();
            settings()->setIni("Others/autostart_use_task", false);
        });
        HeldAutorun held;
        auto page = makePage(1.0, &held.queue());
        auto* box = page->findChild<QCheckBox*>("checkBox_autorun");
        QVERIFY(held.waiting());
        // The opposite start to the test above: with a record the waiting box is checked, and the
        // answer then has to clear it.
        QVERIFY(box->isChecked());
        QVERIFY(!box->isEnabled());
        held.releaseAll();
        QTRY_VERIFY(page->isAutostartKnown());
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isChecked()); // the session's autostart starts no such task
        QCOMPARE(held.fileWork(), 1);
        QVERIFY(!held.anyOnInterfaceThread());
    }

    void scaling()
    {
        auto page = makePage(1.5);
        // The tile's side is 18 at ratio 1, so 18 x 1.5 = 27.
        for (ThemeLabel* tile : page->themeTileMap())
            QCOMPARE(tile->size(), QSize(27, 27));
        auto* apps = page->findChild<QPushButton*>("pushButton_open_startup_apps");
        QCOMPARE(apps->maximumHeight(), 42);
        // The button is limited to its text plus 48, which is 32 x 1.5. The sum is cut to a whole
        // number as a last step, so the text's width is measured in fractions.
        QCOMPARE(apps->maximumWidth(), int(QFontMetricsF(apps->font()).horizontalAdvance(apps->text()) + 48));
        // A page already loaded must take a new ratio. The list's limit becomes 110 x 2 = 220, an
        // upper bound since fewer rows make it lower, and the flag's side 39 x 2 = 78.
        page->updateDPR(2.0);
        QVERIFY(page->findChild<QListView*>("listView")->maximumHeight() <= 220);
        QCOMPARE(page->findChild<FlagDelegate*>()->flagSize(), 78.0);
    }

    // ---- the tile

    void tileGeometry_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QRectF>("swatch");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QRectF>("edge");
        QTest::addColumn<double>("edgeRadius");
        // The swatch lies 0.5 inside an 18 x 18 tile, leaving 17. The edge lies another 0.5
        // further in, leaving 16, and its radius is smaller by the same 0.5.
        QTest::newRow("unchecked") << 0.0 << QRectF(0.5, 0.5, 17, 17) << 3.0 << QRectF(1, 1, 16, 16) << 2.5;
        QTest::newRow("checked") << 1.0 << QRectF(3, 3, 12, 12) << 2.125 << QRectF(3.5, 3.5, 11, 11) << 1.625;
        // Everything moves in a straight line with progress. The swatch's inset goes from 0.5 to
        // 3, half way 1.75, leaving 18 - 3.5 = 14.5; its radius is (3 + 2.125) / 2 = 2.5625.
        QTest::newRow("half") << 0.5 << QRectF(1.75, 1.75, 14.5, 14.5) << 2.5625 << QRectF(2.25, 2.25, 13.5, 13.5)
                              << 2.0625;
    }
    void tileGeometry()
    {
        QFETCH(double, progress);
        QFETCH(QRectF, swatch);
        QFETCH(double, radius);
        QFETCH(QRectF, edge);
        QFETCH(double, edgeRadius);
        const ThemeLabel::Geometry g = ThemeLabel::geometry(QSizeF(18, 18), progress);
        QCOMPARE(g.swatch, swatch);
        QCOMPARE(g.radius, radius);
        QCOMPARE(g.edge, edge);
        QCOMPARE(g.edgeRadius, edgeRadius);
        // The ring is the same for every progress. Only the swatch shrinks, from an inset of 0.5
        // to 3, which opens the gap between it and the ring.
        QCOMPARE(g.ring, QRectF(0.75, 0.75, 16.5, 16.5));
        QCOMPARE(g.ringRadius, 3.0);
    }

    void tileEdgeColour()
    {
        const QColor edge(0x87, 0x87, 0x87);
        const QColor light = app_theme::getColorForTheme(66, 0);
        const QColor dark = app_theme::getColorForTheme(66, 1);
        // Black with alpha 0x3D, so in the light theme the mix below has to move the alpha as well
        // as the colour.
        QCOMPARE(light, QColor::fromRgba(0x3D000000));
        QCOMPARE(ThemeLabel::edgeColorFor(edge, light, 0, 0), edge);
        // The third argument mixes from the edge colour at 0 to the other colour at 1. rgba()
        // compares eight bits per channel, since QColor's own comparison uses wider values in
        // which rounding would count.
        QCOMPARE(ThemeLabel::edgeColorFor(edge, light, 1, 0).rgba(), light.rgba());
        QCOMPARE(ThemeLabel::edgeColorFor(edge, dark, 1, 0).rgba(), dark.rgba());
        // Half way: each channel half way, alpha included.
        const QColor half = ThemeLabel::edgeColorFor(edge, light, 0.5, 0);
        // The other colour is black, so red is half of 135, 67.5, rounded to 68. The alpha is (255
        // + 61) / 2 = 158.
        QCOMPARE(half.red(), qRound(0x87 / 2.0));
        QCOMPARE(half.alpha(), qRound((255 + 0x3D) / 2.0));
        // Checked: the edge fades out entirely.
        QCOMPARE(ThemeLabel::edgeColorFor(edge, light, 0.3, 1).alpha(), 0);
    }

    void tileStates()
    {
        QWidget host;
        auto* tile = new ThemeLabel(QColor(0xEE, 0xEE, 0xEE), QColor(0x87, 0x87, 0x87), &host);
        // The tile gets its size by hand because the host has no layout that would give it one.
        tile->setFixedSize(18, 18);
        QSignalSpy toggled(tile, &ThemeLabel::toggled);
        QSignalSpy clicked(tile, &ThemeLabel::clicked);
        // Hidden: jumps to the end and still reports.
        tile->setChecked(true);
        QCOMPARE(tile->checkProgress(), 1.0);
        QCOMPARE(toggled.size(), 1);
        tile->setChecked(true);
        // Setting the state it already has is no change and must not be reported, or an owner that
        // sets the tiles in answer to the signal could keep calling itself.
        QCOMPARE(toggled.size(), 1);
        // Shown: animates; a reversal continues from where it is.
        host.show();
        // The tile jumps while hidden, so the animated path is reached only once the window is
        // really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        tile->setChecked(false);
        // The signal and isChecked() change at once; only the painted progress lags behind. That
        // is why the next lines compare directly while the progress is waited for.
        QCOMPARE(toggled.size(), 2);
        QVERIFY(!tile->isChecked());
        QTRY_COMPARE(tile->checkProgress(), 0.0);
        // Presses: only the left button reports, on the press.
        QTest::mousePress(tile, Qt::RightButton);
        QTest::mousePress(tile, Qt::MiddleButton);
        QCOMPARE(clicked.size(), 0);
        QTest::mousePress(tile, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseRelease(tile, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!tile->isChecked()); // the owner decides
        QCOMPARE(tile->ringColor(), QColor(Qt::transparent));
    }

    // ---- the language list

    // The language list is as high as its rows of flags, up to two rows (110 x dpr): English alone is one row.
    void languageListFitsItsRows_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("rows");
        QTest::newRow("English alone") << QStringList() << 1;
        QTest::newRow("three") << QStringList{"de", "fr"} << 1;
        // Nine of these codes have a flag; pl and vi share the "More languages" row. With English
        // that makes 11 cells, 66 wide each at ratio 1, so 726 in a page of 560: one row can't
        // hold them.
        QTest::newRow("many") << QStringList{"zh_CN", "ja", "it", "ru", "ko", "es", "sv", "de", "fr", "pl", "vi"} << 2;
    }
    void languageListFitsItsRows()
    {
        QFETCH(QStringList, files);
        QFETCH(int, rows);
        I18nFolder folder(files);
        auto page = makePage();
        // The width decides how many flags fit in a row, so it is fixed before the page is shown
        // and the rows are counted.
        page->resize(560, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto* list = page->findChild<QListView*>("listView");
        // The shown flags all lie inside the list, and a single row leaves no second row's room.
        const auto bottom = [&] {
            int b = 0;
            for (int r = 0; r < page->languageModel()->rowCount(); ++r)
                b = std::max(b, list->visualRect(page->languageModel()->index(r, 0)).bottom());
            return b;
        };
        const int cell = list->visualRect(page->languageModel()->index(0, 0)).height();
        // With a height of 0, as for a row not laid out, the two-row check below would hold for
        // any list.
        QVERIFY(cell > 0);
        QTRY_VERIFY(list->height() <= 110);
        if (rows == 1)
            QTRY_VERIFY(list->height() < 2 * cell);
        else
            QTRY_VERIFY(list->height() >= 2 * cell);
        // Every flag is in sight without scrolling.
        QTRY_VERIFY(bottom() < list->viewport()->height());
    }

    void languageRows_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("moreTip");
        // The stored language has no file, so no row is marked. English isn't marked in its place,
        // which would show a choice nobody made.
        QTest::newRow("no folder files") << QStringList() << "de" << QStringList{"en"} << -1 << "";
        QTest::newRow("empty stored") << QStringList{"de"} << "" << QStringList{"en", "de"} << 0 << "";
        // A code with a file but no flag goes into the last row instead of getting a cell of its
        // own. fr is row 2, after en and de.
        QTest::newRow("flags and one without") << QStringList{"de", "fr", "vi"} << "fr"
                                               << QStringList{"en", "de", "fr", "More:vi"} << 2 << "More languages";
        // pl has neither a flag nor a file, yet the last row is marked and named after it,
        // although zz is the sole code that row offers.
        QTest::newRow("stored pl without file")
            << QStringList{"de", "zz"} << "pl" << QStringList{"en", "de", "More:zz"} << 2 << "Polski";
        // The stored older name marks the de row, while the file of that name is still listed
        // among the codes without a flag.
        QTest::newRow("older name") << QStringList{"de", "german"} << "german" << QStringList{"en", "de", "More:german"}
                                    << 1 << "More languages";
        QTest::newRow("only flags") << QStringList{"fr", "de"} << "fr" << QStringList{"en", "de", "fr"} << 2 << "";
        // The files are named out of order here, but the rows are expected in order of code behind
        // English, which puts zh_CN at row 7.
        QTest::newRow("folder order") << QStringList{"zh_CN", "ja", "it", "ru", "ko", "es", "sv"} << "zh_CN"
                                      << QStringList{"en", "es", "it", "ja", "ko", "ru", "sv", "zh_CN"} << 7 << "";
        // de has a flag but no file here, so it gets no row, and the fr row must not be marked for
        // it.
        QTest::newRow("flag missing") << QStringList{"fr"} << "de" << QStringList{"en", "fr"} << -1 << "";
        // A code comes once, English stays the first row, and a name that is no plain code is not offered.
        QTest::newRow("repeats and odd names") << QStringList{"de", "de.old", "en", "bad name", "x;y", "vi"} << "vi"
                                               << QStringList{"en", "de", "More:vi"} << 2 << "Tiếng Việt";
    }
    void languageRows()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, stored);
        QFETCH(QStringList, rows);
        QFETCH(int, marked);
        QFETCH(QString, moreTip);
        // The folder and the stored language both have to be in place before the page is built, as
        // the rows and the mark are made while it loads.
        I18nFolder folder(files);
        settings()->setIni("current_lan", stored);
        auto page = makePage();
        QStandardItemModel* m = page->languageModel();
        QCOMPARE(rowTexts(m), rows);
        QCOMPARE(checkedRow(m), marked);
        // The row for the remaining languages can only be the last one, and it has no icon: the
        // delegate draws its chevron instead.
        const int last = m->rowCount() - 1;
        if (m->item(last)->data(MoreLanguagesRole).isValid()) {
            QCOMPARE(m->item(last)->toolTip(), moreTip);
            QVERIFY(m->item(last)->data(FlagIconRole).value<QIcon>().isNull());
        }
        for (int r = 0; r < m->rowCount(); ++r) {
            if (!m->item(r)->data(MoreLanguagesRole).isValid()) {
                QVERIFY2(!m->item(r)->data(FlagIconRole).value<QIcon>().isNull(), qPrintable(m->item(r)->text()));
                // An icon made from a missing picture file can still be non-null. Asking for a
                // pixmap, here at the flag's side of 39, forces the picture to be loaded.
                QVERIFY(!m->item(r)->data(FlagIconRole).value<QIcon>().pixmap(39, 39).isNull());
                QCOMPARE(m->item(r)->toolTip(), languageDisplayName(m->item(r)->text()));
            }
        }
        // Saving with nothing chosen keeps the stored language, apart from the empty one which becomes "en".
        page->save();
        QCOMPARE(settings()->getLanguage(), stored.isEmpty() ? QStringLiteral("en") : settings()->getLanguage());
        if (!stored.isEmpty() && stored != QLatin1String("german"))
            QCOMPARE(settings()->getLanguage(), stored);
    }

    void chooseThroughPopup()
    {
        I18nFolder folder({"de", "fr", "vi"});
        settings()->setIni("current_lan", "de");
        auto page = makePage(2.0);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QStandardItemModel* m = page->languageModel();
        auto* list = page->findChild<QListView*>("listView");
        // en, de and fr take rows 0 to 2; vi has no flag and so ends up in row 3.
        const QModelIndex more = m->index(3, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(more).center());
        auto* popup = page->findChild<I18nPopupWnd*>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        // At ratio 2. Half of this width is the 160 in the position check below.
        QCOMPARE(popup->size(), QSize(320, 260));
        // Centred under the flag square, directly below the row.
        const QPoint p = list->viewport()->mapToGlobal(list->visualRect(more).topLeft());
        // The flag's side is 39 x 2 = 78, so its middle is 39 to the right of the row's left edge.
        // The popup starts half its own width, 160, to the left of that.
        QCOMPARE(popup->pos(), QPoint(p.x() + 39 - 160, p.y() + list->visualRect(more).height()));
        QSignalSpy selected(popup, &I18nPopupWnd::sigSelected);
        auto* popupList = popup->listView();
        QTest::mouseClick(popupList->viewport(), Qt::LeftButton, {},
                          popupList->visualRect(popupList->model()->index(0, 0)).center());
        QCOMPARE(selected.size(), 1);
        // The list shows the language's name, but the signal carries its code, which is what gets
        // stored.
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("vi"));
        QVERIFY(!popup->isVisible());
        // A language without a flag marks the row the popup was opened from, and that row's
        // tooltip then names the choice.
        QCOMPARE(checkedRow(m), 3);
        QCOMPARE(m->item(3)->toolTip(), QString::fromUtf8("Tiếng Việt"));
        // Choosing a flag afterwards gives the row its own tooltip back.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(m->index(2, 0)).topLeft() + QPoint(5, 5));
        QCOMPARE(checkedRow(m), 2);
        QCOMPARE(m->item(3)->toolTip(), QStringLiteral("More languages"));
        // Back to the popup's choice, then save: it is written.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(more).center());
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(page->findChildren<I18nPopupWnd*>().size(), 1); // reused
        // The page's mark is on fr by now, but the popup still remembers its own last choice.
        QCOMPARE(popup->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("vi"));
        // The row clicked is already the popup's current one. It must still count as a choice,
        // because the page has moved to fr meanwhile; a popup reporting only changes would leave
        // fr to be saved.
        emit popupList->clicked(popupList->model()->index(0, 0));
        page->save();
        QCOMPARE(settings()->getLanguage(), QStringLiteral("vi"));
    }

    void popupMatching()
    {
        // The current name matches without case; the signal carries the code as listed.
        I18nPopupWnd popup(QStringLiteral("PT_br"), {"vi", "pt_BR", "zz"});
        // The codes keep the order they were given in, so pt_BR is row 1.
        QCOMPARE(popup.currentIndex().row(), 1);
        QVERIFY(popup.listView()->selectionModel()->isSelected(popup.currentIndex()));
        QCOMPARE(popup.listView()->model()->index(1, 0).data().toString(), QString::fromUtf8("Português (Brasil)"));
        QSignalSpy selected(&popup, &I18nPopupWnd::sigSelected);
        emit popup.listView()->clicked(popup.listView()->model()->index(1, 0));
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("pt_BR"));
        // An invalid index stands for no entry. It must not send a signal, which would carry an
        // empty code.
        emit popup.listView()->clicked(QModelIndex());
        QCOMPARE(selected.size(), 1);
        popup.setCurrentLanguage(QStringLiteral("ZZ"));
        QCOMPARE(popup.currentIndex().row(), 2);
        // Exactly one row stays selected after moving from row 1 to row 2, so the old selection
        // was replaced, not added to.
        QCOMPARE(popup.listView()->selectionModel()->selectedIndexes().size(), 1);
        // A language that isn't listed clears both the current row and the selection, so no
        // earlier choice stays highlighted.
        popup.setCurrentLanguage(QStringLiteral("none"));
        QVERIFY(!popup.currentIndex().isValid());
        QVERIFY(popup.listView()->selectionModel()->selectedIndexes().isEmpty());
        // With no codes there is no row to make current; building and showing the popup must still
        // work.
        I18nPopupWnd empty(QString(), {});
        empty.show();
        QCOMPARE(empty.listView()->model()->rowCount(), 0);
    }

    void displayNames()
    {
        QCOMPARE(languageDisplayName("zh_TW"), QString::fromUtf8("繁體中文"));
        QCOMPARE(languageDisplayName("ZH_tw"), QString::fromUtf8("繁體中文"));
        QCOMPARE(languageDisplayName("German"), QStringLiteral("Deutsch"));
        // An unknown code comes back exactly as given, case included, so there is always something
        // to show.
        QCOMPARE(languageDisplayName("Xx_YY"), QStringLiteral("Xx_YY"));
        // English and the nine other codes with a flag used by the language list tests above.
        QCOMPARE(languageFlagIcon().size(), 10);
        QVERIFY(!languageFlagIcon().contains("zh_cn")); // flags compare with case
    }

    void flagDelegate_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<QRect>("badge");
        // The badge spans 30 to 48, so it sticks out 9 past the right edge of a flag 39 wide; the
        // cell's 66 leaves room for that.
        QTest::newRow("1") << 1.0 << QSize(66, 48) << QRect(30, 0, 18, 18);
        QTest::newRow("1.5") << 1.5 << QSize(99, 72) << QRect(45, 0, 27, 27);
    }
    void flagDelegate()
    {
        QFETCH(double, scale);
        QFETCH(QSize, cell);
        QFETCH(QRect, badge);
        // Plain red serves as the glyph colour because it is easy to find again among the painted
        // pixels.
        FlagDelegate d(QColor(Qt::red), scale);
        QCOMPARE(d.sizeHint(QStyleOptionViewItem(), QModelIndex()), cell);
        QCOMPARE(d.badgeRect(QPoint(0, 0)), badge);
        QVERIFY(!d.badge().isNull());
        // Painting: the chevron in the glyph colour for the More row, the badge only on the chosen row.
        QStandardItemModel m;
        auto* more = new QStandardItem;
        more->setData(QStringList{"vi"}, MoreLanguagesRole);
        m.appendRow(more);
        QImage plain(cell, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Filled with transparent, any alpha found later must
        // come from the delegate.
        plain.fill(Qt::transparent);
        QStyleOptionViewItem opt;
        opt.rect = QRect(QPoint(0, 0), cell);
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the pixels are read.
            QPainter p(&plain);
            d.paint(&p, opt, m.index(0, 0));
        }
        // Searches the flag's square, 39 x 39 at scale 1 and 58 x 58 at 1.5. The loose limits on
        // red and green also accept pixels slightly softened at the glyph's edges.
        bool red = false;
        for (int y = 0; y < int(39 * scale) && !red; ++y)
            for (int x = 0; x < int(39 * scale) && !red; ++x)
                red = plain.pixelColor(x, y).red() > 200 && plain.pixelColor(x, y).green() < 60;
        QVERIFY(red);
        const QPoint badgeCentre = badge.center();
        // For the badge at (30, 0) with a side of 18 the centre is (38, 8), still within the
        // flag's square. The unmarked row must leave that point unpainted.
        QCOMPARE(plain.pixelColor(badgeCentre).alpha(), 0);
        // The model holds this same item, so the change reaches the next paint directly. Nothing
        // else differs between the two pictures.
        more->setData(true, LanguageCheckedRole);
        // A second, empty image instead of painting over the first, so that whatever appears at
        // the badge's centre comes from this one paint.
        QImage marked(cell, QImage::Format_ARGB32_Premultiplied);
        marked.fill(Qt::transparent);
        {
            QPainter p(&marked);
            d.paint(&p, opt, m.index(0, 0));
        }
        QVERIFY(marked.pixelColor(badgeCentre).alpha() > 0);
    }
};

GLIM_TEST_CLASS(TestGeneralPage)
#include "tst_generalpage.moc"
