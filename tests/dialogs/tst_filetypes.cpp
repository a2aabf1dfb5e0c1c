// The Types page: its form against the fixed tree, loading and saving every key on a fresh and an edited store, the
// extension search with its counts, the dimming of switched-off types, and the theme rows' swatches.
#include "support/testsupport.h"

#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/markdownthemecolors.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "uikit/widgets/flowlayout.h"

#include <QAtomicPointer>
#include <QComboBox>
#include <QGraphicsBlurEffect>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace {

// One row of the expected form. formConformance looks up name and holder separately by object name
// and picks the check from the holder's real type, so the order of the rows does not matter.
// Indexes may have gaps: in a title row the label is at 0 and the check box at 2. Whatever sits
// between them has no row here, and spacers are counted separately.
struct FormElement {
    const char* name;
    // Compared with the class name from the meta object, so it has to be the exact class; a
    // subclass with its own Q_OBJECT would fail the row.
    const char* kind;
    const char* holder; // the layout, stack or scroll area that holds it, or the widget a layout is installed on
    int index;          // place in the holder (grid: row); -1 for an installed layout or a scroll area's widget
};

// The table holds 103 widgets and 52 layouts, the two totals formConformance checks. A named
// element added to the form therefore needs a row here and a higher total there. The rows under
// stackedWidget_tabs also fix the page order from 0 (page_pdf) to 8 (page_disabled), which the
// search test relies on when it compares the current page with a chip number.
const FormElement kForm[] = {
    {"_2", "QGridLayout", "SettingsWndFileType", -1},
    {"lineEdit_search", "QLineEdit", "_2", 0},
    {"stackedWidget", "QStackedWidget", "_2", 1},
    {"page_content", "QWidget", "stackedWidget", 0},
    {"_3", "QGridLayout", "page_content", -1},
    {"stackedWidget_tabs", "QStackedWidget", "_3", 1},
    {"page_pdf", "QWidget", "stackedWidget_tabs", 0},
    {"layout_page_pdf", "QVBoxLayout", "page_pdf", -1},
    {"scrollArea_pdf", "QScrollArea", "layout_page_pdf", 0},
    {"scrollAreaWidgetContents_pdf", "QWidget", "scrollArea_pdf", -1},
    {"layout_contents_scrollAreaWidgetContents_pdf", "QVBoxLayout", "scrollAreaWidgetContents_pdf", -1},
    {"groupBox_text_5", "QFrame", "layout_contents_scrollAreaWidgetContents_pdf", 0},
    {"Layout_grp_other", "QVBoxLayout", "groupBox_text_5", -1},
    {"wnd_title_container_5", "QWidget", "Layout_grp_other", 0},
    {"Layout_wnd_app_behavior_5", "QHBoxLayout", "wnd_title_container_5", -1},
    {"label_group_title_pdf", "QLabel", "Layout_wnd_app_behavior_5", 0},
    {"checkBox_enable_pdf", "QCheckBox", "Layout_wnd_app_behavior_5", 2},
    {"widget_pdf", "QWidget", "Layout_grp_other", 1},
    {"page_media", "QWidget", "stackedWidget_tabs", 1},
    {"layout_page_media", "QVBoxLayout", "page_media", -1},
    {"scrollArea_media", "QScrollArea", "layout_page_media", 0},
    {"scrollAreaWidgetContents_media", "QWidget", "scrollArea_media", -1},
    {"layout_contents_scrollAreaWidgetContents_media", "QVBoxLayout", "scrollAreaWidgetContents_media", -1},
    {"groupBox_text_3", "QFrame", "layout_contents_scrollAreaWidgetContents_media", 0},
    {"Layout_grp_media", "QVBoxLayout", "groupBox_text_3", -1},
    {"wnd_title_container_3", "QWidget", "Layout_grp_media", 0},
    {"Layout_wnd_app_behavior_3", "QHBoxLayout", "wnd_title_container_3", -1},
    {"label_group_title_media", "QLabel", "Layout_wnd_app_behavior_3", 0},
    {"checkBox_enable_media", "QCheckBox", "Layout_wnd_app_behavior_3", 2},
    {"widget_media", "QWidget", "Layout_grp_media", 1},
    {"widget_media_rename", "QWidget", "Layout_grp_media", 2},
    {"horizontalLayout_10", "QHBoxLayout", "widget_media_rename", -1},
    {"checkBox_media_no_rename", "QCheckBox", "horizontalLayout_10", 0},
    {"widget_media_gpu", "QWidget", "Layout_grp_media", 3},
    {"horizontalLayout_8", "QHBoxLayout", "widget_media_gpu", -1},
    {"checkBox_media_no_GPU", "QCheckBox", "horizontalLayout_8", 0},
    {"page_img", "QWidget", "stackedWidget_tabs", 2},
    {"layout_page_img", "QVBoxLayout", "page_img", -1},
    {"scrollArea_img", "QScrollArea", "layout_page_img", 0},
    {"scrollAreaWidgetContents_img", "QWidget", "scrollArea_img", -1},
    {"layout_contents_scrollAreaWidgetContents_img", "QVBoxLayout", "scrollAreaWidgetContents_img", -1},
    {"groupBox_text_2", "QFrame", "layout_contents_scrollAreaWidgetContents_img", 0},
    {"Layout_grp_img", "QVBoxLayout", "groupBox_text_2", -1},
    {"wnd_title_container_2", "QWidget", "Layout_grp_img", 0},
    {"Layout_wnd_app_behavior_2", "QHBoxLayout", "wnd_title_container_2", -1},
    {"label_group_title_img", "QLabel", "Layout_wnd_app_behavior_2", 0},
    {"checkBox_enable_img", "QCheckBox", "Layout_wnd_app_behavior_2", 2},
    {"widget_pic", "QWidget", "Layout_grp_img", 1},
    {"widget_image_display_mode", "QWidget", "Layout_grp_img", 2},
    {"horizontalLayout_11", "QHBoxLayout", "widget_image_display_mode", -1},
    {"label_image_display_mode", "QLabel", "horizontalLayout_11", 0},
    {"comboBox_image_display_mode", "QComboBox", "horizontalLayout_11", 1},
    {"widget_image_wheel_action", "QWidget", "Layout_grp_img", 3},
    {"horizontalLayout_image_wheel_action", "QHBoxLayout", "widget_image_wheel_action", -1},
    {"label_image_wheel_action", "QLabel", "horizontalLayout_image_wheel_action", 0},
    {"comboBox_image_wheel_action", "QComboBox", "horizontalLayout_image_wheel_action", 1},
    {"page_folder", "QWidget", "stackedWidget_tabs", 3},
    {"layout_page_folder", "QVBoxLayout", "page_folder", -1},
    {"scrollArea_folder", "QScrollArea", "layout_page_folder", 0},
    {"scrollAreaWidgetContents_folder", "QWidget", "scrollArea_folder", -1},
    {"layout_contents_scrollAreaWidgetContents_folder", "QVBoxLayout", "scrollAreaWidgetContents_folder", -1},
    {"groupBox_text_4", "QFrame", "layout_contents_scrollAreaWidgetContents_folder", 0},
    {"Layout_grp_dir", "QVBoxLayout", "groupBox_text_4", -1},
    {"wnd_title_container_4", "QWidget", "Layout_grp_dir", 0},
    {"Layout_wnd_app_behavior_4", "QHBoxLayout", "wnd_title_container_4", -1},
    {"label_group_title_folder", "QLabel", "Layout_wnd_app_behavior_4", 0},
    {"checkBox_enable_archive", "QCheckBox", "Layout_wnd_app_behavior_4", 2},
    {"widget_dir", "QWidget", "Layout_grp_dir", 1},
    {"widget_no_folder_subtype", "QWidget", "Layout_grp_dir", 2},
    {"horizontalLayout_6", "QHBoxLayout", "widget_no_folder_subtype", -1},
    {"checkBox_disabled_folder", "QCheckBox", "horizontalLayout_6", 0},
    {"widget_git_status_folder", "QWidget", "Layout_grp_dir", 3},
    {"horizontalLayout_git_status_folder", "QHBoxLayout", "widget_git_status_folder", -1},
    {"checkBox_git_status_folder", "QCheckBox", "horizontalLayout_git_status_folder", 0},
    {"page_web", "QWidget", "stackedWidget_tabs", 4},
    {"layout_page_web", "QVBoxLayout", "page_web", -1},
    {"scrollArea_web", "QScrollArea", "layout_page_web", 0},
    {"scrollAreaWidgetContents_web", "QWidget", "scrollArea_web", -1},
    {"layout_contents_scrollAreaWidgetContents_web", "QVBoxLayout", "scrollAreaWidgetContents_web", -1},
    {"groupBox_text_6", "QFrame", "layout_contents_scrollAreaWidgetContents_web", 0},
    {"Layout_grp_other_3", "QVBoxLayout", "groupBox_text_6", -1},
    {"wnd_title_container_7", "QWidget", "Layout_grp_other_3", 0},
    {"Layout_wnd_app_behavior_7", "QHBoxLayout", "wnd_title_container_7", -1},
    {"label_group_title_web", "QLabel", "Layout_wnd_app_behavior_7", 0},
    {"checkBox_enable_web", "QCheckBox", "Layout_wnd_app_behavior_7", 2},
    {"widget_web", "QWidget", "Layout_grp_other_3", 1},
    {"widget_custom_md_css", "QWidget", "Layout_grp_other_3", 2},
    {"verticalLayout_markdown_theme", "QVBoxLayout", "widget_custom_md_css", -1},
    {"horizontalLayout_markdown_theme", "QHBoxLayout", "verticalLayout_markdown_theme", 0},
    {"label_markdown_theme", "QLabel", "horizontalLayout_markdown_theme", 0},
    {"comboBox_markdown_theme", "QComboBox", "horizontalLayout_markdown_theme", 1},
    {"widget_markdown_css_path", "QWidget", "verticalLayout_markdown_theme", 1},
    {"horizontalLayout_markdown_css_path", "QHBoxLayout", "widget_markdown_css_path", -1},
    {"lineEdit_markdown_css", "QLineEdit", "horizontalLayout_markdown_css_path", 0},
    {"label_md_css_info", "QLabel", "horizontalLayout_markdown_css_path", 1},
    {"page_text", "QWidget", "stackedWidget_tabs", 5},
    {"layout_page_text", "QVBoxLayout", "page_text", -1},
    {"scrollArea_text", "QScrollArea", "layout_page_text", 0},
    {"scrollAreaWidgetContents_text", "QWidget", "scrollArea_text", -1},
    {"layout_contents_scrollAreaWidgetContents_text", "QVBoxLayout", "scrollAreaWidgetContents_text", -1},
    {"groupBox_text", "QFrame", "layout_contents_scrollAreaWidgetContents_text", 0},
    {"Layout_grp_text", "QVBoxLayout", "groupBox_text", -1},
    {"wnd_title_container", "QWidget", "Layout_grp_text", 0},
    {"Layout_wnd_app_behavior", "QHBoxLayout", "wnd_title_container", -1},
    {"label_group_title_text", "QLabel", "Layout_wnd_app_behavior", 0},
    {"checkBox_enable_text", "QCheckBox", "Layout_wnd_app_behavior", 2},
    {"widget_text", "QWidget", "Layout_grp_text", 1},
    {"widget_text_theme", "QWidget", "Layout_grp_text", 2},
    {"horizontalLayout_text_theme", "QHBoxLayout", "widget_text_theme", -1},
    {"label_text_theme", "QLabel", "horizontalLayout_text_theme", 0},
    {"comboBox_text_theme", "QComboBox", "horizontalLayout_text_theme", 1},
    {"page_sys", "QWidget", "stackedWidget_tabs", 6},
    {"layout_page_sys", "QVBoxLayout", "page_sys", -1},
    {"scrollArea_sys", "QScrollArea", "layout_page_sys", 0},
    {"scrollAreaWidgetContents_sys", "QWidget", "scrollArea_sys", -1},
    {"layout_contents_scrollAreaWidgetContents_sys", "QVBoxLayout", "scrollAreaWidgetContents_sys", -1},
    {"groupBox_text_7", "QFrame", "layout_contents_scrollAreaWidgetContents_sys", 0},
    {"Layout_grp_other_4", "QVBoxLayout", "groupBox_text_7", -1},
    {"wnd_title_container_8", "QWidget", "Layout_grp_other_4", 0},
    {"Layout_wnd_app_behavior_8", "QHBoxLayout", "wnd_title_container_8", -1},
    {"label_group_title_8", "QLabel", "Layout_wnd_app_behavior_8", 0},
    {"checkBox_enable_sys", "QCheckBox", "Layout_wnd_app_behavior_8", 2},
    {"widget_sys", "QWidget", "Layout_grp_other_4", 1},
    {"widget_sys_thumb", "QWidget", "Layout_grp_other_4", 2},
    {"horizontalLayout_sys_thumb", "QHBoxLayout", "widget_sys_thumb", -1},
    {"checkBox_sys_thumb", "QCheckBox", "horizontalLayout_sys_thumb", 0},
    {"page_unknown", "QWidget", "stackedWidget_tabs", 7},
    {"layout_page_unknown", "QVBoxLayout", "page_unknown", -1},
    {"scrollArea_unknown", "QScrollArea", "layout_page_unknown", 0},
    {"scrollAreaWidgetContents_unknown", "QWidget", "scrollArea_unknown", -1},
    {"layout_contents_scrollAreaWidgetContents_unknown", "QVBoxLayout", "scrollAreaWidgetContents_unknown", -1},
    {"groupBox_text_unknown", "QFrame", "layout_contents_scrollAreaWidgetContents_unknown", 0},
    {"Layout_grp_unknown", "QVBoxLayout", "groupBox_text_unknown", -1},
    {"wnd_title_container_unknown", "QWidget", "Layout_grp_unknown", 0},
    {"Layout_wnd_app_behavior_unknown", "QHBoxLayout", "wnd_title_container_unknown", -1},
    {"label_group_title_unknown", "QLabel", "Layout_wnd_app_behavior_unknown", 0},
    {"widget_unknown", "QWidget", "Layout_grp_unknown", 1},
    {"page_disabled", "QWidget", "stackedWidget_tabs", 8},
    {"layout_page_disabled", "QVBoxLayout", "page_disabled", -1},
    {"scrollArea_disabled", "QScrollArea", "layout_page_disabled", 0},
    {"scrollAreaWidgetContents_disabled", "QWidget", "scrollArea_disabled", -1},
    {"layout_contents_scrollAreaWidgetContents_disabled", "QVBoxLayout", "scrollAreaWidgetContents_disabled", -1},
    {"groupBox_text_disabled", "QFrame", "layout_contents_scrollAreaWidgetContents_disabled", 0},
    {"Layout_grp_other_2", "QVBoxLayout", "groupBox_text_disabled", -1},
    {"wnd_title_container_6", "QWidget", "Layout_grp_other_2", 0},
    {"Layout_wnd_app_behavior_6", "QHBoxLayout", "wnd_title_container_6", -1},
    {"label_group_title_6", "QLabel", "Layout_wnd_app_behavior_6", 0},
    {"widget_disabled_editor", "QWidget", "Layout_grp_other_2", 1},
    {"widget_disabled_options_3", "QWidget", "Layout_grp_other_2", 2},
    {"horizontalLayout_7", "QHBoxLayout", "widget_disabled_options_3", -1},
    {"checkBox_disabled_detecting", "QCheckBox", "horizontalLayout_7", 0},
    {"page_404", "QWidget", "stackedWidget", 1},
    {"gridLayout_3", "QGridLayout", "page_404", -1},
    {"horizontalLayout_2", "QHBoxLayout", "gridLayout_3", 1},
    {"label_404", "QLabel", "horizontalLayout_2", 1},
};

