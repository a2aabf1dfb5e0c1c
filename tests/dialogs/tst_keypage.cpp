// The Keyboard page: the trigger rows against their stored modifier sets, their caps, "Invalid", the Close row and
// the common cap size; the page's metrics by pixel ratio; loading and saving the shortcut table, also with a
// translation that names keys differently.
#include "keypagefixture.h"
#include "support/testsupport.h"

#include "settingsdialog/keys/keycaplayout.h"
#include "settingsdialog/keys/settingswndkeyform.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

namespace {
// A translation that names keys and modifiers differently, as a German one does; and one whose name for the media
// key "Back" is the untranslated name of the arrow key, so that native text is ambiguous.
class KeyNamesTranslator : public QTranslator {
public:
    // Answers from code instead of a loaded catalogue. A null QString means no translation, and Qt
    // then falls back to other translators and at last to the source text, so names missing from
    // the table, such as Alt, stay as they are. QKeySequence looks up its key names in the
    // QShortcut context, which is how the native text of Ctrl+Left becomes Strg+Links.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        static const QHash<QString, QString> shortcut{
            {"Ctrl", "Strg"},    {"Shift", "Umschalt"}, {"Space", "Leertaste"},     {"Left", "Links"},
            {"Right", "Rechts"}, {"Home", "Pos1"},      {"Backspace", "Rücktaste"}, {"Back", "Left"}};
        const QString ctx = QString::fromLatin1(context);
        const QString src = QString::fromUtf8(source);
        if (ctx == QLatin1String("QShortcut"))
            return shortcut.value(src);
        if (ctx == QLatin1String("Settings") && src == QLatin1String("Invalid"))
            return QStringLiteral("Ungültig");
        if (ctx == QLatin1String("SettingsWndKey") && src == QLatin1String("Zoom In:"))
            return QStringLiteral("Vergrößern:");
        return QString();
    }
    // A QTranslator counts as empty until a catalogue is loaded, and installTranslator returns
    // false for an empty one. As this class loads nothing, translated() would fail at its first
    // check without the override.
    bool isEmpty() const override { return false; }
};

// True when both labels are fixed to one and the same size. The third comparison is needed because
// two labels that can both range from 10 to 50 would pass the first two without being fixed at
// all.
bool sameSize(const QLabel* a, const QLabel* b)
{
    return a->minimumSize() == b->minimumSize() && a->maximumSize() == b->maximumSize() &&
           a->minimumSize() == a->maximumSize();
}

// The size both caps share: never smaller than "Invalid" or either shown text needs.
QSize expectedCapSize(const KeyPageFixture& f, const QString& invalid)
{
    // expandedTo takes the larger width and the larger height separately: 80x20 and 60x24 give
    // 80x24. Each shown text is measured in the font of its own label and the word for "Invalid"
    // in both, so the caps need not grow when a click makes the two sets equal.
    const QLabel* n = f.child<QLabel>(QStringLiteral("label_key_res_normal"));
    const QLabel* full = f.child<QLabel>(QStringLiteral("label_key_res_fullscreen"));
    return KeyCapLayout(invalid, n->font())
        .size.expandedTo(KeyCapLayout(invalid, full->font()).size)
        .expandedTo(KeyCapLayout(f.cap("label_key_res_normal"), n->font()).size)
        .expandedTo(KeyCapLayout(f.cap("label_key_res_fullscreen"), full->font()).size);
}
} // namespace

