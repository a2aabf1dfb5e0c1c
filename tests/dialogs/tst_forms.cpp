// The four forms, object by object in build order: name, class, parent widget, place and text right after the form
// was built (the dialogs' own set-up has not run yet).
#include "formwalk.h"
#include "support/testsupport.h"

#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "ui_basedlg.h"
#include "windows/aboutdlg.h"

#include <QDialog>
#include <QTest>

namespace {
// Each row reads name | class | parent widget | place | text and is compared as one plain string,
// spaces included. A layout installed on a widget has that widget as its parent and "on X" as its
// place; a layout nested in another one has "-" as its parent, as Layout_links_container does.
// Places are (row,column) in a grid, #n in a box and page n in a stack. A spacer has an empty
// name, and its last column holds size and policies, such as 40x20 Expanding/Minimum. Row order
// counts, so an object moved in the form has to move here too.
const char* const kAboutRows[] = {
    "gridLayout | QGridLayout | AboutDlg | on AboutDlg | ",
    "wnd_title_x | QWidget | AboutDlg | gridLayout (0,0) | ",
    "_2 | QHBoxLayout | wnd_title_x | on wnd_title_x | ",
    "label_title_text | QLabel | wnd_title_x | _2 #0 | About Glim",
    " | QSpacerItem | - | _2 #1 | 40x20 Expanding/Minimum",
    "pushButton_return_from_foss | QPushButton | wnd_title_x | _2 #2 | ",
    "pushButton_close | QPushButton | wnd_title_x | _2 #3 | ",
    "stackedWidget | QStackedWidget | AboutDlg | gridLayout (1,0) | ",
    "page_info | QWidget | stackedWidget | page 0 | ",
    "gridLayout_3 | QGridLayout | page_info | on page_info | ",
    "scrollArea | QScrollArea | page_info | gridLayout_3 (0,0) | ",
    "scrollAreaContainer | QWidget | qt_scrollarea_viewport | scroll widget | ",
    "gridLayout_2 | QGridLayout | scrollAreaContainer | on scrollAreaContainer | ",
    "Layout_logo_container | QVBoxLayout | - | gridLayout_2 (0,0) | ",
    "wnd_big_logo | QWidget | scrollAreaContainer | Layout_logo_container #0 | ",
    "horizontalLayout | QHBoxLayout | wnd_big_logo | on wnd_big_logo | ",
    " | QSpacerItem | - | horizontalLayout #0 | 273x20 Expanding/Minimum",
    "label_head | ClickLabel | wnd_big_logo | horizontalLayout #1 | ",
    " | QSpacerItem | - | horizontalLayout #2 | 272x20 Expanding/Minimum",
    "label_head_text | QLabel | scrollAreaContainer | Layout_logo_container #1 | Quick previews on Linux",
    "Layout_logo | QHBoxLayout | - | Layout_logo_container #2 | ",
    " | QSpacerItem | - | Layout_logo #0 | 40x20 Expanding/Minimum",
    "label_head_text_sub | QLabel | scrollAreaContainer | Layout_logo #1 | ",
    " | QSpacerItem | - | Layout_logo #2 | 40x20 Expanding/Minimum",
    "Layout_links_container | QVBoxLayout | - | gridLayout_2 (1,0) | ",
    "wnd_links_title | QWidget | scrollAreaContainer | Layout_links_container #0 | ",
    "Layout_links_title | QHBoxLayout | wnd_links_title | on wnd_links_title | ",
    "line | QFrame | wnd_links_title | Layout_links_title #0 | ",
    "label_title_links | QLabel | wnd_links_title | Layout_links_title #1 | Gratitude List",
    "line_3 | QFrame | wnd_links_title | Layout_links_title #2 | ",
    "wnd_links_content | QVBoxLayout | - | Layout_links_container #1 | ",
    "horizontalLayout_6 | QHBoxLayout | - | wnd_links_content #0 | ",
    " | QSpacerItem | - | horizontalLayout_6 #0 | 40x20 Expanding/Minimum",
    "label_designer | QLabel | scrollAreaContainer | horizontalLayout_6 #1 | Ilse",
    "label_dot_4 | QLabel | scrollAreaContainer | horizontalLayout_6 #2 | \u2022",
    "label_translator | QLabel | scrollAreaContainer | horizontalLayout_6 #3 | Translator",
    "label_dot_6 | QLabel | scrollAreaContainer | horizontalLayout_6 #4 | \u2022",
    "label_foss | QLabel | scrollAreaContainer | horizontalLayout_6 #5 | FOSS",
    " | QSpacerItem | - | horizontalLayout_6 #6 | 40x20 Expanding/Minimum",
    "Layout_me_container | QVBoxLayout | - | gridLayout_2 (2,0) | ",
    "wnd_me_title | QWidget | scrollAreaContainer | Layout_me_container #0 | ",
    "Layout_me_title | QHBoxLayout | wnd_me_title | on wnd_me_title | ",
    "line_2 | QFrame | wnd_me_title | Layout_me_title #0 | ",
    "label_title_me | QLabel | wnd_me_title | Layout_me_title #1 | About Author",
    "line_4 | QFrame | wnd_me_title | Layout_me_title #2 | ",
    "wnd_me_content | QWidget | scrollAreaContainer | Layout_me_container #1 | ",
    "horizontalLayout_4 | QHBoxLayout | wnd_me_content | on wnd_me_content | ",
    " | QSpacerItem | - | horizontalLayout_4 #0 | 40x20 Expanding/Minimum",
    "label_me_name | QLabel | wnd_me_content | horizontalLayout_4 #1 | Tovak",
    "label_dot_5 | QLabel | wnd_me_content | horizontalLayout_4 #2 | \u2022",
    "label_me_email | QLabel | wnd_me_content | horizontalLayout_4 #3 | feedback@tovak.org",
    "label_dot_donate | QLabel | wnd_me_content | horizontalLayout_4 #4 | \u2022",
    "label_me_support | QLabel | wnd_me_content | horizontalLayout_4 #5 | tovak.org",
    " | QSpacerItem | - | horizontalLayout_4 #6 | 40x20 Expanding/Minimum",
    " | QSpacerItem | - | Layout_me_container #2 | 20x40 Minimum/Expanding",
    "page_foss | QWidget | stackedWidget | page 1 | ",
    "gridLayout_4 | QGridLayout | page_foss | on page_foss | ",
    "textBrowser_foss | QTextBrowser | page_foss | gridLayout_4 (0,0) | ",
};

// These rows are compared after withoutNavInsides() has cut the inner rows of the navigation
// entries, so each SettingsDlgNavBtn stands as one line. There are no page rows under
// stackedWidget: a page already in the stack after construction would take the place of the
// widget_btm row and fail there.
const char* const kSettingsRows[] = {
    "gridLayout_2 | QGridLayout | SettingsDlg | on SettingsDlg | ",
    "horizontalLayout | QHBoxLayout | - | gridLayout_2 (0,0) | ",
    "wnd_nav_btns | QWidget | SettingsDlg | horizontalLayout #0 | ",
    "verticalLayout | QVBoxLayout | wnd_nav_btns | on wnd_nav_btns | ",
    "pushButton_title | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #0 | ",
    "label_spacer | QLabel | wnd_nav_btns | verticalLayout #1 | ",
    "pushButton_general | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #2 | ",
    "pushButton_keyboard | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #3 | ",
    "pushButton_file_type | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #4 | ",
    "pushButton_plugins | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #5 | ",
    "pushButton_controls | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #6 | ",
    "pushButton_script | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #7 | ",
    "pushButton_system | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #8 | ",
    "pushButton_explorers | SettingsDlgNavBtn | wnd_nav_btns | verticalLayout #9 | ",
    " | QSpacerItem | - | verticalLayout #10 | 20x40 Minimum/Expanding",
    "verticalLayout_right | QVBoxLayout | - | horizontalLayout #1 | ",
    "widget_titlebar | QWidget | SettingsDlg | verticalLayout_right #0 | ",
    "gridLayout | QGridLayout | widget_titlebar | on widget_titlebar | ",
    "stackedWidget | QStackedWidget | SettingsDlg | verticalLayout_right #1 | ",
    "widget_btm | QWidget | SettingsDlg | gridLayout_2 (1,0) | ",
    "horizontalLayout_2 | QHBoxLayout | widget_btm | on widget_btm | ",
    "label_msg | QLabel | widget_btm | horizontalLayout_2 #0 | ",
    " | QSpacerItem | - | horizontalLayout_2 #1 | 40x20 Expanding/Minimum",
    "label_msg_close | QLabel | widget_btm | horizontalLayout_2 #2 | ",
    "pushButton_confirm | QPushButton | widget_btm | horizontalLayout_2 #3 | ",
    "pushButton_close | QPushButton | widget_btm | horizontalLayout_2 #4 | ",
};

// The parent column says BaseDlg although the test walks a plain QDialog, because setupUi() gives
// the unnamed dialog the form's name. Layout_child is an empty grid at this stage; anything placed
// in it would show up as further rows.
const char* const kFrameRows[] = {
    "Layout | QGridLayout | BaseDlg | on BaseDlg | ",
    "wnd_bg | QWidget | BaseDlg | Layout (0,0) | ",
    "Layout_bg | QVBoxLayout | wnd_bg | on wnd_bg | ",
    "wnd_title | QWidget | wnd_bg | Layout_bg #0 | ",
    "Layout_title | QHBoxLayout | wnd_title | on wnd_title | ",
    "widget_left | QWidget | wnd_title | Layout_title #0 | ",
    "Layout_title_left | QHBoxLayout | widget_left | on widget_left | ",
    " | QSpacerItem | - | Layout_title_left #0 | 215x23 Expanding/Minimum",
    "label_title_text | QLabel | wnd_title | Layout_title #1 | ",
    "widget_right | QWidget | wnd_title | Layout_title #2 | ",
    "Layout_title_right_btns | QHBoxLayout | widget_right | on widget_right | ",
    " | QSpacerItem | - | Layout_title_right_btns #0 | 214x23 Expanding/Minimum",
    "pushButton_close | QPushButton | widget_right | Layout_title_right_btns #1 | ",
    "widget | QWidget | wnd_bg | Layout_bg #1 | ",
    "Layout_child | QGridLayout | widget | on widget | ",
};

// The walk starts at the entry itself here, so the parent column holds the form's name. Inside the
// settings dialog the layout row carries the name the dialog gave the button, such as
// pushButton_general. withoutNavInsides() filters by these label names, so a label added or
// renamed here has to be changed there as well.
const char* const kNavRows[] = {
    "horizontalLayout | QHBoxLayout | SettingsDlgNavBtn | on SettingsDlgNavBtn | ",
    "label_l | QLabel | SettingsDlgNavBtn | horizontalLayout #0 | ",
    "label_icon | QLabel | SettingsDlgNavBtn | horizontalLayout #1 | ",
    "label_m | QLabel | SettingsDlgNavBtn | horizontalLayout #2 | ",
    "label_text | QLabel | SettingsDlgNavBtn | horizontalLayout #3 | ",
    "label_r | QLabel | SettingsDlgNavBtn | horizontalLayout #4 | ",
};

// The array is taken by reference so that N comes from the table itself, and a row can be added
// without a count to update.
template <size_t N> QStringList rows(const char* const (&table)[N])
{
    QStringList list;
    for (const char* row : table)
        list << QString::fromUtf8(row);
    return list;
}

// The nav buttons' own forms are checked on their own; below the dialog they are leaves.
QStringList withoutNavInsides(QStringList walked)
{
    // The list is a by-value parameter, so the caller's list keeps its rows. Without this step
    // each entry would add its layout and five labels to the dialog's rows.
    walked.removeIf([](const QString& r) {
        // The space and bar after each label name matter: a bare label_m prefix would also drop
        // label_msg and label_msg_close, which belong to the dialog. The dialog has a
        // horizontalLayout of its own too, so the layout is matched by its parent; the dialog's
        // one has "-" there and stays. The first condition wants "on" straight after the class
        // name, so a row like pushButton_general | SettingsDlgNavBtn | wnd_nav_btns is kept.
        return r.contains(QLatin1String("| SettingsDlgNavBtn | on ")) || r.startsWith(QLatin1String("label_l |")) ||
               r.startsWith(QLatin1String("label_icon |")) || r.startsWith(QLatin1String("label_m |")) ||
               r.startsWith(QLatin1String("label_text |")) || r.startsWith(QLatin1String("label_r |")) ||
               r.startsWith(QLatin1String("horizontalLayout | QHBoxLayout | pushButton_"));
    });
    return walked;
}
} // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before forms() and then runs forms() once for each row added here, so a
    // failure in one form does not keep the others from being checked.
    void forms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QSize>("size");
        // The object counts in the row names are just labels for the test output; the number that
        // is checked is the length of the table. The values must follow the order and types of the
        // columns above.
        QTest::newRow("about dialog, 58 objects") << "about" << rows(kAboutRows) << QSize(583, 454);
        QTest::newRow("settings dialog, 26 objects") << "settings" << rows(kSettingsRows) << QSize(667, 422);
        QTest::newRow("navigation entry, five labels") << "nav" << rows(kNavRows) << QSize(337, 74);
        QTest::newRow("dialog frame, 15 objects") << "frame" << rows(kFrameRows) << QSize(326, 230);
    }
    void forms()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, expected);
        QFETCH(QSize, size);
        // Held through the base class so that one set of checks serves all four forms. The virtual
        // destructor of QWidget frees the real object and its children at the end of each run.
        std::unique_ptr<QWidget> top;
        QStringList walked;
        if (form == QLatin1String("about")) {
            top = std::make_unique<AboutDlg>();
            walked = formwalk::walk(top.get());
        } else if (form == QLatin1String("settings")) {
            top = std::make_unique<SettingsDlg>();
            walked = withoutNavInsides(formwalk::walk(top.get()));
        } else if (form == QLatin1String("frame")) {
            // The form alone: the frame's constructor goes on to style it.
            top = std::make_unique<QDialog>();
            Ui::BaseDlg frame;
            // The cast is valid because top was created as a QDialog just above. The widgets
            // become children of that dialog, so they live on after frame goes out of scope.
            frame.setupUi(static_cast<QDialog*>(top.get()));
            walked = formwalk::walk(top.get());
        } else {
            // This branch takes any other tag, so a new form needs a branch of its own above it,
            // or its row would be checked against a navigation entry.
            top = std::make_unique<SettingsDlgNavBtn>();
            walked = formwalk::walk(top.get());
        }
        QCOMPARE(top->size(), size);
        // Comparing up to the shorter length first makes a failure show the first row that
        // differs, not just two totals. If the object at index 11 were gone from the form, the
        // check would stop there and show its row beside the one that moved up. QCOMPARE leaves
        // the function when it fails.
        for (int i = 0; i < qMin(walked.size(), expected.size()); ++i)
            QCOMPARE(walked.at(i), expected.at(i));
        // Still needed after the loop: a form with extra objects at its end, or one that stops
        // early, matches in each compared row and differs only in length.
        QCOMPARE(walked.size(), expected.size());
    }
};

// The moc include after this line brings in the meta-object code that Q_OBJECT needs when a class
// is declared in a .cpp file.
GLIM_TEST_CLASS(TestForms)
#include "tst_forms.moc"
