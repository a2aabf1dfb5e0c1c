// The Properties page's form as set up on a bare widget: its tree object by object (names, classes, parents and
// places in build order), the settings of every layout and widget, and the texts; then what the page adds to it
// (list model and delegate, detail panel, browse button, sizes at a pixel ratio).
#include "formwalk.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "ui_settingswndpluginsproperty.h"

#include <QTest>

namespace {

// Each row holds name, class, parent, place and text, separated by bars. The place reads "on X"
// for the layout set on widget X, "X #n" for item n of layout X, and "page n" for a page of the
// stacked widget. Spacers have no name, and their last field holds size and policies instead of a
// text. tree() compares the rows in order, so a new object in the form needs its row at the
// matching position. The label_placeholder row is two adjacent literals that join into one string;
// a comma between them would make two rows.
const char* const kTree[] = {
    "horizontalLayout_workspace | QHBoxLayout | SettingsWndPluginsProperty | on SettingsWndPluginsProperty | ",
    "widget_left_panel | QWidget | SettingsWndPluginsProperty | horizontalLayout_workspace #0 | ",
    "verticalLayout_left | QVBoxLayout | widget_left_panel | on widget_left_panel | ",
    "lineEdit_property_search | QLineEdit | widget_left_panel | verticalLayout_left #0 | ",
    "listView_properties | QListView | widget_left_panel | verticalLayout_left #1 | ",
    "horizontalLayout_bottom_actions | QHBoxLayout | - | verticalLayout_left #2 | ",
    "pushButton_add_property | QPushButton | widget_left_panel | horizontalLayout_bottom_actions #0 | Add",
    "pushButton_browse_properties | QPushButton | widget_left_panel | horizontalLayout_bottom_actions #1 | ",
    "frame_right | QFrame | SettingsWndPluginsProperty | horizontalLayout_workspace #1 | ",
    "verticalLayout_right | QVBoxLayout | frame_right | on frame_right | ",
    "stackedWidget_detail | QStackedWidget | frame_right | verticalLayout_right #0 | ",
    "page_detail_placeholder | QWidget | stackedWidget_detail | page 0 | ",
    "layout_detail_placeholder | QVBoxLayout | page_detail_placeholder | on page_detail_placeholder | ",
    " | QSpacerItem | - | layout_detail_placeholder #0 | 20x40 Minimum/Expanding",
    "label_placeholder | QLabel | page_detail_placeholder | layout_detail_placeholder #1 | "
    "Select a property to view details",
    " | QSpacerItem | - | layout_detail_placeholder #2 | 20x40 Minimum/Expanding",
    "page_detail | QWidget | stackedWidget_detail | page 1 | ",
    "layout_detail | QVBoxLayout | page_detail | on page_detail | ",
};

// Packs a size policy into one string, in the order horizontal/vertical policy,
// horizontal/vertical stretch, height-for-width. The policies are printed as QSizePolicy's enum
// numbers, so Expanding across and Fixed down, with no stretches, gives "7/0 0/0 0".
QString sizePolicyText(const QWidget* w)
{
    const QSizePolicy p = w->sizePolicy();
    return QStringLiteral("%1/%2 %3/%4 %5")
        .arg(int(p.horizontalPolicy()))
        .arg(int(p.verticalPolicy()))
        .arg(p.horizontalStretch())
        .arg(p.verticalStretch())
        .arg(p.hasHeightForWidth());
}

} // namespace