// Reads and writes through the settings service, which picks the store that holds each key.
struct Store {
    // Goes straight to the SettingsHelper singleton, so a value set here is what the next page
    // built by makePage reads.
    void setValue(const QString& key, const QVariant& value) { SettingsHelper::instance()->setIni(key, value); }
    QVariant value(const QString& key) const { return SettingsHelper::instance()->getIni(key); }
    void sync() {}
};

// The adapter holds no state; one static object serves the whole run. SettingsHelper::init in
// initTestCase comes before the first use, because Qt Test calls initTestCase before init().
Store* store()
{
    static Store s;
    return &s;
}

// Puts every key of the page back to its default.
void resetTypeKeys()
{
    // The loop walks the table of defaults, so a key that is missing there is not reset and would
    // carry over into the next test. A test that writes such a key needs its own line after the
    // loop, as the two below have.
    const auto defaults = SettingsHelper::defaultValues();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // PDF and UnknownViewer have no prefix of their own in this filter. Their keys are caught
        // by the "enabled", "title_ctrl_visibility" and "window_size" parts, so PDF/enabled and
        // PDF/title_ctrl_visibility are reset as well.
        if (it.key().contains(QLatin1String("enabled")) || it.key().startsWith(QLatin1String("Others/")) ||
            it.key().contains(QLatin1String("title_ctrl_visibility")) ||
            it.key().contains(QLatin1String("window_size")) || it.key().startsWith(QLatin1String("Image/")) ||
            it.key().startsWith(QLatin1String("Media/")) || it.key().startsWith(QLatin1String("Folder/")) ||
            it.key().startsWith(QLatin1String("Text/")) || it.key().startsWith(QLatin1String("SystemViewer/")) ||
            it.key().startsWith(QLatin1String("WebView/")))
            store()->setValue(it.key(), it.value());
    }
    // Set after the loop so that it wins over whatever default the "Others/" prefix has just
    // written. An invalid QVariant reads back as an empty list, which is what loadFreshStore
    // expects of the editor and of the saved value.
    store()->setValue(QStringLiteral("Others/disabled_types"), QVariant());
    // Also after the loop, so each test starts from the "default" entry of the Markdown theme
    // list, whatever the table of defaults says.
    store()->setValue(QStringLiteral("WebView/markdown_theme"), QStringLiteral("default"));
    store()->sync();
}

