// The custom control editor: its form, texts, sizes at a ratio, colours, loading and editing values.
#include "controlsformwalk.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/elidedlabel.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "uikit/themes/apptheme.h"

#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {
// The editor's tree right after construction; the shared editors are entered no further.
const char* const kEditorForm[] = {
    "gridLayout_2 | QGridLayout | SettingsWndControlsDetail | on SettingsWndControlsDetail |  | s6 m0,0,0,0",
    "stackedWidget | QStackedWidget | SettingsWndControlsDetail | gridLayout_2 (0,0) |  | ",
    "page_intro | QWidget | stackedWidget | page 0 |  | ",
    "verticalLayout | QVBoxLayout | page_intro | on page_intro |  | s6 m9,9,9,9",
    "horizontalLayout_2 | QHBoxLayout | - | verticalLayout #0 |  | s6 m0,0,0,0",
    " | QSpacerItem | - | horizontalLayout_2 #0 |  | 40x20 7/1",
    "pushButton_intro_add | QPushButton | page_intro | horizontalLayout_2 #1 | \ue91c | ",
    " | QSpacerItem | - | horizontalLayout_2 #2 |  | 40x20 7/1",
    " | QSpacerItem | - | verticalLayout #1 |  | 20x241 1/7",
    "page_add | QWidget | stackedWidget | page 1 |  | hidden",
    "verticalLayout_add | QVBoxLayout | page_add | on page_add |  | s4 m0,0,0,0",
    "widget_hero | QWidget | page_add | verticalLayout_add #0 |  | ",
    "verticalLayout_hero | QVBoxLayout | widget_hero | on widget_hero |  | s2 m0,0,0,0",
    "horizontalLayout_hero_title | QHBoxLayout | - | verticalLayout_hero #0 |  | s6 m0,0,0,0",
    "toolButton_add_icon | QToolButton | widget_hero | horizontalLayout_hero_title #0 |  | ",
    "label_exe | ElidedLabel | widget_hero | horizontalLayout_hero_title #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_hero_title #2 |  | 0x0 7/1",
    "label_status | QLabel | widget_hero | horizontalLayout_hero_title #3 | Custom | ",
    "label_subtitle | QLabel | widget_hero | verticalLayout_hero #1 | Custom Control | ",
    "line_divider | QFrame | widget_hero | verticalLayout_hero #2 |  | ",
    "label_title_formats | QLabel | page_add | verticalLayout_add #1 | Formats | ",
    "formatEditor | CapabilityTagEditor | page_add | verticalLayout_add #2 |  | ",
    "lineEdit_extension | QLineEdit | page_add | verticalLayout_add #3 |  | hidden",
    "widget_header_program | QWidget | page_add | verticalLayout_add #4 |  | ",
    "horizontalLayout_header_program | QHBoxLayout | widget_header_program | on widget_header_program |  | s6 m0,0,0,0",
    "label_title_program | QLabel | widget_header_program | horizontalLayout_header_program #0 | Path | ",
    " | QSpacerItem | - | horizontalLayout_header_program #1 |  | 40x20 7/1",
    "toolButton_browse | QToolButton | widget_header_program | horizontalLayout_header_program #2 | \ue904 | ",
    "widget_program_content | QWidget | page_add | verticalLayout_add #5 |  | ",
    "horizontalLayout_program_content | QHBoxLayout | widget_program_content | on widget_program_content |  | s0 "
    "m0,0,0,0",
    "label_detail_command_path | QLabel | widget_program_content | horizontalLayout_program_content #0 | No program "
    "selected | ",
    " | CapabilityArgumentsEditor | page_add | verticalLayout_add #6 |  | ",
    "widget_header_arguments | QWidget | page_add | verticalLayout_add #7 |  | hidden",
    "horizontalLayout_header_arguments | QHBoxLayout | widget_header_arguments | on widget_header_arguments |  | s6 "
    "m0,0,0,0",
    "label_title_arguments | QLabel | widget_header_arguments | horizontalLayout_header_arguments #0 | Arguments | ",
    " | QSpacerItem | - | horizontalLayout_header_arguments #1 |  | 40x20 7/1",
    "legacy_pushButton_insert_variable | QPushButton | widget_header_arguments | horizontalLayout_header_arguments #2 "
    "| + Variable | ",
    "legacy_label_preview | QLabel | widget_header_arguments | horizontalLayout_header_arguments #3 |  | ",
    "legacy_lineEdit_args | QLineEdit | page_add | verticalLayout_add #8 |  | hidden",
    "label_title_note | QLabel | page_add | verticalLayout_add #9 | Note | ",
    "lineEdit_note | QLineEdit | page_add | verticalLayout_add #10 | Personal note or remarks... | ",
    " | QSpacerItem | - | verticalLayout_add #11 |  | 20x40 1/7",
    "pushButton_edit | QPushButton | page_add | verticalLayout_add #12 |  | hidden",
    "pushButton_row_remove | QPushButton | page_add | verticalLayout_add #13 |  | hidden",
};