// Each test builds its own widget, so none depends on another having run. Most of them call
// setupUi on a plain QWidget to see the form alone; pageBeforeAndAfterInit() and pageMetrics() use
// the real page, because they check what its code changes afterwards.
class TestPropertyForm : public QObject {
    Q_OBJECT
private slots:
    void tree()
    {
        QWidget page;
        Ui::SettingsWndPluginsProperty ui;
        ui.setupUi(&page);
        // The widget had no name before, so setupUi gave it the form's; keepsAGivenName() covers
        // the other case.
        QCOMPARE(page.objectName(), QStringLiteral("SettingsWndPluginsProperty"));
        QCOMPARE(page.size(), QSize(700, 500));
        QStringList expected;
        for (const char* row : kTree)
            expected << QString::fromUtf8(row);
        QCOMPARE(formwalk::walk(&page), expected);
        // Built in the listed order: siblings appear in their parent's children in that order.
        QCOMPARE(page.children().indexOf(ui.horizontalLayout_workspace), 0);
        // The order among a parent's children also decides the default Tab chain and which sibling
        // is stacked on top, so building these two the other way round would change more than this
        // list.
        QVERIFY(page.children().indexOf(ui.widget_left_panel) < page.children().indexOf(ui.frame_right));
        QVERIFY(ui.widget_left_panel->children().indexOf(ui.pushButton_add_property) <
                ui.widget_left_panel->children().indexOf(ui.pushButton_browse_properties));
        // The placeholder is current after set-up.
        QCOMPARE(ui.stackedWidget_detail->currentWidget(), ui.page_detail_placeholder);
    }