// Store values and the stylesheet reader have to be set before this call, because the tests expect
// the page to show them as soon as it is returned. The page comes back hidden; dimming is the one
// test that shows it, so the others must not depend on isVisible().
std::unique_ptr<SettingsWndFileType> makePage(double dpr = 1.0)
{
    auto page = std::make_unique<SettingsWndFileType>();
    page->init(dpr);
    return page;
}

// Lists the tags directly under the area, in the order of its children, and gives an empty list
// when the area has no layout. It shows what is laid out now, whereas extensionsOf asks the page
// for its list; loadFreshStore compares both.
QStringList chipTexts(QWidget* area)
{
    QStringList out;
    for (TagLabel* tag : area->findChildren<TagLabel*>(Qt::FindDirectChildrenOnly)) {
        // Tags of an earlier search are deleted later; only those in the layout count.
        if (area->layout() && area->layout()->indexOf(tag) >= 0)
            out << tag->text();
    }
    return out;
}

} // namespace

// The tests share the viewer registrations made once in initTestCase and the settings singleton.
// Each test builds its own page, and init() puts the page's keys back before it, so the tests do
// not depend on their order.
class TestFileTypePage : public QObject {
    Q_OBJECT
    ViewerManager* m_viewers = nullptr;

private slots:
    // Registers a small fixed set of types, and the counts in search() follow from these lists.
    // Adding an extension here changes the expected numbers there and the chip lists in
    // loadFreshStore.
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        m_viewers = new ViewerManager(this);
        // The entries are picked for edge cases. "md" belongs to both Text and HTML, so one search
        // hits two tabs. "CMakeLists.txt", "x-shellscript" and "read_me" are compound names that
        // the Text page leaves out, while "svg-z" and "tar.gz" check that the Image page keeps
        // such names.
        const std::pair<const char*, QStringList> types[] = {
            {"Text", {"txt", "log", "CMakeLists.txt", "x-shellscript", "read_me", "md"}},
            {"Image", {"png", "jpg", "svg-z", "tar.gz"}},
            {"Media", {"mp4", "mp3"}},
            {"Folder", {"zip", "7z"}},
            {"PDF", {"pdf"}},
            {"HTML", {"html", "htm", "md"}},
            {"Plugin_System", {"docx", "psd"}},
        };
        for (const auto& [name, list] : types)
            QVERIFY(registerInternalViewer(QString::fromLatin1(name), list, 1, {}, {}, true));
    }
    // Qt Test calls this before each test function and before each data row, so edits saved by
    // loadSaveEditedStore do not reach the next test.
    void init() { resetTypeKeys(); }

    // The form's tree: every element's kind, holder and place; the counts; the texts and state after setupUi.
    void formConformance()
    {
        // The bare form is set up on a plain QWidget, without the page class around it. What is
        // checked here is therefore setupUi alone, before any combo box is filled or any swatch,
        // chip or editor is added.
        QWidget page;
        Ui_SettingsWndFileType ui;
        ui.setupUi(&page);
        QCOMPARE(page.objectName(), QStringLiteral("SettingsWndFileType"));
        QCOMPARE(page.size(), QSize(727, 812));
        // setupUi names a widget that has no name yet, as with page above, and must leave a name
        // that is already set.
        QWidget named;
        named.setObjectName(QStringLiteral("kept"));
        Ui_SettingsWndFileType other;
        other.setupUi(&named);
        QCOMPARE(named.objectName(), QStringLiteral("kept"));

        // findChild searches the descendants and never returns the object it is called on, so the
        // root has to be matched by hand; the first row of kForm has the root as its holder.
        // Widgets are tried before layouts, which means a name must not be used for one of each.
        auto findAny = [&page](const QString& name) -> QObject* {
            if (name == page.objectName())
                return &page;
            QObject* found = page.findChild<QWidget*>(name);
            return found ? found : page.findChild<QLayout*>(name);
        };
        for (const FormElement& e : kForm) {
            const QString name = QString::fromLatin1(e.name);
            QObject* object = findAny(name);
            QVERIFY2(object, e.name);
            QCOMPARE(QString::fromLatin1(object->metaObject()->className()), QString::fromLatin1(e.kind));
            QObject* holder = findAny(QString::fromLatin1(e.holder));
            QVERIFY2(holder, e.holder);
            auto* widget = qobject_cast<QWidget*>(object);
            auto* layout = qobject_cast<QLayout*>(object);
            // The stack and scroll area tests have to come before the final else, which takes any
            // other holder as a widget with a layout installed on it. Example: page_sys has index
            // 6, so stackedWidget_tabs->indexOf(page_sys) must be 6. A scroll area holds a single
            // widget, so there the pointer is compared and the index is not used.
            if (auto* stack = qobject_cast<QStackedWidget*>(holder)) {
                QCOMPARE(stack->indexOf(widget), e.index);
            } else if (auto* scroll = qobject_cast<QScrollArea*>(holder)) {
                QCOMPARE(scroll->widget(), widget);
            } else if (auto* grid = qobject_cast<QGridLayout*>(holder)) {
                // indexOf gives -1 when the element is not in this grid. The check after it
                // returns in that case, before an invalid index is used to fill row and column,
                // which are not initialised.
                const int at = widget ? grid->indexOf(widget) : grid->indexOf(layout);
                QVERIFY2(at >= 0, e.name);
                int row, column, rows, columns;
                grid->getItemPosition(at, &row, &column, &rows, &columns);
                // The table gives the row only, and the column is expected to be 0 throughout.
                // lineEdit_search is at row 0 and stackedWidget at row 1 of the outer grid.
                QCOMPARE(row, e.index);
                QCOMPARE(column, 0);
            } else if (auto* box = qobject_cast<QBoxLayout*>(holder)) {
                QCOMPARE(widget ? box->indexOf(widget) : box->indexOf(layout), e.index);
            } else {
                // What is left are layouts installed on a widget. They have no place in a holder,
                // so their row must say -1, and the widget must return this very layout.
                QCOMPARE(e.index, -1);
                QCOMPARE(qobject_cast<QWidget*>(holder)->layout(), layout);
            }
            if (layout && e.index == -1) {
                // Grids and Layout_grp_text are exempt: their own margins are taken as the
                // expected value, so the comparison holds for them by construction. The other
                // installed layouts must have zero margins. Layout_grp_text gets its own check
                // after the loops.
                const QMargins expected = name == QLatin1String("Layout_grp_text") || qobject_cast<QGridLayout*>(layout)
                                              ? layout->contentsMargins()
                                              : QMargins();
                QCOMPARE(layout->contentsMargins(), expected);
            }
        }
        int widgets = 0;
        // Counts the named children. Names starting with "qt_" belong to parts that Qt creates
        // itself, such as the viewport of a scroll area, and are left out together with the
        // unnamed ones.
        for (QWidget* w : page.findChildren<QWidget*>())
            widgets += !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
        // Equal to the widget rows in kForm. The loop above proves that each row exists, and this
        // total proves that the form has no named widget without a row.
        QCOMPARE(widgets, 103);
        int layouts = 0;
        for (QLayout* l : page.findChildren<QLayout*>())
            layouts += !l->objectName().isEmpty() && !l->objectName().startsWith(QLatin1String("qt_"));
        QCOMPARE(layouts, 52);
        // Spacers are layout items and not QObjects, so findChildren cannot find them. They are
        // counted by walking the items of each named layout, where spacerItem() is null for
        // anything else.
        int spacers = 0;
        for (QLayout* l : page.findChildren<QLayout*>()) {
            if (l->objectName().isEmpty())
                continue;
            for (int i = 0; i < l->count(); ++i)
                spacers += l->itemAt(i)->spacerItem() != nullptr;
        }
        QCOMPARE(spacers, 33);
        // Only Layout_grp_text keeps the style's margins.
        QVERIFY(!ui.text.groupLayout->contentsMargins().isNull());

        QCOMPARE(ui.stackedWidget->currentWidget(), ui.page_content);
        QCOMPARE(ui.stackedWidget->count(), 2);
        // The first tab is current and there are nine pages, the number of chips that search()
        // walks through. A page added to the stack needs a chip as well, since the two are matched
        // by number.
        QCOMPARE(ui.stackedWidget_tabs->currentWidget(), ui.page_pdf);
        QCOMPARE(ui.stackedWidget_tabs->count(), 9);
        // The form leaves the combo boxes empty and the page class fills them. themeRows checks
        // two of the filled lists.
        for (QComboBox* c : page.findChildren<QComboBox*>())
            QCOMPARE(c->count(), 0);
        for (QCheckBox* c :
             {ui.checkBox_enable_pdf, ui.checkBox_enable_media, ui.checkBox_enable_img, ui.checkBox_enable_archive,
              ui.checkBox_enable_web, ui.checkBox_enable_text, ui.checkBox_enable_sys})
            QVERIFY(c->text().isEmpty());
        QCOMPARE(ui.label_group_title_8->text(), QStringLiteral("System"));
        QCOMPARE(ui.label_group_title_unknown->text(), QStringLiteral("Unknown"));
        QCOMPARE(ui.label_group_title_6->text(), QStringLiteral("Disabled"));
        QCOMPARE(ui.checkBox_sys_thumb->text(),
                 QStringLiteral("Use system thumbnails for files without a preview handler"));
        QVERIFY(ui.label_404->text().isEmpty());
        QCOMPARE(ui.label_404->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.layout_content->itemAtPosition(0, 0), nullptr);
    }

    // A fresh store shows the defaults; saving unchanged writes the same values and leaves the chrome keys alone.
    void loadFreshStore()
    {
        store()->setValue(QStringLiteral("PDF/title_ctrl_visibility"), 7); // not 0 or 1: shown Constant, kept
        auto page = makePage();
        auto* ui = page->form();
        for (QCheckBox* c :
             {ui->checkBox_enable_pdf, ui->checkBox_enable_media, ui->checkBox_enable_img, ui->checkBox_enable_archive,
              ui->checkBox_enable_web, ui->checkBox_enable_text, ui->checkBox_enable_sys, ui->checkBox_media_no_rename,
              ui->checkBox_media_no_GPU, ui->checkBox_git_status_folder, ui->checkBox_sys_thumb})
            QVERIFY2(c->isChecked(), qPrintable(c->objectName()));
        // These two boxes show their key negated. Folder/load_dir_contens and
        // Others/type_detecting are true by default, so both boxes are unchecked here, and saving
        // them unchecked must write true again, as checked further down. loadSaveEditedStore
        // covers the other direction.
        QVERIFY(!ui->checkBox_disabled_folder->isChecked());
        QVERIFY(!ui->checkBox_disabled_detecting->isChecked());
        QCOMPARE(ui->comboBox_image_display_mode->currentText(), QStringLiteral("Auto Fit"));
        QCOMPARE(ui->comboBox_image_wheel_action->currentText(), QStringLiteral("Scroll"));
        QVERIFY(ui->comboBox_image_display_mode->toolTip().isEmpty());
        QVERIFY(page->disabledTypesEditor()->values().isEmpty());
        QCOMPARE(page->chromeBindings().size(), 8);
        // Image and Media default to visibility 1 and the other bindings to 0. The PDF binding
        // holds the 7 stored above, yet its editor must report 0, because a value outside 0 and 1
        // is shown as the constant choice.
        for (const ChromePolicyBinding& b : page->chromeBindings()) {
            const bool dynamic = b.visibilityKey.startsWith(QLatin1String("Image")) ||
                                 b.visibilityKey.startsWith(QLatin1String("Media"));
            QCOMPARE(b.editor->chromeVisibility(), dynamic ? 1 : 0);
            QCOMPARE(b.editor->windowSizePolicy().mode, 0);
        }
        // The Text list drops compound entries; the others keep them.
        QCOMPARE(page->extensionsOf(ui->widget_text), (QStringList{"txt", "log", "md"}));
        // The same list read from the tags in the layout: six names were registered for Text,
        // three compound ones were dropped, and "txt", "log" and "md" are left in the order of
        // registration.
        QCOMPARE(chipTexts(ui->widget_text), (QStringList{"txt", "log", "md"}));
        QCOMPARE(page->extensionsOf(ui->widget_pic), (QStringList{"png", "jpg", "svg-z", "tar.gz"}));

        // Kept as the raw QVariant, so that a save which rewrote the size in another form, though
        // equal in meaning, could still show up as a difference.
        const QVariant sizeBefore = store()->value(QStringLiteral("Image/window_size"));
        page->save();
        // The editor showed 0 for this key, so writing the shown state back would turn 7 into 0.
        // An editor that was not touched must leave its key as it is.
        QCOMPARE(store()->value(QStringLiteral("PDF/title_ctrl_visibility")).toInt(), 7);
        QCOMPARE(store()->value(QStringLiteral("Image/window_size")), sizeBefore);
        QCOMPARE(store()->value(QStringLiteral("Text/custom_theme")).toString(), QString());
        QCOMPARE(store()->value(QStringLiteral("WebView/markdown_theme")).toString(), QStringLiteral("default"));
        QCOMPARE(store()->value(QStringLiteral("WebView/markdown_use_heti")).toBool(), false);
        QCOMPARE(store()->value(QStringLiteral("Folder/load_dir_contens")).toBool(), true);
        QCOMPARE(store()->value(QStringLiteral("Others/type_detecting")).toBool(), true);
        QCOMPARE(store()->value(QStringLiteral("Others/disabled_types")).toStringList(), QStringList());
    }

    // An edited store: every key shown, edits saved, unknown values replaced by the first item.
    void loadSaveEditedStore()
    {
        // Each value tests one rule of loading: booleans that differ from the default, a number
        // without a matching item (wheel_action 7), names in the wrong case or with blanks around
        // them, a list with dots, capitals, a ";" and a duplicate, and window sizes stored as
        // pairs. They have to be in the store before makePage.
        const std::pair<const char*, QVariant> stored[] = {
            {"PDF/enabled", false},
            {"Text/enabled", false},
            {"Media/no_rename", false},
            {"Folder/load_dir_contens", false},
            {"Others/type_detecting", false},
            {"Image/view_style", 2},
            {"Image/wheel_action", 7},
            {"Text/custom_theme", QStringLiteral("tokyo night")},
            {"WebView/markdown_theme", QStringLiteral(" nordic ")},
            {"Others/markdown_css_path", QStringLiteral(" /x/y.css ")},
            {"Others/disabled_types", QStringList{".DOCX; torrent", "torrent", "lib"}},
            {"Text/title_ctrl_visibility", 1},
            {"Text/window_size", QVariantList{0.754, 0.5}},
            {"Media/window_size", QVariantList{QStringLiteral("auto"), 0.25}},
        };
        for (const auto& [key, value] : stored)
            store()->setValue(QLatin1String(key), value);
        auto page = makePage();
        auto* ui = page->form();
        QVERIFY(!ui->checkBox_enable_pdf->isChecked());
        QVERIFY(!ui->checkBox_enable_text->isChecked());
        QVERIFY(!ui->checkBox_media_no_rename->isChecked());
        // Both keys were stored as false, and the boxes show them negated, so they are checked.
        QVERIFY(ui->checkBox_disabled_folder->isChecked());
        QVERIFY(ui->checkBox_disabled_detecting->isChecked());
        QCOMPARE(ui->comboBox_image_display_mode->currentData().toInt(), 2);
        // No item carries the value 7, so the first one, with data 0, is selected. The save below
        // then writes 0 although nobody touched this box; unlike the chrome keys, an unknown value
        // is not kept.
        QCOMPARE(ui->comboBox_image_wheel_action->currentData().toInt(), 0);
        // The stored "tokyo night" finds its item without regard to case, and " nordic " below
        // finds its item once the blanks are removed.
        QCOMPARE(ui->comboBox_text_theme->currentText(), QStringLiteral("Tokyo Night"));
        QCOMPARE(ui->comboBox_markdown_theme->currentData().toString(), QStringLiteral("nordic"));
        // The path is shown exactly as stored, blanks included. They are removed on saving, so
        // "/x/y.css" is what the store holds at the end.
        QCOMPARE(ui->lineEdit_markdown_css->text(), QStringLiteral(" /x/y.css "));
        // ".DOCX; torrent" is split at the ";" into "docx" and "torrent", with the dot removed and
        // the letters lowered. The second "torrent" is a duplicate and is dropped, so the two list
        // entries that name it give one chip and three values remain.
        QCOMPARE(page->disabledTypesEditor()->values(), (QStringList{"docx", "torrent", "lib"}));
        const ChromePolicyBinding text = page->chromeBindings().value(QStringLiteral("Text/title_ctrl_visibility"));
        QCOMPARE(text.editor->chromeVisibility(), 1);
        QCOMPARE(text.editor->windowSizePolicy().mode, 2);
        // The editor works with a rounded ratio: the stored 0.754 is shown as 0.75. The last
        // checks make sure that this rounding does not reach the store when the size was not
        // edited.
        QCOMPARE(text.editor->windowSizePolicy().widthRatio, 0.75);

        // Edits: a chrome editor changed, another changed and changed back, typed disabled text left uncommitted.
        ui->checkBox_enable_pdf->setChecked(true);
        ui->comboBox_text_theme->setCurrentIndex(0);
        auto* pdfEditor = page->chromeBindings().value(QStringLiteral("PDF/title_ctrl_visibility")).editor;
        // Changing the combo box inside the editor is what marks this binding as edited, so the
        // save writes 1 for PDF.
        pdfEditor->findChild<QComboBox*>(QStringLiteral("combo_chrome_visibility"))->setCurrentIndex(1);
        auto* webMode = page->chromeBindings()
                            .value(QStringLiteral("WebView/title_ctrl_visibility"))
                            .editor->findChild<QComboBox*>(QStringLiteral("combo_window_size_mode"));
        // Changed and then set back to its first mode. The stored size must still read as 1.0
        // after the save, so passing through another mode must leave no trace.
        webMode->setCurrentIndex(2);
        webMode->setCurrentIndex(0);
        // The text is typed but not committed with a key press, so saving has to commit it first
        // or the entry would be lost. It becomes "psd" and goes to the end of the three values
        // already there.
        page->disabledTypesEditor()->inputLine()->setText(QStringLiteral(" .Psd "));
        page->save();
        QCOMPARE(store()->value(QStringLiteral("PDF/enabled")).toBool(), true);
        QCOMPARE(store()->value(QStringLiteral("Text/custom_theme")).toString(), QString());
        QCOMPARE(store()->value(QStringLiteral("Image/wheel_action")).toInt(), 0);
        QCOMPARE(store()->value(QStringLiteral("WebView/markdown_theme")).toString(), QStringLiteral("nordic"));
        QCOMPARE(store()->value(QStringLiteral("Others/markdown_css_path")).toString(), QStringLiteral("/x/y.css"));
        QCOMPARE(store()->value(QStringLiteral("Others/disabled_types")).toStringList(),
                 (QStringList{"docx", "torrent", "lib", "psd"})); // typed text is normalised when committed
        QCOMPARE(store()->value(QStringLiteral("PDF/title_ctrl_visibility")).toInt(), 1);
        QCOMPARE(store()->value(QStringLiteral("WebView/window_size")).toDouble(), 1.0);
        // The visible ratio was 0.75, but the pair in the store is still 0.754 and 0.5, since this
        // editor was not touched.
        QCOMPARE(store()->value(QStringLiteral("Text/window_size")).toList(), (QVariantList{0.754, 0.5}));
        QCOMPARE(store()->value(QStringLiteral("Folder/load_dir_contens")).toBool(), false);
    }

    // Search: counts per chip, disabled chips, moving the check, the no-match page, and clearing.
    void search()
    {
        // "psd" is also registered for Plugin_System, while "mdx" belongs to no registered type. A
        // search can therefore hit both tabs or the Disabled tab alone.
        store()->setValue(QStringLiteral("Others/disabled_types"), QStringList{"psd", "mdx"});
        auto page = makePage();
        auto* ui = page->form();
        // Reads the nine chips in the order of the pages in stackedWidget_tabs: PDF, Media, Image,
        // Folder, HTML, Text, System, Unknown, Disabled. The expected lists below use the same
        // order.
        const auto counts = [&page] {
            QList<int> out;
            for (int i = 0; i < 9; ++i)
                out << page->chip(SettingsWndFileType::Chip(i))->count();
            return out;
        };
        const auto enabled = [&page] {
            QList<bool> out;
            for (int i = 0; i < 9; ++i)
                out << page->chip(SettingsWndFileType::Chip(i))->isEnabled();
            return out;
        };
        // Follows from the registered lists: PDF 1, Media 2, Image 4, Folder 2, HTML 3, Text 3
        // (six minus the three compound names), System 2 and Disabled 2. Unknown has no extensions
        // to count and reports -1.
        QCOMPARE(counts(), (QList<int>{1, 2, 4, 2, 3, 3, 2, -1, 2}));
        QVERIFY(page->chip(SettingsWndFileType::ChipPdf)->isChecked());

        // The counts are in chip order. The checked value is used twice, as a chip and as the
        // index of the page that must be current.
        struct Case {
            const char* key;
            QList<int> counts;
            int checked;
        };
        // The cases run on one page, so each starts at the chip the one before left checked. "MD"
        // matches "md" in HTML and Text and "mdx" in Disabled; PDF has no match, so the check
        // moves to HTML, the first chip that has one. "ps" finds "psd" in System and Disabled, so
        // a disabled type still counts in its own tab. "mdx" is left to Disabled alone.
        const Case cases[] = {
            {"MD", {0, 0, 0, 0, 1, 1, 0, -1, 1}, SettingsWndFileType::ChipHtml},
            {"ps", {0, 0, 0, 0, 0, 0, 1, -1, 1}, SettingsWndFileType::ChipSystem},
            {"mdx", {0, 0, 0, 0, 0, 0, 0, -1, 1}, SettingsWndFileType::ChipDisabled},
        };
        for (const Case& c : cases) {
            // The results are checked without running the event loop, so the search has to finish
            // inside setText.
            ui->lineEdit_search->setText(QString::fromLatin1(c.key));
            QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_content);
            QList<int> shown = counts();
            for (int i = 0; i < 9; ++i) {
                if (c.counts[i] == 0 && i != SettingsWndFileType::ChipUnknown)
                    QVERIFY(!enabled()[i]);
            }
            // Only the counts of chips with matches are fresh; the others are disabled.
            for (int i = 0; i < 9; ++i) {
                if (c.counts[i] > 0)
                    QCOMPARE(shown[i], c.counts[i]);
            }
            // Unknown has nothing to search, so it is disabled during a search whatever the key
            // is, and its count stays at -1.
            QVERIFY(!enabled()[SettingsWndFileType::ChipUnknown]);
            QCOMPARE(page->chip(SettingsWndFileType::ChipUnknown)->count(), -1);
            QVERIFY(page->chip(SettingsWndFileType::Chip(c.checked))->isChecked());
            QCOMPARE(ui->stackedWidget_tabs->currentIndex(), c.checked);
            // isHidden() is used because the page was never shown: isVisible() would be false for
            // each widget here and prove nothing. During a search the option rows and switches go
            // away and the disabled list cannot be edited.
            QVERIFY(ui->widget_sys_thumb->isHidden());
            QVERIFY(ui->checkBox_enable_pdf->isHidden());
            QVERIFY(!page->disabledTypesEditor()->isEditable());
        }
        // The last key was "mdx": of the two disabled types one chip is left, and the System tab
        // has no tags in its layout.
        QCOMPARE(page->disabledTypesEditor()->chips().size(), 1);
        QCOMPARE(chipTexts(ui->widget_sys), QStringList());

        ui->lineEdit_search->setText(QStringLiteral("zzz"));
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_404);
        // A second key without a match, entered while the no-match page is already showing, must
        // stay on that page.
        ui->lineEdit_search->setText(QStringLiteral("zz"));
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_404);
        // Blanks alone count as an empty search, so the full counts, the chips and the option rows
        // come back.
        ui->lineEdit_search->setText(QStringLiteral("  "));
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_content);
        QCOMPARE(counts(), (QList<int>{1, 2, 4, 2, 3, 3, 2, -1, 2}));
        for (bool on : enabled())
            QVERIFY(on);
        QVERIFY(!ui->widget_sys_thumb->isHidden());
        QVERIFY(page->disabledTypesEditor()->isEditable());
        // Leaving the search must restore the earlier state and not simply show everything: the
        // separator of the Unknown binding stays hidden, while the one of PDF is visible again.
        QVERIFY(
            page->chromeBindings().value(QStringLiteral("UnknownViewer/title_ctrl_visibility")).separator->isHidden());
        QVERIFY(!page->chromeBindings().value(QStringLiteral("PDF/title_ctrl_visibility")).separator->isHidden());
        // The check does not go back to PDF, where it was before the first search. It stays on the
        // tab chosen by the last search with a match, which was "mdx".
        QCOMPARE(ui->stackedWidget_tabs->currentIndex(), int(SettingsWndFileType::ChipDisabled));

        // Typed text becomes chips when a search starts; the Disabled count follows edits.
        page->disabledTypesEditor()->inputLine()->setText(QStringLiteral("lib"));
        ui->lineEdit_search->setText(QStringLiteral("li"));
        // values() gives the whole list even though "li" filters the chips on display, so saving
        // during a search would not lose the entries that are filtered out. After clearing, the
        // count of 3 stands for "psd", "mdx" and "lib".
        QCOMPARE(page->disabledTypesEditor()->values(), (QStringList{"psd", "mdx", "lib"}));
        ui->lineEdit_search->clear();
        QCOMPARE(page->chip(SettingsWndFileType::ChipDisabled)->count(), 3);
    }

    // Switched-off types: disabled and blurred at once while hidden, chips muted; the wheel row stays sharp.
    void dimming()
    {
        store()->setValue(QStringLiteral("Image/enabled"), false);
        auto page = makePage(1.5);
        auto* ui = page->form();
        // Gives null when there is no effect or when it is not a blur. It asks the widget afresh
        // each time because the widget owns its effect and deletes it on removal, so a pointer
        // kept across a toggle could dangle.
        auto blurOf = [](QWidget* w) { return qobject_cast<QGraphicsBlurEffect*>(w->graphicsEffect()); };
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui->widget_pic, ui->widget_image_display_mode,
                 page->chromeBindings().value(QStringLiteral("Image/title_ctrl_visibility")).container,
                 page->chromeBindings().value(QStringLiteral("Image/title_ctrl_visibility")).separator}) {
            QVERIFY(!w->isEnabled());
            QVERIFY(blurOf(w));
            // The page is still hidden, so the blur must be at its full strength without an
            // animation; 3.0 is the full radius for the ratio 1.5 used here.
            QCOMPARE(blurOf(w)->blurRadius(), 3.0);
        }
        // This row sits in the same group as the dimmed ones but does not depend on the Image
        // switch, so it has to stay usable when the type is off.
        QVERIFY(ui->widget_image_wheel_action->isEnabled());
        QVERIFY(!blurOf(ui->widget_image_wheel_action));
        QVERIFY(page->chip(SettingsWndFileType::ChipImage)->isMuted());
        QVERIFY(!page->chip(SettingsWndFileType::ChipPdf)->isMuted());
        QVERIFY(!page->chip(SettingsWndFileType::ChipUnknown)->isMuted());
        QVERIFY(!blurOf(page->chromeBindings().value(QStringLiteral("UnknownViewer/title_ctrl_visibility")).container));

        // Enabling while hidden removes the effect at once.
        ui->checkBox_enable_img->click();
        QVERIFY(ui->widget_pic->isEnabled());
        QVERIFY(!blurOf(ui->widget_pic));
        QVERIFY(!page->chip(SettingsWndFileType::ChipImage)->isMuted());

        // On screen: a fade in, then a fade out that ends with the effect removed.
        page->show();
        // From here on the tests are about the animated path, which is for a page on the screen,
        // so the window has to be exposed before the first click.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The box was switched on above, so this click turns Image off. The widget is disabled and
        // gets its effect at once; only the radius grows over time, which is why that check is the
        // one that waits.
        ui->checkBox_enable_img->click();
        QVERIFY(!ui->widget_pic->isEnabled());
        QVERIFY(blurOf(ui->widget_pic));
        QTRY_COMPARE(blurOf(ui->widget_pic)->blurRadius(), 3.0);
        // The widget can be used again immediately, while the blur stays until the fade has ended.
        // Code that needs to know whether the type is on must therefore look at the enabled state
        // and not at the effect.
        ui->checkBox_enable_img->click();
        QVERIFY(ui->widget_pic->isEnabled());
        QTRY_VERIFY(!blurOf(ui->widget_pic));
    }

    // Theme rows: items, the custom stylesheet row with its mark, the delayed swatch and the tooltips.
    void themeRows()
    {
        QTemporaryDir dir;
        const QString css = dir.filePath(QStringLiteral("my.css"));
        QFile f(css);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("body { color: #102030; background: #405060 }");
        // Closing writes the buffered text to disk. The page opens the file by its path later, so
        // the content has to be there by then.
        f.close();
        auto page = makePage();
        auto* ui = page->form();
        QStringList mdItems;
        for (int i = 0; i < ui->comboBox_markdown_theme->count(); ++i)
            mdItems << ui->comboBox_markdown_theme->itemData(i).toString();
        // The two empty strings are rows without data, which also take up an index. Later steps
        // therefore use findData and not fixed numbers, and a change in this order does not break
        // them.
        QCOMPARE(mdItems, (QStringList{"default", "github_light", "github_dark", "", "obsidian", "studio", "papyrus",
                                       "amethyst", "prism", "evergreen", "sahara", "nordic", "", "custom"}));
        QCOMPARE(ui->comboBox_text_theme->count(), 32);
        QCOMPARE(ui->comboBox_text_theme->itemData(0).toString(), QString());
        QCOMPARE(ui->comboBox_text_theme->itemText(2), QStringLiteral("GitHub Light"));
        // Position 0 is the label and 1 the combo box, as in kForm. The swatch is added by the
        // page after setupUi, so it is not part of the form's table or totals.
        QCOMPARE(ui->horizontalLayout_markdown_theme->indexOf(page->markdownSwatch()), 2);
        QCOMPARE(ui->horizontalLayout_text_theme->indexOf(page->textSwatch()), 2);

        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#ffffff"));
        QVERIFY(ui->widget_markdown_css_path->isHidden());
        ui->comboBox_markdown_theme->setCurrentIndex(ui->comboBox_markdown_theme->findData(QStringLiteral("custom")));
        QVERIFY(!ui->widget_markdown_css_path->isHidden());
        QVERIFY(ui->label_md_css_info->isHidden());
        // A directory exists but is not a file, so the row is marked as invalid. The mark does not
        // appear at once, hence the waiting comparison.
        ui->lineEdit_markdown_css->setText(dir.path());
        QTRY_COMPARE(ui->label_md_css_info->text(), QStringLiteral("Invalid"));
        QVERIFY(ui->label_md_css_info->font().bold() && ui->label_md_css_info->font().italic());
        // The leading blank must be ignored when the file is read, or the path would not be found
        // and the mark would stay.
        ui->lineEdit_markdown_css->setText(QLatin1Char(' ') + css);
        QVERIFY(page->markdownPreviewTimer()->isActive());
        // The spy is created after the edit but cannot miss the timeout: no events are processed
        // between the two, so the timer cannot have fired yet.
        QSignalSpy fired(page->markdownPreviewTimer(), &QTimer::timeout);
        QVERIFY(fired.wait());
        // The timeout only starts the read. The colours arrive later from another thread, so the
        // check has to keep polling while events are processed.
        QTRY_COMPARE(page->markdownSwatch()->shownBackground(), QColor("#405060"));
        QVERIFY(ui->label_md_css_info->text().isEmpty());
        QCOMPARE(page->markdownSwatch()->toolTip(),
                 QStringLiteral("Markdown theme preview\nBackground: #405060\nText: #102030"));
        // Another theme stops a pending update and shows its colours at once.
        ui->lineEdit_markdown_css->setText(css + QLatin1Char(' '));
        // The edit above adds a blank, which starts the timer again; the choice of a bundled theme
        // must stop it. Without that, the stylesheet's colours would replace those of the new
        // theme a moment later.
        ui->comboBox_markdown_theme->setCurrentIndex(ui->comboBox_markdown_theme->findData(QStringLiteral("obsidian")));
        QVERIFY(!page->markdownPreviewTimer()->isActive());
        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#f5f6f8"));

        ui->comboBox_text_theme->setCurrentIndex(ui->comboBox_text_theme->findData(QStringLiteral("Dracula")));
        QCOMPARE(page->textSwatch()->shownBackground(), QColor("#282a36"));
        QCOMPARE(page->textSwatch()->toolTip(),
                 QStringLiteral("Text theme preview\nBackground: #282a36\nText: #f8f8f2"));
        // The first entry has empty data and names no theme, so its colours depend on the theme of
        // the application.
        ui->comboBox_text_theme->setCurrentIndex(0);
        // Both swatches must follow the switch. The Markdown list still stands on "obsidian",
        // whose background goes from #f5f6f8 to #10151f, so a bundled Markdown theme has a set of
        // colours for each of the two modes.
        page->updateTheme(1);
        QCOMPARE(page->textSwatch()->shownBackground(), QColor("#24292e"));
        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#10151f"));
    }

    // The user's stylesheet is read and parsed on a worker, and a result that comes back after a newer choice is
    // dropped: a slow file chosen first, a quick one after it, then a bundled theme while the quick one is held.
    void stylesheetOffThread()
    {
        QTemporaryDir dir;
        const QString slow = dir.filePath(QStringLiteral("slow.css"));
        const QString quick = dir.filePath(QStringLiteral("quick.css"));
        // Both semaphores start at 0, so a read blocks until the test releases a permit. This lets
        // the test decide in which order the two reads finish, without any sleeping.
        QSemaphore slowGate;
        QSemaphore quickGate;
        // Written by the worker and read by the test thread, so it has to be atomic.
        QAtomicPointer<QThread> readerThread;
        // The reader is static and shared by all pages, and this one captures local variables by
        // reference. It has to be taken out again before those go away, which the guard below
        // does. It answers without touching the disk, so neither file needs to exist.
        SettingsWndFileType::setStylesheetReader([&](const QString& path, bool) {
            // Stored before the wait, so the test can see that a read has begun while it is still
            // blocked.
            readerThread.storeRelaxed(QThread::currentThread());
            (path == slow ? slowGate : quickGate).acquire();
            CustomCssPreview out;
            out.isFile = true;
            out.colors = path == slow ? ThemePreviewColors{QColor("#111111"), QColor("#eeeeee")}
                                      : ThemePreviewColors{QColor("#223344"), QColor("#ddccbb")};
            return out;
        });
        // Runs on each way out, including the early return of a failed check. The order matters:
        // the permits free any blocked reads, waitForDone lets them leave the captured variables,
        // and then the reader is reset. Eight permits are more than the reads started here. The
        // page is declared later and is thus destroyed before this runs.
        const auto restore = qScopeGuard([&] {
            slowGate.release(8);
            quickGate.release(8);
            QThreadPool::globalInstance()->waitForDone();
            SettingsWndFileType::setStylesheetReader({});
        });
        auto page = makePage();
        auto* ui = page->form();
        const QColor before = page->markdownSwatch()->shownBackground();
        ui->comboBox_markdown_theme->setCurrentIndex(ui->comboBox_markdown_theme->findData(QStringLiteral("custom")));
        ui->lineEdit_markdown_css->setText(slow);
        QSignalSpy fired(page->markdownPreviewTimer(), &QTimer::timeout);
        QVERIFY(fired.wait());
        // Waiting on the slow file does not hold this thread: the page still answers, its swatch unchanged.
        QTRY_VERIFY(readerThread.loadRelaxed());
        // Reading on this thread would have blocked the test in the reader, with nobody left to
        // release the semaphore.
        QVERIFY(readerThread.loadRelaxed() != QThread::currentThread());
        QCOMPARE(page->markdownSwatch()->shownBackground(), before);
        // The slow read is still waiting at its semaphore, so from here two reads are under way
        // and the newer choice must win.
        ui->lineEdit_markdown_css->setText(quick);
        QVERIFY(fired.wait());
        quickGate.release();
        QTRY_COMPARE(page->markdownSwatch()->shownBackground(), QColor("#223344"));
        // The slow file's late answer is dropped.
        slowGate.release();
        // waitForDone makes sure that the slow read has ended, and processEvents delivers its
        // result to this thread. Without both steps the next check could pass simply because the
        // result had not arrived yet.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#223344"));
        // A bundled theme chosen while a stylesheet is still being read keeps its colours when the read ends.
        ui->lineEdit_markdown_css->setText(slow);
        // The permit released earlier was used up by the first slow read, so this one blocks again
        // and is still running when the theme changes.
        QVERIFY(fired.wait());
        ui->comboBox_markdown_theme->setCurrentIndex(ui->comboBox_markdown_theme->findData(QStringLiteral("obsidian")));
        // The bundled colours are shown without waiting for the read, and the check after its end
        // makes sure that they stay.
        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#f5f6f8"));
        slowGate.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(page->markdownSwatch()->shownBackground(), QColor("#f5f6f8"));
    }

    // Sizes follow the ratio, the one the page is built at and one it moves to later.
    void scaling_data()
    {
        // "moved" is the ratio the page changes to after it was built, with 0 for no change. Both
        // rows end at 1.5, so one set of expected sizes serves for both; a size set while building
        // but forgotten in updateDPR fails in the second row only.
        QTest::addColumn<double>("built");
        QTest::addColumn<double>("moved");
        QTest::newRow("built at 1.5") << 1.5 << 0.0;
        QTest::newRow("moved to 1.5") << 1.0 << 1.5;
    }
    void scaling()
    {
        QFETCH(double, built);
        QFETCH(double, moved);
        auto page = makePage(built);
        if (moved > 0)
            page->updateDPR(moved);
        auto* ui = page->form();
        QCOMPARE(ui->lineEdit_search->height(), 45);
        QCOMPARE(ui->comboBox_markdown_theme->height(), 45);
        QCOMPARE(ui->checkBox_enable_pdf->size(), QSize(45, 45));
        QCOMPARE(page->markdownSwatch()->size(), QSize(96, 45));
        QCOMPARE(page->chipLayout()->horizontalSpacing(), 10);
        // The two image rows stand one above the other, so their boxes must have the same width.
        // For the width itself only a lower limit is given.
        QCOMPARE(ui->comboBox_image_display_mode->width(), ui->comboBox_image_wheel_action->width());
        QVERIFY(ui->comboBox_image_display_mode->width() >= 195);
        QCOMPARE(page->textSwatch()->size(), QSize(96, 45));
        // The tag layouts are created by the page and are not part of the form, so their spacing
        // has to be scaled separately. The cast gives null for another kind of layout, which the
        // check catches before it is used.
        auto* tags = dynamic_cast<FlowLayout*>(ui->widget_text->layout());
        QVERIFY(tags);
        QCOMPARE(tags->horizontalSpacing(), 10);
        QCOMPARE(tags->verticalSpacing(), 10);
        // The chrome editors sit in containers the page adds itself; their margins must follow the
        // ratio too, with 12 above and below and none at the sides.
        const QWidget* chrome = page->chromeBindings().value(QStringLiteral("Text/title_ctrl_visibility")).container;
        QCOMPARE(chrome->layout()->contentsMargins(), QMargins(0, 12, 0, 12));
    }
};

// The moc output is included after this line because a class with Q_OBJECT that is defined in a
// source file needs its meta-object code in the same translation unit.
GLIM_TEST_CLASS(TestFileTypePage)
#include "tst_filetypes.moc"