// Class names at which walkForm() stops descending. Such a widget still gets its own row, like
// formatEditor, but its children get none, so a change inside either shared editor leaves
// kEditorForm valid.
const QStringList kOpaque{QStringLiteral("CapabilityTagEditor"), QStringLiteral("CapabilityArgumentsEditor")};

// Searches all descendants, not just direct children, for one that has this object name and is a
// T. T may be a base class, which lets one loop fetch push buttons and tool buttons alike as
// QAbstractButton. The result is null if the name or the type doesn't match.
template <class T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}
} // namespace

// Every test builds its own editor, so values, theme and ratio don't carry over from one to the
// next. What does outlive an editor is the choose function, which is static.
class TestControlsEditor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function, and also when a failed check returned early. It
    // matters after choosingAProgram(), whose function holds a reference to a local variable that
    // is gone once the test ends.
    void cleanup() { SettingsWndControlsDetail::setChooseFunction({}); }

    void formAfterConstruction()
    {
        // Declared before the editor so that it is destroyed after it: the argument field inside
        // the editor points to this object until then.
        QCompleter completer(QStringList{QStringLiteral("${input_file}")});
        SettingsWndControlsDetail editor(&completer);
        QCOMPARE(editor.objectName(), QStringLiteral("SettingsWndControlsDetail"));
        QCOMPARE(editor.size(), QSize(444, 238));
        QStringList expected;
        for (const char* row : kEditorForm)
            expected << QString::fromUtf8(row);
        const QStringList rows = controlstest::walkForm(&editor, kOpaque);
        // Runs to the longer of the two lists. value(i) gives an empty string past the end, so a
        // missing or additional widget fails at its own row with the text printed, where comparing
        // the sizes would only tell that they differ.
        for (int i = 0; i < qMax(rows.size(), expected.size()); ++i)
            QCOMPARE(rows.value(i), expected.value(i));
        // Page 0 is page_intro, which agrees with the table listing page_add as hidden.
        QCOMPARE(child<QStackedWidget>(&editor, "stackedWidget")->currentIndex(), 0);
        QCOMPARE(child<QPushButton>(&editor, "pushButton_intro_add")->toolTip(),
                 QStringLiteral("Select executable file path"));
        QCOMPARE(child<QToolButton>(&editor, "toolButton_browse")->toolTip(), QStringLiteral("Choose Application"));
        QCOMPARE(child<QToolButton>(&editor, "toolButton_add_icon")->toolTip(), QStringLiteral("Choose Application"));
        QCOMPARE(child<ElidedLabel>(&editor, "label_exe")->elideMode(), Qt::ElideMiddle);
        QVERIFY(editor.formatsEditor());
        QCOMPARE(editor.formatsEditor()->objectName(), QStringLiteral("formatEditor"));
        // This field lies inside an opaque editor, so the table can't vouch for it. Its existence
        // is checked first because the next check dereferences it, and that one compares
        // addresses: the field must use the very completer passed in, not a copy.
        QCOMPARE(editor.argumentsEditor()->findChild<QLineEdit*>(QStringLiteral("lineEdit_args")) != nullptr, true);
        QCOMPARE(editor.argumentsEditor()->findChild<QLineEdit*>(QStringLiteral("lineEdit_args"))->completer(),
                 &completer);
        QVERIFY(editor.argumentsEditor()->findChild<QLabel*>(QStringLiteral("label_preview")));
        // A new editor: nothing chosen, the input file as the only argument.
        QVERIFY(editor.executable().isEmpty() && editor.extensions().isEmpty() && editor.note().isEmpty());
        QCOMPARE(editor.arguments(), QStringList{"${input_file}"});
        QCOMPARE(editor.argumentsEditor()->text(), QStringLiteral("${input_file}"));
        // Colour 15 marks the path line while no program is set; coloursPerTheme() shows it
        // changing to colour 3 once there is one.
        QCOMPARE(editor.pathLabel()->palette().color(QPalette::WindowText), app_theme::getColorForTheme(15, 0));
        QVERIFY(editor.pathLabel()->toolTip().isEmpty());
    }

    void sizesAtARatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("square");
        QTest::addColumn<int>("iconSquare");
        QTest::addColumn<int>("noteHeight");
        QTest::addColumn<int>("titleFont");
        QTest::addColumn<int>("exeFont");
        QTest::addColumn<int>("smallFont");
        QTest::addColumn<int>("glyphFont");
        QTest::addColumn<int>("spacing");
        QTest::newRow("1") << 1.0 << 30 << 22 << 30 << 12 << 15 << 11 << 22 << 10;
        // This row tells the rounding rules apart. The squares round up: 30 * 1.25 = 37.5 gives
        // 38, and 22 * 1.25 = 27.5 gives 28. The other values are cut off: the note height 37.5
        // gives 37, the glyph font 27.5 gives 27, the program name's font 15 * 1.25 = 18.75 gives
        // 18, and the spacing 12.5 gives 12.
        QTest::newRow("1.25") << 1.25 << 38 << 28 << 37 << 15 << 18 << 13 << 27 << 12;
        QTest::newRow("1.5") << 1.5 << 45 << 33 << 45 << 18 << 22 << 16 << 33 << 15;
    }
    void sizesAtARatio()
    {
        QFETCH(double, ratio);
        QFETCH(int, square);
        QFETCH(int, iconSquare);
        QFETCH(int, noteHeight);
        QFETCH(int, titleFont);
        QFETCH(int, exeFont);
        QFETCH(int, smallFont);
        QFETCH(int, glyphFont);
        QFETCH(int, spacing);
        SettingsWndControlsDetail editor(nullptr);
        editor.updateDPR(ratio);
        for (const char* name : {"pushButton_intro_add", "toolButton_add_icon", "toolButton_browse"}) {
            auto* b = child<QAbstractButton>(&editor, name);
            // Equal minimum and maximum pin the button to the square, so a layout can neither
            // stretch nor squeeze it.
            QCOMPARE(b->minimumSize(), QSize(square, square));
            QCOMPARE(b->maximumSize(), QSize(square, square));
        }
        QCOMPARE(child<QToolButton>(&editor, "toolButton_add_icon")->iconSize(), QSize(iconSquare, iconSquare));
        QCOMPARE(child<QAbstractButton>(&editor, "toolButton_browse")->font().pixelSize(), glyphFont);
        QCOMPARE(child<QAbstractButton>(&editor, "pushButton_intro_add")->font().pixelSize(), glyphFont);
        QCOMPARE(child<QLineEdit>(&editor, "lineEdit_note")->height(), noteHeight);
        QCOMPARE(child<QLineEdit>(&editor, "lineEdit_note")->font().pixelSize(), titleFont);
        for (const char* name :
             {"label_title_formats", "label_title_program", "label_title_arguments", "label_title_note"}) {
            QCOMPARE(child<QLabel>(&editor, name)->font().pixelSize(), titleFont);
            QVERIFY(child<QLabel>(&editor, name)->font().bold());
        }
        QCOMPARE(child<QLabel>(&editor, "label_exe")->font().pixelSize(), exeFont);
        QCOMPARE(child<QLabel>(&editor, "label_exe")->font().weight(), QFont::Bold);
        QCOMPARE(child<QLabel>(&editor, "label_status")->font().pixelSize(), smallFont);
        QCOMPARE(child<QLabel>(&editor, "label_subtitle")->font().pixelSize(), smallFont);
        QCOMPARE(editor.pathLabel()->font().pixelSize(), titleFont);
        QCOMPARE(child<QWidget>(&editor, "page_add")->layout()->spacing(), spacing);
        const QMargins intro = child<QWidget>(&editor, "page_intro")->layout()->contentsMargins();
        // Only top and bottom grow with the ratio, and they are cut off to whole pixels: 6 * 1.25
        // = 7.5 gives 7, and 6 * 1.5 gives 9.
        QCOMPARE(intro, QMargins(0, int(6 * ratio), 0, int(6 * ratio)));
    }

    void coloursPerTheme()
    {
        SettingsWndControlsDetail editor(nullptr);
        // Both themes go through the same editor, so the second pass also proves that the colours
        // of the first are replaced.
        for (const int theme : {0, 1}) {
            editor.updateTheme(theme);
            // Looks the label up and reads its palette anew on every call, so the same name can be
            // checked before and after setData().
            auto color = [&](const char* name) {
                return child<QLabel>(&editor, name)->palette().color(QPalette::WindowText);
            };
            QCOMPARE(color("label_exe"), app_theme::getColorForTheme(3, theme));
            QCOMPARE(color("label_subtitle"), app_theme::getColorForTheme(4, theme));
            QCOMPARE(color("label_status"), app_theme::getColorForTheme(1, theme));
            QCOMPARE(color("label_title_note"), app_theme::getColorForTheme(3, theme));
            QCOMPARE(color("label_detail_command_path"), app_theme::getColorForTheme(15, theme));
            // Loading a path must recolour the path line by itself, with no further updateTheme()
            // call.
            editor.setData(QStringLiteral("/opt/run.sh"), {}, {}, {});
            QCOMPARE(color("label_detail_command_path"), app_theme::getColorForTheme(3, theme));
            // Back to no program, because the next pass expects colour 15 on the path line right
            // after updateTheme(). With the path left in place it would find colour 3.
            editor.setData(QString(), {}, {}, {});
        }
    }

    void loadingValues()
    {
        SettingsWndControlsDetail editor(nullptr);
        // Created after the editor, so anything emitted during construction isn't counted.
        QSignalSpy changed(&editor, &SettingsWndControlsDetail::sigDataChanged);
        editor.setData(QStringLiteral("/opt/tool.portable.exe"), {QStringLiteral("PNG"), QStringLiteral("jpg")},
                       {QStringLiteral("-v"), QStringLiteral("${input_file}")}, QStringLiteral("mine"));
        // Once from the plain formats field (lower-cased, sorted), once at the end.
        QCOMPARE(changed.size(), 2);
        // The two sides hold different forms of one input: extensions() returns the normalised
        // list, while the chip editor keeps the spelling and order it was given.
        QCOMPARE(editor.extensions(), (QStringList{"jpg", "png"}));
        QCOMPARE(editor.formatsEditor()->values(), (QStringList{"PNG", "jpg"}));
        QCOMPARE(editor.arguments(), (QStringList{"-v", "${input_file}"}));
        // A non-empty program path is what moves the editor from the intro page to page 1.
        QCOMPARE(child<QStackedWidget>(&editor, "stackedWidget")->currentIndex(), 1);
        // No shell icon for a missing program: the hero button names it.
        QCOMPARE(child<QToolButton>(&editor, "toolButton_add_icon")->text(), QStringLiteral("tool.portable"));
        // The label shows the whole file name, whereas the button above drops the last suffix
        // only: "tool.portable.exe" becomes "tool.portable", not "tool".
        QCOMPARE(child<QLabel>(&editor, "label_exe")->text(), QStringLiteral("tool.portable.exe"));
        QCOMPARE(editor.pathLabel()->toolTip(), QStringLiteral("/opt/tool.portable.exe"));
        // The shown path contains zero-width spaces (U+200B), which allow a line break inside a
        // long path. They are taken out of the returned copy before comparing; the tooltip holds
        // the plain path.
        QCOMPARE(editor.pathLabel()->text().remove(QChar(0x200B)), QStringLiteral("/opt/tool.portable.exe"));

        changed.clear();
        editor.setData(QStringLiteral("/opt/tool.portable.exe"), {QStringLiteral("jpg"), QStringLiteral("png")},
                       {QStringLiteral("-v"), QStringLiteral("${input_file}")}, QStringLiteral("  padded  "));
        // The note loses its surrounding blanks, so what is read back can differ from what was
        // loaded.
        QCOMPARE(editor.note(), QStringLiteral("padded"));
        QVERIFY(changed.size() >= 1); // always reports, also when little changed

        // An edit in the chip editor is stored as received and always reported.
        changed.clear();
        // Emitting the chip editor's signal directly stands in for a user's edit. Unlike
        // setData(), this route neither lower-cases nor sorts, so "PNG" stays first and in
        // capitals.
        emit editor.formatsEditor()->sigValuesEdited({QStringLiteral("PNG"), QStringLiteral("jpg")});
        QCOMPARE(editor.extensions(), (QStringList{"PNG", "jpg"}));
        QCOMPARE(changed.size(), 1);
        // The same list a second time still counts as a change: there is no comparison with the
        // stored value.
        emit editor.formatsEditor()->sigValuesEdited({QStringLiteral("PNG"), QStringLiteral("jpg")});
        QCOMPARE(changed.size(), 2);
        // The hidden plain field follows the chip editor, with four spaces between formats.
        QCOMPARE(child<QLineEdit>(&editor, "lineEdit_extension")->text(), QStringLiteral("PNG    jpg"));
    }

    void choosingAProgram()
    {
        SettingsWndControlsDetail editor(nullptr);
        QString chosen = QStringLiteral("/usr/bin/env");
        // Replaces the file dialog. It captures chosen by reference, so the test sets the next
        // answer by assigning to it. A wrong title or filter yields an empty path, which counts as
        // a cancel and makes the checks on the chosen program fail.
        SettingsWndControlsDetail::setChooseFunction([&chosen](QWidget*, const QString& title, const QString& filter) {
            return title == QStringLiteral("Choose Application") && filter == QStringLiteral("Programs (*)")
                       ? chosen
                       : QString();
        });
        QSignalSpy changed(&editor, &SettingsWndControlsDetail::sigDataChanged);
        // Cancelled: nothing changes.
        chosen.clear();
        QTest::mouseClick(child<QPushButton>(&editor, "pushButton_intro_add"), Qt::LeftButton);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(child<QStackedWidget>(&editor, "stackedWidget")->currentIndex(), 0);
        chosen = QStringLiteral("/usr/bin/env");
        // Choosing from the intro page reports once, in contrast to the two reports of the first
        // setData() in loadingValues().
        QTest::mouseClick(child<QPushButton>(&editor, "pushButton_intro_add"), Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(child<QStackedWidget>(&editor, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(editor.executable(), chosen);
        QCOMPARE(editor.arguments(), QStringList{"${input_file}"});

        // Empty arguments and a blank input: the input file comes back as the one argument.
        editor.setData(chosen, {}, {}, {});
        // setData() takes an empty argument list literally; the input file is put back only when a
        // program is chosen.
        QVERIFY(editor.arguments().isEmpty());
        chosen = QStringLiteral("/usr/bin/true");
        QTest::mouseClick(child<QToolButton>(&editor, "toolButton_browse"), Qt::LeftButton);
        QCOMPARE(editor.executable(), chosen);
        QCOMPARE(editor.arguments(), QStringList{"${input_file}"});

        // A Windows script is refused on the spot: the program stays, and the path line says why.
        const int changes = changed.size();
        chosen = QStringLiteral("/opt/tools/setup.bat");
        QTest::mouseClick(child<QToolButton>(&editor, "toolButton_browse"), Qt::LeftButton);
        QCOMPARE(editor.executable(), QStringLiteral("/usr/bin/true"));
        QCOMPARE(changed.size(), changes);
        // The refusal replaces the path in the label, so for now the label and executable()
        // disagree: the label speaks of setup.bat while the program is still /usr/bin/true.
        QVERIFY(editor.pathLabel()->text().contains(QStringLiteral("setup.bat")));
        QVERIFY(editor.pathLabel()->text().contains(QStringLiteral("Windows script")));
    }

    void heroHidden()
    {
        SettingsWndControlsDetail editor(nullptr);
        editor.setData(QStringLiteral("/opt/x"), {}, {}, {});
        editor.setHeroHidden(true);
        // isHidden() reads the widget's own hidden flag. The editor is never shown here, so
        // isVisible() would be false in either state and prove nothing.
        QVERIFY(child<QWidget>(&editor, "widget_hero")->isHidden());
        // Index 11 is the spacer listed as "verticalLayout_add #11" in kEditorForm. An item
        // inserted above it shifts the index, and spacerItem() returns null for an item that isn't
        // a spacer.
        auto spacer = [&editor] {
            QLayout* l = child<QWidget>(&editor, "page_add")->layout();
            return l->itemAt(11)->spacerItem();
        };
        // With the hero hidden the spacer collapses to a fixed zero height, so it no longer claims
        // spare room at the bottom of the page.
        QCOMPARE(spacer()->sizeHint(), QSize(0, 0));
        QCOMPARE(spacer()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        editor.setHeroHidden(false);
        QVERIFY(!child<QWidget>(&editor, "widget_hero")->isHidden());
        // Showing the hero again restores the height of 40 and the vertical stretch, but the width
        // is now 0, not the 20 of the freshly built form.
        QCOMPARE(spacer()->sizeHint(), QSize(0, 40));
        QCOMPARE(spacer()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc has to be included below it, under
// this file's base name.
GLIM_TEST_CLASS(TestControlsEditor)
#include "tst_controlseditor.moc"