    // Every value is written as text, so one string column can serve spacings, enum numbers and
    // tool tips alike. The numbers must be spelled exactly as settings() formats them.
    void settings_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        // A plain C string works both as the row's tag and as a value here, since Qt Test turns it
        // into a QString for a QString column.
        for (const char* l : {"horizontalLayout_workspace", "verticalLayout_left", "horizontalLayout_bottom_actions",
                              "verticalLayout_right", "layout_detail"}) {
            QTest::newRow(l) << l << "spacing margins"
                             << "6 0,0,0,0";
        }
        // The one layout of the form that is not flush with its widget: 11 pixels on each side,
        // against 0 in the loop above.
        QTest::newRow("layout_detail_placeholder") << "layout_detail_placeholder"
                                                   << "spacing margins"
                                                   << "6 11,11,11,11";
        // Policies: horizontal/vertical, stretches, height-for-width.
        QTest::newRow("add button policy") << "pushButton_add_property"
                                           << "policy"
                                           << "7/0 0/0 0";
        // 0 is QSizePolicy::Fixed, while the 7 of the Add button is Expanding. This pair is what
        // widening() relies on: spare width has just one button to go to.
        QTest::newRow("browse button policy") << "pushButton_browse_properties"
                                              << "policy"
                                              << "0/0 0/0 0";
        // 0 is NoEditTriggers, so a row's text cannot be edited in place, and 1 is
        // SingleSelection.
        QTest::newRow("list editing") << "listView_properties"
                                      << "edit selection"
                                      << "0 1";
        // 132 is Qt::AlignCenter, that is AlignHCenter (4) plus AlignVCenter (128).
        QTest::newRow("placeholder alignment") << "label_placeholder"
                                               << "alignment"
                                               << "132";
        QTest::newRow("search placeholder") << "lineEdit_property_search"
                                            << "placeholder"
                                            << "Search properties...";
        QTest::newRow("add tool tip") << "pushButton_add_property"
                                      << "tooltip"
                                      << "Add Property";
        QTest::newRow("browse tool tip") << "pushButton_browse_properties"
                                         << "tooltip"
                                         << "Browse Properties Online";
        QTest::newRow("frame style") << "frame_right"
                                     << "frame"
                                     << "16"; // Qt's default: plain, no shape
        QTest::newRow("no style sheet") << "SettingsWndPluginsProperty"
                                        << "stylesheet"
                                        << "";
    }
    // Finds the object by name, turns the requested setting into text and compares it with the
    // row. A new kind of setting needs its own branch, because got starts empty and is filled only
    // by the branches.
    void settings()
    {
        QFETCH(QString, object);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QWidget page;
        Ui::SettingsWndPluginsProperty ui;
        ui.setupUi(&page);
        // findChild looks among descendants and never returns the object it is called on, so the
        // page itself has to be matched by name first. That works only after setupUi, which gives
        // the page its name.
        QObject* o = object == page.objectName() ? &page : page.findChild<QObject*>(object);
        // Stops the test here with the missing name in the message, before a branch below uses the
        // pointer.
        QVERIFY2(o, qPrintable(object));
        QString got;
        if (setting == QLatin1String("spacing margins")) {
            // This cast and those in the other branches are used without a null check, so a data
            // row must pair its setting with an object of the fitting class.
            auto* l = qobject_cast<QLayout*>(o);
            const QMargins m = l->contentsMargins();
            got = QStringLiteral("%1 %2,%3,%4,%5")
                      .arg(l->spacing())
                      .arg(m.left())
                      .arg(m.top())
                      .arg(m.right())
                      .arg(m.bottom());
        } else if (setting == QLatin1String("policy")) {
            got = sizePolicyText(qobject_cast<QWidget*>(o));
        } else if (setting == QLatin1String("edit selection")) {
            auto* v = qobject_cast<QListView*>(o);
            got = QStringLiteral("%1 %2").arg(int(v->editTriggers())).arg(int(v->selectionMode()));
        } else if (setting == QLatin1String("alignment")) {
            got = QString::number(int(qobject_cast<QLabel*>(o)->alignment()));
        } else if (setting == QLatin1String("placeholder")) {
            got = qobject_cast<QLineEdit*>(o)->placeholderText();
        } else if (setting == QLatin1String("tooltip")) {
            got = qobject_cast<QWidget*>(o)->toolTip();
        } else if (setting == QLatin1String("frame")) {
            got = QString::number(qobject_cast<QFrame*>(o)->frameStyle());
        } else if (setting == QLatin1String("stylesheet")) {
            got = qobject_cast<QWidget*>(o)->styleSheet();
        }
        QCOMPARE(got, value);
    }

    void keepsAGivenName()
    {
        QWidget page;
        // The name has to be set before setupUi, which names the widget only if it has none yet.
        page.setObjectName(QStringLiteral("mine"));
        Ui::SettingsWndPluginsProperty ui;
        ui.setupUi(&page);
        QCOMPARE(page.objectName(), QStringLiteral("mine"));
    }

    // The page right after its form, then after init: the placeholder only until the first list build.
    void pageBeforeAndAfterInit()
    {
        // The constructor already sets up the form, so form() can be used before init().
        SettingsWndPluginsProperty page;
        Ui_SettingsWndPluginsProperty* ui = page.form();
        // Shows that the form was built on the page itself and not on a widget inside it.
        QCOMPARE(page.layout(), ui->horizontalLayout_workspace);
        QCOMPARE(ui->stackedWidget_detail->currentWidget(), ui->page_detail_placeholder);
        QCOMPARE(ui->pushButton_browse_properties->text(), QString());
        // The form's own tool tip; init() replaces it with the address checked further down.
        QCOMPARE(ui->pushButton_browse_properties->toolTip(), QStringLiteral("Browse Properties Online"));
        page.init(1.0);
        // No plug-ins at all: still the detail page, in its empty state.
        QCOMPARE(ui->stackedWidget_detail->currentWidget(), ui->page_detail);
        QCOMPARE(ui->listView_properties->model(), page.model());
        QVERIFY(qobject_cast<CapabilityItemDelegate*>(ui->listView_properties->itemDelegate()));
        QCOMPARE(ui->listView_properties->dragDropMode(), QAbstractItemView::InternalMove);
        // The move action matters: the model supports no other and refuses a drop that arrives as
        // a copy.
        QCOMPARE(ui->listView_properties->defaultDropAction(), Qt::MoveAction);
        QVERIFY(ui->listView_properties->showDropIndicator());
        QCOMPARE(page.detail()->parentWidget(), ui->page_detail);
        // layout_detail is empty in the form, as the last row of kTree shows, so the panel added
        // by init() becomes its first item.
        QCOMPARE(ui->layout_detail->indexOf(page.detail()), 0);
        QCOMPARE(page.detail()->footerWidget(), page.footer());
        // A code point from Unicode's private use area, which shows as a symbol only in a font
        // that defines one for it.
        QCOMPARE(ui->pushButton_browse_properties->text(), QString(QChar(0xE917)));
        // Just the end of the address and its scheme are checked, which leaves the host open.
        QVERIFY(ui->pushButton_browse_properties->toolTip().endsWith(QStringLiteral("/glim/fwd/add-property.html")));
        QVERIFY(ui->pushButton_browse_properties->toolTip().startsWith(QStringLiteral("https://")));
        // A search without any match must not bring the placeholder page back either.
        ui->lineEdit_property_search->setText(QStringLiteral("nothing"));
        QCOMPARE(ui->stackedWidget_detail->currentWidget(), ui->page_detail);
    }

    // Sizes at a ratio, truncated to whole pixels.
    void pageMetrics_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("metrics");
        // In order: height of the search field; largest width, height and font size of the browse
        // button; spacing of the left column; margins (left, top, right, bottom) and spacing of
        // the right one; the two stretches; spacing between the columns; largest height of the Add
        // button.
        QTest::newRow("1") << 1.0 << "30 30x30 22 | 10 | 16,14,0,6 18 | 4 6 | 16 | 30";
        // Pixel values grow by half, for example the font from 22 to 33 and the top margin from 14
        // to 21. The stretches stay 4 and 6, since they are proportions and not pixels.
        QTest::newRow("1.5") << 1.5 << "45 45x45 33 | 15 | 24,21,0,9 27 | 4 6 | 24 | 45";
    }
    void pageMetrics()
    {
        QFETCH(double, ratio);
        QFETCH(QString, metrics);
        SettingsWndPluginsProperty page;
        // Set up at ratio 1 first, so that the sizes compared come from updateDPR() changing a
        // live page and not from init().
        page.init(1.0);
        page.updateDPR(ratio);
        Ui_SettingsWndPluginsProperty* ui = page.form();
        const QMargins m = ui->verticalLayout_right->contentsMargins();
        // Each arg() fills the lowest marker still left, so the calls must keep the order of the
        // format. The search field's height counts only if its minimum and maximum agree, meaning
        // it is fixed; otherwise -1 makes the comparison fail.
        const QString got =
            QStringLiteral("%1 %2x%3 %4 | %5 | %6,%7,%8,%9 %10 | %11 %12 | %13 | %14")
                .arg(ui->lineEdit_property_search->minimumHeight() == ui->lineEdit_property_search->maximumHeight()
                         ? ui->lineEdit_property_search->maximumHeight()
                         : -1)
                .arg(ui->pushButton_browse_properties->maximumWidth())
                .arg(ui->pushButton_browse_properties->maximumHeight())
                .arg(ui->pushButton_browse_properties->font().pixelSize())
                .arg(ui->verticalLayout_left->spacing())
                .arg(m.left())
                .arg(m.top())
                .arg(m.right())
                .arg(m.bottom())
                .arg(ui->verticalLayout_right->spacing())
                .arg(ui->horizontalLayout_workspace->stretch(0))
                .arg(ui->horizontalLayout_workspace->stretch(1))
                .arg(ui->horizontalLayout_workspace->spacing())
                .arg(ui->pushButton_add_property->maximumHeight());
        QCOMPARE(got, metrics);
        // 6 is QFrame::StyledPanel with no shadow bits. The bare form has 16, and changing just
        // the shape there would give 22.
        QCOMPARE(ui->frame_right->frameStyle(), 6);
        // The model needs the ratio as well, since its size hints are in scaled pixels.
        QCOMPARE(page.model()->devicePixelRatio(), ratio);
    }

    // Extra width goes to the Add button, never to the Browse button.
    void widening()
    {
        QWidget page;
        Ui::SettingsWndPluginsProperty ui;
        ui.setupUi(&page);
        page.resize(700, 500);
        // The page is shown so that its layouts run and the buttons get real widths.
        page.show();
        QTRY_VERIFY(ui.pushButton_add_property->width() > 0);
        // Both widths are taken before the second resize, as the base for the comparisons after
        // it.
        const int browse = ui.pushButton_browse_properties->width();
        const int add = ui.pushButton_add_property->width();
        page.resize(1100, 500);
        // Waiting for the Add button to grow also makes the next check meaningful: by then the
        // layout has handed out the new width.
        QTRY_VERIFY(ui.pushButton_add_property->width() > add);
        QCOMPARE(ui.pushButton_browse_properties->width(), browse);
    }
};

// The include that follows brings in moc's output, which a Q_OBJECT class declared in a .cpp file
// needs in order to link. It has to come after the class.
GLIM_TEST_CLASS(TestPropertyForm)
#include "tst_propertyform.moc"