// A test that needs certain stored values writes them before build(), since the page takes them
// from the store when it is built. After that the tests work through the boxes and editors, read
// the shown texts with cap() and look into the store again after save(). main() holds the trigger
// modifiers and the shortcuts, user() the choice whether the trigger key closes.
class TestKeyPage : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. If it fails, Qt Test runs none of the test functions, so no
    // page is built on settings that did not come up.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    // The trigger key is Space, with the modifiers before it in the order Ctrl, Shift, Alt. The
    // full-screen cap reads "Invalid" when both sets are equal, which includes the default of two
    // empty sets. The Close row adds the normal trigger to Esc / Ctrl+W only when triggerCloses is
    // true.
    void storedTriggers_data()
    {
        QTest::addColumn<QString>("normalSet"); // letters c, s, a
        QTest::addColumn<QString>("fullSet");
        QTest::addColumn<bool>("triggerCloses");
        QTest::addColumn<QString>("normalCap");
        QTest::addColumn<QString>("fullCap");
        QTest::addColumn<QString>("closeRow");
        QTest::newRow("defaults") << ""
                                  << "" << true << "Space"
                                  << "Invalid"
                                  << "Esc / Ctrl+W / Space";
        QTest::newRow("trigger does not close") << ""
                                                << "" << false << "Space"
                                                << "Invalid"
                                                << "Esc / Ctrl+W";
        QTest::newRow("ctrl alt") << "ca"
                                  << "" << true << "Ctrl+Alt+Space"
                                  << "Space"
                                  << "Esc / Ctrl+W / Ctrl+Alt+Space";
        QTest::newRow("full shift") << ""
                                    << "s" << true << "Space"
                                    << "Shift+Space"
                                    << "Esc / Ctrl+W / Space";
        QTest::newRow("alt in both") << "a"
                                     << "a" << true << "Alt+Space"
                                     << "Invalid"
                                     << "Esc / Ctrl+W / Alt+Space";
        QTest::newRow("all six") << "csa"
                                 << "csa" << false << "Ctrl+Shift+Alt+Space"
                                 << "Invalid"
                                 << "Esc / Ctrl+W";
        QTest::newRow("long full") << "s"
                                   << "csa" << true << "Shift+Space"
                                   << "Ctrl+Shift+Alt+Space"
                                   << "Esc / Ctrl+W / Shift+Space";
    }
    void storedTriggers()
    {
        QFETCH(QString, normalSet);
        QFETCH(QString, fullSet);
        QFETCH(bool, triggerCloses);
        QFETCH(QString, normalCap);
        QFETCH(QString, fullCap);
        QFETCH(QString, closeRow);
        KeyPageFixture f;
        // All six modifier entries are written, the false ones too, so that no value already in
        // the store can slip into a data row. A normal set of "ca" stores key_ctrl and key_alt as
        // true and key_shift as false; the full-screen entries have the same names with _f added.
        for (const QChar m : QStringLiteral("csa")) {
            const QString name = m == u'c'   ? QStringLiteral("key_ctrl")
                                 : m == u's' ? QStringLiteral("key_shift")
                                             : QStringLiteral("key_alt");
            f.main().setValue(name, normalSet.contains(m));
            f.main().setValue(name + QStringLiteral("_f"), fullSet.contains(m));
        }
        f.user().setValue(QStringLiteral("use_trigger_key_close"), triggerCloses);
        f.build();
        QCOMPARE(f.cap("label_key_res_normal"), normalCap);
        QCOMPARE(f.cap("label_key_res_fullscreen"), fullCap);
        QCOMPARE(f.cap("label_right_close"), closeRow);
        QCOMPARE(f.child<QCheckBox>(QStringLiteral("checkBox_trigger_c"))->isChecked(), normalSet.contains(u'c'));
        QCOMPARE(f.child<QCheckBox>(QStringLiteral("checkBox_trigger_s_f"))->isChecked(), fullSet.contains(u's'));
        auto* n = f.child<QLabel>(QStringLiteral("label_key_res_normal"));
        auto* full = f.child<QLabel>(QStringLiteral("label_key_res_fullscreen"));
        QVERIFY(sameSize(n, full));
        QCOMPARE(n->maximumSize(), expectedCapSize(f, QStringLiteral("Invalid")));
        QCOMPARE(n->property("glim_key_display_width").toInt(), n->maximumWidth());
        QCOMPARE(full->property("glim_key_display_height").toInt(), full->maximumHeight());
        // Every fixed text is a cap display; none of them carries the trigger caps' stored size.
        const QStringList fixed{"Esc / Ctrl+W",    "Shift+Click",  "Alt+Click",
                                "Shift+Alt+Click", "Ctrl+Click",   "Alt+Arrow Key",
                                "Enter / Return",  "Double click", "0-9"};
        // The form writes these texts with spaces, as in "Shift + Click", while the cap reads
        // "Shift+Click". The label's own text must be empty, so the shown text is asked from
        // cap(). label_right_close is left out because it was compared with closeRow above.
        for (const char* name : {"label_right", "label_right_2", "label_right_3", "label_right_5", "label_right_10",
                                 "label_right_7", "label_right_4", "label_right_6"}) {
            auto* l = f.child<QLabel>(QLatin1String(name));
            QVERIFY2(fixed.contains(f.cap(name)), name);
            QVERIFY(l->text().isEmpty());
            QVERIFY(!l->property("glim_key_display_width").isValid());
        }
    }

    // Clicks: the caps follow in the fixed modifier order, "Invalid" marks equal sets, the Close row keeps the
    // stored set, the caps keep one size, and save writes the boxes as they stand.
    void clicks()
    {
        KeyPageFixture f;
        f.build();
        auto box = [&f](const char* name) { return f.child<QCheckBox>(QLatin1String(name)); };
        // Both sets start empty, so the full-screen row is off. Ctrl goes into the normal set
        // alone and the sets no longer look equal by their clicks, yet the cap stays "Invalid":
        // the row remains off until one of its own boxes is clicked.
        box("checkBox_trigger_c")->click();
        QCOMPARE(f.cap("label_key_res_normal"), QStringLiteral("Ctrl+Space"));
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Invalid"));
        // The first click in the full-screen row gives it a set of its own. That set holds just
        // the clicked Alt and not the Ctrl of the normal row, so the cap is "Alt+Space" and not
        // "Ctrl+Alt+Space".
        box("checkBox_trigger_a_f")->click();
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Alt+Space"));
        box("checkBox_trigger_s_f")->click();
        box("checkBox_trigger_c_f")->click();
        // Clicked Alt, Shift, Ctrl: shown in the fixed order.
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Ctrl+Shift+Alt+Space"));
        auto* n = f.child<QLabel>(QStringLiteral("label_key_res_normal"));
        auto* full = f.child<QLabel>(QStringLiteral("label_key_res_fullscreen"));
        QVERIFY(sameSize(n, full));
        QCOMPARE(n->maximumSize(), expectedCapSize(f, QStringLiteral("Invalid")));
        // The longest text decides the common width, so the normal cap is this wide although it
        // reads just "Ctrl+Space".
        QCOMPARE(n->maximumWidth(), KeyCapLayout(QStringLiteral("Ctrl+Shift+Alt+Space"), full->font()).size.width());
        box("checkBox_trigger_c_f")->click();
        box("checkBox_trigger_s_f")->click();
        // Normal made equal to the full-screen set: the full-screen cap shows "Invalid".
        box("checkBox_trigger_c")->click();
        QCOMPARE(f.cap("label_key_res_normal"), QStringLiteral("Space"));
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Alt+Space"));
        box("checkBox_trigger_a")->click();
        QCOMPARE(f.cap("label_key_res_normal"), QStringLiteral("Alt+Space"));
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Invalid"));
        QCOMPARE(f.cap("label_right_close"), QStringLiteral("Esc / Ctrl+W / Space"));
        QVERIFY(sameSize(n, full));
        QCOMPARE(n->maximumSize(), expectedCapSize(f, QStringLiteral("Invalid")));
        // Shift in the full row differs from the normal set; unchecking it again is "Invalid" once more.
        box("checkBox_trigger_s_f")->click();
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Shift+Alt+Space"));
        box("checkBox_trigger_s_f")->click();
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Invalid"));
        f.page->save();
        // At the end both rows have Alt checked and the other two off. The equal sets are written
        // as they are, and equal sets are what makes the full-screen row read as off when the page
        // is built again.
        for (const char* key : {"key_alt", "key_alt_f"})
            QCOMPARE(f.main().value(QLatin1String(key)).toBool(), true);
        for (const char* key : {"key_ctrl", "key_shift", "key_ctrl_f", "key_shift_f"})
            QCOMPARE(f.main().value(QLatin1String(key)).toBool(), false);
    }

    // One row's change never rewrites the other: a full-screen row that is off stays off when the normal row gets a
    // modifier (its boxes as they stand would mean a bare Space), and a full-screen set of its own comes back once
    // the normal set stops colliding with it.
    void rowsKeepTheirMeaning_data()
    {
        // The click column lists boxes of the normal row, clicked in the order given; the
        // full-screen boxes are not clicked in this test. The saved sets are collected in the
        // order c, s, a, so Ctrl with Alt has to be written "ca" and not "ac".
        QTest::addColumn<QString>("storedNormal");
        QTest::addColumn<QString>("storedFull");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("normalCap");
        QTest::addColumn<QString>("fullCap");
        QTest::addColumn<QString>("savedNormal");
        QTest::addColumn<QString>("savedFull");
        QTest::newRow("defaults, Shift for normal") << ""
                                                    << ""
                                                    << "s"
                                                    << "Shift+Space"
                                                    << "Invalid"
                                                    << "s"
                                                    << "s";
        QTest::newRow("defaults, Ctrl for normal") << ""
                                                   << ""
                                                   << "c"
                                                   << "Ctrl+Space"
                                                   << "Invalid"
                                                   << "c"
                                                   << "c";
        // Equal sets mean that the full-screen row starts off. The clicks take the normal set from
        // a through ca to c, and the off row must be saved as c too. Had it kept its old a, the
        // sets would differ and Alt+Space would become a full-screen trigger.
        QTest::newRow("off, normal changed twice") << "a"
                                                   << "a"
                                                   << "c,a"
                                                   << "Ctrl+Space"
                                                   << "Invalid"
                                                   << "c"
                                                   << "c";
        QTest::newRow("own set, collision") << ""
                                            << "c"
                                            << "c"
                                            << "Ctrl+Space"
                                            << "Invalid"
                                            << "c"
                                            << "c";
        // The full-screen set c gives way to "Invalid" while the normal set is c as well, and is
        // back once the second click empties the normal set. A collision must therefore not
        // overwrite a set of the row's own, unlike the row above that was off from the start.
        QTest::newRow("own set, collision undone") << ""
                                                   << "c"
                                                   << "c,c"
                                                   << "Space"
                                                   << "Ctrl+Space"
                                                   << ""
                                                   << "c";
        QTest::newRow("own set, normal elsewhere") << ""
                                                   << "c"
                                                   << "s"
                                                   << "Shift+Space"
                                                   << "Ctrl+Space"
                                                   << "s"
                                                   << "c";
    }
    // Checks the caps after the clicks, then the saved sets, then the caps of a page built a
    // second time. That last step shows that the saved sets carry the whole meaning: an off row is
    // stored equal to the normal one and so comes back as "Invalid".
    void rowsKeepTheirMeaning()
    {
        QFETCH(QString, storedNormal);
        QFETCH(QString, storedFull);
        QFETCH(QString, click);
        QFETCH(QString, normalCap);
        QFETCH(QString, fullCap);
        QFETCH(QString, savedNormal);
        QFETCH(QString, savedFull);
        KeyPageFixture f;
        for (const QString m : {"c", "s", "a"}) {
            const QString name = m == "c" ? "key_ctrl" : m == "s" ? "key_shift" : "key_alt";
            f.main().setValue(name, storedNormal.contains(m));
            f.main().setValue(name + "_f", storedFull.contains(m));
        }
        f.build();
        for (const QString& m : click.split(',', Qt::SkipEmptyParts))
            f.child<QCheckBox>("checkBox_trigger_" + m)->click();
        QCOMPARE(f.cap("label_key_res_normal"), normalCap);
        QCOMPARE(f.cap("label_key_res_fullscreen"), fullCap);
        f.page->save();
        QString normal, full;
        for (const QString m : {"c", "s", "a"}) {
            const QString name = m == "c" ? "key_ctrl" : m == "s" ? "key_shift" : "key_alt";
            if (f.main().value(name).toBool())
                normal += m;
            if (f.main().value(name + "_f").toBool())
                full += m;
        }
        QCOMPARE(normal, savedNormal);
        QCOMPARE(full, savedFull);
        // Built again from what was saved, the page shows the same.
        f.build();
        QCOMPARE(f.cap("label_key_res_normal"), normalCap);
        QCOMPARE(f.cap("label_key_res_fullscreen"), fullCap);
    }

    // Theme: the frame's panel colours and the caps drawn again dark, same geometry.
    void theme()
    {
        KeyPageFixture f;
        f.build();
        auto* n = f.child<QLabel>(QStringLiteral("label_key_res_normal"));
        const QSize before = n->maximumSize();
        // The picture is kept as a QImage before the theme changes, because the label shows a new
        // one afterwards. Comparing two images compares their pixels, so the check below fails if
        // the cap was not drawn again.
        const QImage light = n->pixmap().toImage();
        f.page->updateTheme(1);
        QCOMPARE(f.child<QFrame>(QStringLiteral("frame_trigger"))->property("theme_background_color").value<QColor>(),
                 app_theme::getColorForTheme(24, 1));
        QCOMPARE(n->maximumSize(), before);
        QVERIFY(n->pixmap().toImage() != light);
        QCOMPARE(n->pixmap().size(), light.size());
    }

    void metrics_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void metrics()
    {
        QFETCH(double, dpr);
        KeyPageFixture f;
        // The page is built at ratio 1 and then moved to the ratio under test, so the sizes have
        // to follow updateDPR and not just the build. int() cuts off fractions: at 1.5 the boxes
        // are at least 97 wide (from 97.5), the margins 24 and 21, the spacing 18 and the captions
        // 45 high.
        f.build(1.0);
        f.page->updateDPR(dpr);
        // 65 x dpr, or wider where the font needs it; one width for all six.
        const QList<QCheckBox*> boxes = f.child<QFrame>(QStringLiteral("frame_trigger"))->findChildren<QCheckBox*>();
        QCOMPARE(boxes.size(), 6);
        for (QCheckBox* box : boxes) {
            QCOMPARE(box->maximumWidth(), boxes.first()->maximumWidth());
            QCOMPARE(box->minimumWidth(), box->maximumWidth());
            QVERIFY(box->maximumWidth() >= int(65 * dpr));
            QVERIFY(box->maximumWidth() >= box->sizeHint().width());
        }
        QCOMPARE(f.child<QLabel>(QStringLiteral("label_normal"))->maximumWidth(),
                 f.child<QLabel>(QStringLiteral("label_full"))->maximumWidth());
        // -1 stands for no caption seen yet; the first one found sets the width that the others
        // are held to. The check after the loop fails if no caption was found, as the comparisons
        // inside would then not have run.
        int width = -1;
        for (QScrollArea* area : f.page->findChildren<QScrollArea*>()) {
            const int m16 = int(16 * dpr), m14 = int(14 * dpr);
            QCOMPARE(area->widget()->layout()->contentsMargins(), QMargins(m16, m14, m16, m14));
            QCOMPARE(area->widget()->layout()->spacing(), int(12 * dpr));
            for (QLabel* l : area->widget()->findChildren<QLabel*>()) {
                if (!l->objectName().startsWith(QLatin1String("fixed_width")))
                    continue;
                QCOMPARE(l->maximumHeight(), int(30 * dpr));
                if (width < 0)
                    width = l->maximumWidth();
                QCOMPARE(l->maximumWidth(), width); // one caption width over all tabs
            }
            for (QLineEdit* e : area->widget()->findChildren<QLineEdit*>())
                QCOMPARE(e->maximumHeight(), int(30 * dpr));
        }
        QVERIFY(width > 0);
        auto* n = f.child<QLabel>(QStringLiteral("label_key_res_normal"));
        QCOMPARE(n->font().pixelSize(), int(12 * dpr));
        QCOMPARE(n->maximumSize(), expectedCapSize(f, QStringLiteral("Invalid")));
    }

    // Loading: stored values shown as they are, duplicates and Space included; a shortcut missing from the store
    // leaves its editor empty and out of the table.
    void loading()
    {
        KeyPageFixture f;
        // F5 is the sequence of reload as well, so two editors show the same one. Duplicates are
        // refused when a key is recorded, as translated() shows, but not when stored values are
        // loaded.
        f.main().setValue(QStringLiteral("Keyboard/get_focus"), QStringLiteral("F5"));
        f.main().setValue(QStringLiteral("Keyboard/img_change_view"), QStringLiteral("Shift+Space"));
        // The entry is removed, not set to an empty string. Its editor then drops out of
        // editorTable(), which leaves 100 of the 101 editors, and save() must not create the entry
        // again.
        f.main().remove(QStringLiteral("Keyboard/web_view_image"));
        f.main().setValue(QStringLiteral("Keyboard/web_view_source"), QStringLiteral("Ctrl+Shift+Left"));
        f.build();
        QCOMPARE(f.editor("reload")->keySequence(), QKeySequence(Qt::Key_F5));
        QCOMPARE(f.editor("get_focus")->keySequence(), QKeySequence(Qt::Key_F5));
        QCOMPARE(f.editor("img_change_view")->keySequence(), QKeySequence(Qt::SHIFT | Qt::Key_Space));
        QCOMPARE(f.editor("web_view_source")->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left));
        QCOMPARE(f.editor("show_settings_wnd")->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QVERIFY(f.editor("web_view_image")->keySequence().isEmpty());
        QCOMPARE(f.page->editorTable().size(), 100);
        QVERIFY(!f.page->editorTable().contains(QStringLiteral("Keyboard/web_view_image")));
        QCOMPARE(f.page->editorTable().value(QStringLiteral("Keyboard/reload")), f.editor("reload"));
        QCOMPARE(f.child<QTabWidget>(QStringLiteral("tabWidget"))->currentIndex(), 0);
        // No text stays selected in an editor.
        f.lineEdit("reload")->selectAll();
        QVERIFY(!f.lineEdit("reload")->hasSelectedText());
        f.page->save();
        QVERIFY(!f.main().contains(QStringLiteral("Keyboard/web_view_image")));
        QCOMPARE(f.main().value(QStringLiteral("Keyboard/get_focus")).toString(), QStringLiteral("F5"));
        QCOMPARE(f.main().value(QStringLiteral("Keyboard/img_change_view")).toString(), QStringLiteral("Shift+Space"));
    }

    // With a translation that names keys differently, the stored sequences still load, duplicates are still found,
    // and saving without a change writes back exactly what was stored.
    void translated()
    {
        // Declared before the fixture so that it outlives the page, and installed before build()
        // so that the page is built with the translated names.
        KeyNamesTranslator german;
        QVERIFY(QCoreApplication::installTranslator(&german));
        KeyPageFixture f;
        f.main().sync();
        QMap<QString, QString> before;
        f.main().beginGroup(QStringLiteral("Keyboard"));
        for (const QString& k : f.main().allKeys())
            before.insert(k, f.main().value(k).toString());
        f.main().endGroup();
        f.build();
        QCOMPARE(f.editor("go_prev")->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Left));
        QCOMPARE(f.lineEdit("go_prev")->text(), QStringLiteral("Strg+Links"));
        QCOMPARE(f.editor("media_go_start")->keySequence(), QKeySequence(Qt::Key_Home));
        // Under this translator the native text "Left" names the media key Back, while the arrow
        // key is called Links. Getting Key_Left here shows that stored text is read in its
        // portable form.
        QCOMPARE(f.editor("media_backward")->keySequence(), QKeySequence(Qt::Key_Left));
        QCOMPARE(f.child<QLabel>(QStringLiteral("fixed_width_label_img_zoom_in"))->text(),
                 QStringLiteral("Vergrößern:"));
        QCOMPARE(f.cap("label_key_res_fullscreen"), QStringLiteral("Ungültig"));
        QVERIFY(KeyCapLayout(QStringLiteral("Ungültig"), QApplication::font()).invalid);
        // A duplicate of a Common shortcut recorded in Folder is refused, whatever the shown names.
        QSignalSpy messages(f.page.get(), &SettingsPage::sigShowInfoText);
        // go_prev in the Common tab already holds Ctrl+Left. The recorded key is refused with one
        // message and the editor stays empty; the message names the sequence in portable form, not
        // as Strg+Links.
        QTest::keyClick(f.editor("folder_sort"), Qt::Key_Left, Qt::ControlModifier);
        QVERIFY(f.editor("folder_sort")->keySequence().isEmpty());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Duplicated shortcut: Ctrl+Left"));
        f.page->save();
        f.main().beginGroup(QStringLiteral("Keyboard"));
        QMap<QString, QString> after;
        for (const QString& k : f.main().allKeys())
            after.insert(k, f.main().value(k).toString());
        f.main().endGroup();
        // Whole maps are compared, so this also catches entries that were added or lost, and it
        // shows that the refused key changed nothing in the store.
        QCOMPARE(after, before);
        // Uninstalled so that tests run later in the same process get the untranslated key names
        // again.
        QCoreApplication::removeTranslator(&german);
    }
};

GLIM_TEST_CLASS(TestKeyPage)
#include "tst_keypage.moc"
