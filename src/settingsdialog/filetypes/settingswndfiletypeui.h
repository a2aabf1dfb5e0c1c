/*
 * Creates the page's widgets in one pass and gives them the object names by which other code finds
 * them. For each type, typePage makes the frame with its title row and returns a TypePage record;
 * optionRow, rowControl and endRow then append lines of controls to it. finishTypePage joins the
 * nested parts and adds the page to the inner stack, so the order of those calls fixes the tab
 * indices. assignNames copies the records into the flat members, which retranslateUi and the page
 * logic use, and must therefore run before either.
 */
#pragma once
// The Types page's fixed widget tree: a search line over an outer stack (content, no-match page); the content holds
// a free row for the tab chips over an inner stack of nine type pages. The page logic fills in the rest.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

// The pointers have no initial values, so none may be read before setupUi has run. The widgets
// belong to their Qt parents, and deleting this object frees none of them.
class Ui_SettingsWndFileType {
public:
    // The quoted text is the Qt object name, which is what findChild and style sheets see; it
    // differs from the member's name here.
    QGridLayout* layout_page; // "_2"
    QLineEdit* lineEdit_search;
    // Index 0 is the content and index 1 the no-match page, in the order setupUi adds them.
    QStackedWidget* stackedWidget;
    QWidget* page_content;
    QGridLayout* layout_content; // "_3"
    // Its indices run in the same order as SettingsWndFileType::Chip, from PDF at 0 to Disabled at
    // 8.
    QStackedWidget* stackedWidget_tabs;

    // One type page: page, scroll area, contents and group frame with its title row and anchor.
    struct TypePage {
        QWidget* page;
        QVBoxLayout* pageLayout;
        QScrollArea* scrollArea;
        QWidget* contents;
        QVBoxLayout* contentsLayout;
        QFrame* group;
        // Holds the title row, then the anchor, then the option rows in the order they were added.
        QVBoxLayout* groupLayout;
        QWidget* titleRow;
        QHBoxLayout* titleLayout;
        QLabel* title;
        QCheckBox* enable; // null on the unknown and disabled pages
        // An empty widget under the title row, left for the page logic to fill; on the disabled
        // page it takes the tag editor.
        QWidget* anchor;
        // Takes the free width between the title and the enable box.
        QSpacerItem* titleSpacer;
        // Null until finishTypePage adds it below the group.
        QSpacerItem* endSpacer;
    };
    // This order is repeated in the finishing loop of setupUi and in the tables of assignNames; a
    // new page has to go into all of them at the same place.
    TypePage pdf, media, img, folder, web, text, sys, unknown, disabled;

    // From here to the anchors, the members are second pointers to widgets held in the TypePage
    // records. assignNames sets them once, so replacing a widget in a record later would leave its
    // flat member behind.
    QWidget *page_pdf, *page_media, *page_img, *page_folder, *page_web, *page_text, *page_sys, *page_unknown,
        *page_disabled;
    QScrollArea *scrollArea_pdf, *scrollArea_media, *scrollArea_img, *scrollArea_folder, *scrollArea_web,
        *scrollArea_text, *scrollArea_sys, *scrollArea_unknown, *scrollArea_disabled;
    QWidget *scrollAreaWidgetContents_pdf, *scrollAreaWidgetContents_media, *scrollAreaWidgetContents_img,
        *scrollAreaWidgetContents_folder, *scrollAreaWidgetContents_web, *scrollAreaWidgetContents_text,
        *scrollAreaWidgetContents_sys, *scrollAreaWidgetContents_unknown, *scrollAreaWidgetContents_disabled;
    // The number suffixes don't follow the page order: _5 is PDF, _3 media, _2 image, _4 folder,
    // _6 web, the plain name text and _7 system.
    QFrame *groupBox_text_5, *groupBox_text_3, *groupBox_text_2, *groupBox_text_4, *groupBox_text_6, *groupBox_text,
        *groupBox_text_7, *groupBox_text_unknown, *groupBox_text_disabled;
    // label_group_title_8 is the System title and label_group_title_6 the Disabled one.
    QLabel *label_group_title_pdf, *label_group_title_media, *label_group_title_img, *label_group_title_folder,
        *label_group_title_web, *label_group_title_text, *label_group_title_8, *label_group_title_unknown,
        *label_group_title_6;
    // checkBox_enable_archive is the folder page's box, despite its name. There are seven boxes
    // for nine pages.
    QCheckBox *checkBox_enable_pdf, *checkBox_enable_media, *checkBox_enable_img, *checkBox_enable_archive,
        *checkBox_enable_web, *checkBox_enable_text, *checkBox_enable_sys;
    // widget_pic belongs to the image page and widget_dir to the folder page; the other anchors
    // are named after their page.
    QWidget *widget_pdf, *widget_media, *widget_pic, *widget_dir, *widget_web, *widget_text, *widget_sys,
        *widget_unknown, *widget_disabled_editor;

    // The option rows from here on mostly come as a container, its layout and the controls inside.
    // Hiding the container hides the whole line.
    QWidget* widget_media_rename;
    QHBoxLayout* horizontalLayout_10;
    QCheckBox* checkBox_media_no_rename;
    QWidget* widget_media_gpu;
    QHBoxLayout* horizontalLayout_8;
    QCheckBox* checkBox_media_no_GPU;
    QWidget* widget_image_display_mode;
    QHBoxLayout* horizontalLayout_11;
    QLabel* label_image_display_mode;
    QComboBox* comboBox_image_display_mode;
    QWidget* widget_image_wheel_action;
    QHBoxLayout* horizontalLayout_image_wheel_action;
    QLabel* label_image_wheel_action;
    QComboBox* comboBox_image_wheel_action;
    QWidget* widget_no_folder_subtype;
    QHBoxLayout* horizontalLayout_6;
    QCheckBox* checkBox_disabled_folder;
    QWidget* widget_git_status_folder;
    QHBoxLayout* horizontalLayout_git_status_folder;
    QCheckBox* checkBox_git_status_folder;
    // The one option that takes two lines: the theme choice and, below it, the stylesheet path in
    // a container of its own.
    QWidget* widget_custom_md_css;
    QVBoxLayout* verticalLayout_markdown_theme;
    QHBoxLayout* horizontalLayout_markdown_theme;
    QLabel* label_markdown_theme;
    QComboBox* comboBox_markdown_theme;
    QWidget* widget_markdown_css_path;
    QHBoxLayout* horizontalLayout_markdown_css_path;
    QLineEdit* lineEdit_markdown_css;
    QLabel* label_md_css_info;
    QWidget* widget_text_theme;
    QHBoxLayout* horizontalLayout_text_theme;
    QLabel* label_text_theme;
    QComboBox* comboBox_text_theme;
    QWidget* widget_sys_thumb;
    QHBoxLayout* horizontalLayout_sys_thumb;
    QCheckBox* checkBox_sys_thumb;
    QWidget* widget_disabled_options_3;
    QHBoxLayout* horizontalLayout_7;
    QCheckBox* checkBox_disabled_detecting;

    QWidget* page_404;
    QGridLayout* gridLayout_3;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_404;

    // Must run once on a page that has no layout yet. The type pages are first made and filled,
    // then joined in one loop, and only then are the flat members and texts set.
    void setupUi(QWidget* page)
    {
        // A name the caller has already given is kept.
        if (page->objectName().isEmpty())
            page->setObjectName("SettingsWndFileType");
        // Only a starting size; the page's own layout follows whatever size it gets later.
        page->resize(727, 812);
        layout_page = new QGridLayout(page);
        layout_page->setObjectName("_2");
        lineEdit_search = new QLineEdit(page);
        lineEdit_search->setObjectName("lineEdit_search");
        layout_page->addWidget(lineEdit_search, 0, 0, 1, 1);
        stackedWidget = new QStackedWidget(page);
        stackedWidget->setObjectName("stackedWidget");
        // Made without a parent, as the outer stack takes ownership when the page is added to it
        // below.
        page_content = new QWidget();
        page_content->setObjectName("page_content");
        layout_content = new QGridLayout(page_content);
        layout_content->setObjectName("_3");
        stackedWidget_tabs = new QStackedWidget(page_content);
        stackedWidget_tabs->setObjectName("stackedWidget_tabs");

        // The first argument is the key from which the names of the page, scroll area, contents
        // and their layouts are made; the remaining strings, apart from the title suffix, are
        // complete object names.
        pdf = typePage("pdf", QSize(619, 762), "groupBox_text_5", "Layout_grp_other", "_5", "label_group_title_pdf",
                       "checkBox_enable_pdf", "widget_pdf");
        media = typePage("media", QSize(153, 86), "groupBox_text_3", "Layout_grp_media", "_3",
                         "label_group_title_media", "checkBox_enable_media", "widget_media");
        // The last argument is passed by reference and receives the new layout, so the member is
        // set before endRow uses it.
        widget_media_rename = optionRow(media, "widget_media_rename", "horizontalLayout_10", horizontalLayout_10);
        checkBox_media_no_rename = rowControl<QCheckBox>(widget_media_rename, "checkBox_media_no_rename");
        // Ends the line with a stretching spacer, which keeps the controls at the left.
        endRow(horizontalLayout_10);
        widget_media_gpu = optionRow(media, "widget_media_gpu", "horizontalLayout_8", horizontalLayout_8);
        checkBox_media_no_GPU = rowControl<QCheckBox>(widget_media_gpu, "checkBox_media_no_GPU");
        endRow(horizontalLayout_8);

        img = typePage("img", QSize(150, 64), "groupBox_text_2", "Layout_grp_img", "_2", "label_group_title_img",
                       "checkBox_enable_img", "widget_pic");
        widget_image_display_mode =
            optionRow(img, "widget_image_display_mode", "horizontalLayout_11", horizontalLayout_11);
        label_image_display_mode = rowControl<QLabel>(widget_image_display_mode, "label_image_display_mode");
        comboBox_image_display_mode = rowControl<QComboBox>(widget_image_display_mode, "comboBox_image_display_mode");
        endRow(horizontalLayout_11);
        widget_image_wheel_action = optionRow(img, "widget_image_wheel_action", "horizontalLayout_image_wheel_action",
                                              horizontalLayout_image_wheel_action);
        label_image_wheel_action = rowControl<QLabel>(widget_image_wheel_action, "label_image_wheel_action");
        comboBox_image_wheel_action = rowControl<QComboBox>(widget_image_wheel_action, "comboBox_image_wheel_action");
        endRow(horizontalLayout_image_wheel_action);

        // Folder previews are switched by the box named "checkBox_enable_archive"; page code that
        // looks for the enable prefix finds it under that name.
        folder = typePage("folder", QSize(146, 62), "groupBox_text_4", "Layout_grp_dir", "_4",
                          "label_group_title_folder", "checkBox_enable_archive", "widget_dir");
        widget_no_folder_subtype = optionRow(folder, "widget_no_folder_subtype", "horizontalLayout_6", horizontalLayout_6);
        checkBox_disabled_folder = rowControl<QCheckBox>(widget_no_folder_subtype, "checkBox_disabled_folder");
        endRow(horizontalLayout_6);
        widget_git_status_folder = optionRow(folder, "widget_git_status_folder", "horizontalLayout_git_status_folder",
                                             horizontalLayout_git_status_folder);
        checkBox_git_status_folder = rowControl<QCheckBox>(widget_git_status_folder, "checkBox_git_status_folder");
        endRow(horizontalLayout_git_status_folder);

        web = typePage("web", QSize(90, 64), "groupBox_text_6", "Layout_grp_other_3", "_7", "label_group_title_web",
                       "checkBox_enable_web", "widget_web");
        // Built by hand because optionRow makes a single horizontal line, and this block stacks
        // two.
        widget_custom_md_css = new QWidget(web.group);
        widget_custom_md_css->setObjectName("widget_custom_md_css");
        verticalLayout_markdown_theme = new QVBoxLayout(widget_custom_md_css);
        verticalLayout_markdown_theme->setObjectName("verticalLayout_markdown_theme");
        verticalLayout_markdown_theme->setContentsMargins(0, 0, 0, 0);
        // Has no parent yet, since it is nested in the vertical layout further down. Its widgets
        // are therefore given widget_custom_md_css as parent explicitly.
        horizontalLayout_markdown_theme = new QHBoxLayout();
        horizontalLayout_markdown_theme->setObjectName("horizontalLayout_markdown_theme");
        label_markdown_theme = new QLabel(widget_custom_md_css);
        label_markdown_theme->setObjectName("label_markdown_theme");
        horizontalLayout_markdown_theme->addWidget(label_markdown_theme);
        comboBox_markdown_theme = new QComboBox(widget_custom_md_css);
        comboBox_markdown_theme->setObjectName("comboBox_markdown_theme");
        horizontalLayout_markdown_theme->addWidget(comboBox_markdown_theme);
        endRow(horizontalLayout_markdown_theme);
        verticalLayout_markdown_theme->addLayout(horizontalLayout_markdown_theme);
        widget_markdown_css_path = new QWidget(widget_custom_md_css);
        widget_markdown_css_path->setObjectName("widget_markdown_css_path");
        // The layout must be installed before the rowControl calls below, which fetch it from the
        // row.
        horizontalLayout_markdown_css_path = new QHBoxLayout(widget_markdown_css_path);
        horizontalLayout_markdown_css_path->setObjectName("horizontalLayout_markdown_css_path");
        horizontalLayout_markdown_css_path->setContentsMargins(0, 0, 0, 0);
        lineEdit_markdown_css = rowControl<QLineEdit>(widget_markdown_css_path, "lineEdit_markdown_css");
        label_md_css_info = rowControl<QLabel>(widget_markdown_css_path, "label_md_css_info");
        endRow(horizontalLayout_markdown_css_path);
        verticalLayout_markdown_theme->addWidget(widget_markdown_css_path);
        // optionRow does this step itself; without it here the block would belong to the group but
        // have no place in its layout.
        web.groupLayout->addWidget(widget_custom_md_css);

        // The empty suffix leaves the title row's names bare. The layout name also matters:
        // typePage compares against it to decide on the margins.
        text = typePage("text", QSize(90, 50), "groupBox_text", "Layout_grp_text", "", "label_group_title_text",
                        "checkBox_enable_text", "widget_text");
        widget_text_theme = optionRow(text, "widget_text_theme", "horizontalLayout_text_theme", horizontalLayout_text_theme);
        label_text_theme = rowControl<QLabel>(widget_text_theme, "label_text_theme");
        comboBox_text_theme = rowControl<QComboBox>(widget_text_theme, "comboBox_text_theme");
        endRow(horizontalLayout_text_theme);

        sys = typePage("sys", QSize(90, 38), "groupBox_text_7", "Layout_grp_other_4", "_8", "label_group_title_8",
                       "checkBox_enable_sys", "widget_sys");
        widget_sys_thumb = optionRow(sys, "widget_sys_thumb", "horizontalLayout_sys_thumb", horizontalLayout_sys_thumb);
        checkBox_sys_thumb = rowControl<QCheckBox>(widget_sys_thumb, "checkBox_sys_thumb");
        endRow(horizontalLayout_sys_thumb);

        // The null argument means no enable box, so the record's enable stays null for this page
        // and the next.
        unknown = typePage("unknown", QSize(90, 38), "groupBox_text_unknown", "Layout_grp_unknown", "_unknown",
                           "label_group_title_unknown", nullptr, "widget_unknown");
        disabled = typePage("disabled", QSize(126, 74), "groupBox_text_disabled", "Layout_grp_other_2", "_6",
                            "label_group_title_6", nullptr, "widget_disabled_editor");
        widget_disabled_options_3 =
            optionRow(disabled, "widget_disabled_options_3", "horizontalLayout_7", horizontalLayout_7);
        checkBox_disabled_detecting = rowControl<QCheckBox>(widget_disabled_options_3, "checkBox_disabled_detecting");
        endRow(horizontalLayout_7);

        // The order of this list sets the inner stack's indices. The page logic selects PDF by
        // index 0 and the Chip values follow the same order, so the two must change together.
        for (TypePage* p : {&pdf, &media, &img, &folder, &web, &text, &sys, &unknown, &disabled})
            finishTypePage(*p);
        // Row 1, which leaves row 0 of the content above the type pages.
        layout_content->addWidget(stackedWidget_tabs, 1, 0, 1, 1);
        stackedWidget->addWidget(page_content);

        page_404 = new QWidget();
        page_404->setObjectName("page_404");
        gridLayout_3 = new QGridLayout(page_404);
        gridLayout_3->setObjectName("gridLayout_3");
        // Equal expanding spacers above and below, and stretching ones to the left and right, keep
        // the label in the middle of the page.
        gridLayout_3->addItem(new QSpacerItem(20, 327, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0, 1, 1);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        horizontalLayout_2->addItem(rowSpacer());
        label_404 = new QLabel(page_404);
        // The label has no text yet; the page's init sets it as Markdown.
        label_404->setObjectName("label_404");
        label_404->setAlignment(Qt::AlignCenter);
        label_404->setWordWrap(false);
        horizontalLayout_2->addWidget(label_404);
        horizontalLayout_2->addItem(rowSpacer());
        gridLayout_3->addLayout(horizontalLayout_2, 1, 0, 1, 1);
        gridLayout_3->addItem(new QSpacerItem(20, 327, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 1);
        stackedWidget->addWidget(page_404);
        layout_page->addWidget(stackedWidget, 1, 0, 1, 1);

        // Has to come before retranslateUi, which writes through the flat members that are set
        // here.
        assignNames();
        retranslateUi(page);
        stackedWidget->setCurrentIndex(0);
        stackedWidget_tabs->setCurrentIndex(0);
        // Connects slots named on_<object>_<signal>, for which the object names must already be
        // set. The slots of SettingsWndFileType don't follow that pattern, so its connections are
        // made explicitly in init.
        QMetaObject::connectSlotsByName(page);
    }

    // Sets the texts in the page's own translation context. A second call after init would blank
    // the labels that init has filled, so those texts would have to be set again.
    void retranslateUi(QWidget*)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("SettingsWndFileType", text); };
        // Cleared here because most of these texts come from init, which takes them from other
        // look-ups.
        for (QLabel* l : {label_group_title_pdf, label_group_title_media, label_group_title_img,
                          label_group_title_folder, label_group_title_web, label_markdown_theme, label_md_css_info,
                          label_group_title_text, label_text_theme})
            l->setText(QString());
        // The enable boxes have no caption of their own, as they stand in the title row beside the
        // type's name. The Git status box gets its text in init.
        for (QCheckBox* c : {checkBox_enable_pdf, checkBox_enable_media, checkBox_enable_img, checkBox_enable_archive,
                             checkBox_git_status_folder, checkBox_enable_web, checkBox_enable_text, checkBox_enable_sys})
            c->setText(QString());
        checkBox_media_no_rename->setText(tr("Disable renaming during preview"));
        checkBox_media_no_GPU->setText(tr("Disable GPU decoding"));
        label_image_display_mode->setText(tr("Default display mode:"));
        label_image_wheel_action->setText(tr("Mouse Wheel:"));
        checkBox_disabled_folder->setText(tr("Disable folder contents loading"));
        label_group_title_8->setText(tr("System"));
        checkBox_sys_thumb->setText(tr("Use system thumbnails for files without a preview handler"));
        label_group_title_unknown->setText(tr("Unknown"));
        label_group_title_6->setText(tr("Disabled"));
        checkBox_disabled_detecting->setText(tr("Disable file type detecting"));
    }

private:
    // Returns a new item on each call, and the layout it is added to becomes its owner; one item
    // must not be put into two layouts.
    static QSpacerItem* rowSpacer() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

    // The page, its scroll area and contents, the group frame, its title row and the anchor; option rows follow.
    TypePage typePage(const char* key, QSize contentsSize, const char* group, const char* groupLayout,
                      const char* titleSuffix, const char* title, const char* enable, const char* anchor)
    {
        const QString k = QString::fromLatin1(key);
        // The braces set the pointers to null, which is what lets enable and endSpacer be tested
        // before or without being filled.
        TypePage t{};
        // The page and its contents start without a parent; finishTypePage hands them to the inner
        // stack and the scroll area.
        t.page = new QWidget();
        t.page->setObjectName("page_" + k);
        t.pageLayout = new QVBoxLayout(t.page);
        t.pageLayout->setObjectName("layout_page_" + k);
        t.pageLayout->setContentsMargins(0, 0, 0, 0);
        t.scrollArea = new QScrollArea(t.page);
        t.scrollArea->setObjectName("scrollArea_" + k);
        t.scrollArea->setFrameShape(QFrame::NoFrame);
        t.scrollArea->setWidgetResizable(true);
        t.contents = new QWidget();
        t.contents->setObjectName("scrollAreaWidgetContents_" + k);
        // Only a starting geometry: the scroll area is resizable and fits the contents to its
        // viewport once it holds them.
        t.contents->setGeometry(QRect(QPoint(0, 0), contentsSize));
        t.contentsLayout = new QVBoxLayout(t.contents);
        t.contentsLayout->setObjectName("layout_contents_scrollAreaWidgetContents_" + k);
        t.contentsLayout->setContentsMargins(0, 0, 0, 0);
        t.group = new QFrame(t.contents);
        t.group->setObjectName(group);
        t.groupLayout = new QVBoxLayout(t.group);
        t.groupLayout->setObjectName(groupLayout);
        // The text group keeps the style's default margins, while the other eight have theirs set
        // to zero.
        if (qstrcmp(groupLayout, "Layout_grp_text") != 0)
            t.groupLayout->setContentsMargins(0, 0, 0, 0);
        t.titleRow = new QWidget(t.group);
        // With the suffix "_5", the PDF row becomes "wnd_title_container_5" and its layout
        // "Layout_wnd_app_behavior_5".
        t.titleRow->setObjectName(QStringLiteral("wnd_title_container") + QString::fromLatin1(titleSuffix));
        t.titleLayout = new QHBoxLayout(t.titleRow);
        t.titleLayout->setObjectName(QStringLiteral("Layout_wnd_app_behavior") + QString::fromLatin1(titleSuffix));
        t.titleLayout->setContentsMargins(0, 0, 0, 0);
        t.title = new QLabel(t.titleRow);
        t.title->setObjectName(title);
        t.titleLayout->addWidget(t.title);
        // Added between the title and the enable box, so the box ends up at the right edge.
        // Without a box it simply fills the rest of the row.
        t.titleSpacer = rowSpacer();
        t.titleLayout->addItem(t.titleSpacer);
        if (enable) {
            t.enable = new QCheckBox(t.titleRow);
            t.enable->setObjectName(enable);
            t.titleLayout->addWidget(t.enable);
        }
        t.groupLayout->addWidget(t.titleRow);
        // The anchor goes in before any option row, so whatever is put into it appears directly
        // below the title.
        t.anchor = new QWidget(t.group);
        t.anchor->setObjectName(anchor);
        t.groupLayout->addWidget(t.anchor);
        // Returned by value: only pointers are copied, and the copy refers to the same widgets.
        return t;
    }

    // Appends an empty horizontal line to the group, so the order of calls is the order on screen.
    // The layout is handed back through the reference because the caller needs it for endRow.
    QWidget* optionRow(TypePage& t, const char* name, const char* layoutName, QHBoxLayout*& layout)
    {
        auto* row = new QWidget(t.group);
        row->setObjectName(name);
        layout = new QHBoxLayout(row);
        layout->setObjectName(layoutName);
        layout->setContentsMargins(0, 0, 0, 0);
        t.groupLayout->addWidget(row);
        return row;
    }

    // W must be constructible from a parent widget alone. The row must already have a box layout,
    // since neither a missing layout nor one of another kind is checked for. Controls appear from
    // left to right in call order.
    template <class W> W* rowControl(QWidget* row, const char* name)
    {
        auto* w = new W(row);
        w->setObjectName(name);
        static_cast<QBoxLayout*>(row->layout())->addWidget(w);
        return w;
    }

    // Takes the layout rather than the row, so it also works for the nested Markdown theme line,
    // which has no widget of its own.
    static void endRow(QBoxLayout* layout) { layout->addItem(rowSpacer()); }

    // Joins the parts from the inside out: group into contents, contents into scroll area, scroll
    // area into page, page into the inner stack. The contents already have their layout when the
    // scroll area takes them, as QScrollArea requires.
    void finishTypePage(TypePage& t)
    {
        t.contentsLayout->addWidget(t.group);
        // Takes the spare height, so a short group stays at the top instead of being stretched
        // over the page.
        t.endSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        t.contentsLayout->addItem(t.endSpacer);
        t.scrollArea->setWidget(t.contents);
        t.pageLayout->addWidget(t.scrollArea);
        stackedWidget_tabs->addWidget(t.page);
    }

    // The tables run in parallel: entry i of each must belong to the same page. They hold the
    // addresses of the members, so writing through them sets the members themselves. For i = 3,
    // for example, page_folder, groupBox_text_4 and widget_dir are all filled from folder.
    void assignNames()
    {
        const TypePage* pages[] = {&pdf, &media, &img, &folder, &web, &text, &sys, &unknown, &disabled};
        QWidget** pageMembers[] = {&page_pdf, &page_media, &page_img, &page_folder, &page_web,
                                   &page_text, &page_sys, &page_unknown, &page_disabled};
        QScrollArea** scrolls[] = {&scrollArea_pdf,  &scrollArea_media, &scrollArea_img,
                                   &scrollArea_folder, &scrollArea_web, &scrollArea_text,
                                   &scrollArea_sys,  &scrollArea_unknown, &scrollArea_disabled};
        QWidget** contents[] = {&scrollAreaWidgetContents_pdf,     &scrollAreaWidgetContents_media,
                                &scrollAreaWidgetContents_img,     &scrollAreaWidgetContents_folder,
                                &scrollAreaWidgetContents_web,     &scrollAreaWidgetContents_text,
                                &scrollAreaWidgetContents_sys,     &scrollAreaWidgetContents_unknown,
                                &scrollAreaWidgetContents_disabled};
        QFrame** groups[] = {&groupBox_text_5, &groupBox_text_3, &groupBox_text_2,
                             &groupBox_text_4, &groupBox_text_6, &groupBox_text,
                             &groupBox_text_7, &groupBox_text_unknown, &groupBox_text_disabled};
        QLabel** titles[] = {&label_group_title_pdf,  &label_group_title_media, &label_group_title_img,
                             &label_group_title_folder, &label_group_title_web, &label_group_title_text,
                             &label_group_title_8,    &label_group_title_unknown, &label_group_title_6};
        QWidget** anchors[] = {&widget_pdf, &widget_media, &widget_pic, &widget_dir, &widget_web,
                               &widget_text, &widget_sys, &widget_unknown, &widget_disabled_editor};
        // Has seven entries only, as the last two pages have no enable box.
        QCheckBox** enables[] = {&checkBox_enable_pdf, &checkBox_enable_media, &checkBox_enable_img,
                                 &checkBox_enable_archive, &checkBox_enable_web, &checkBox_enable_text,
                                 &checkBox_enable_sys};
        for (int i = 0; i < 9; ++i) {
            *pageMembers[i] = pages[i]->page;
            *scrolls[i] = pages[i]->scrollArea;
            *contents[i] = pages[i]->contents;
            *groups[i] = pages[i]->group;
            *titles[i] = pages[i]->title;
            *anchors[i] = pages[i]->anchor;
            // Stops before the end of the shorter table. This works only while the pages without a
            // box stay last; one placed earlier would shift the boxes after it.
            if (i < 7)
                *enables[i] = pages[i]->enable;
        }
    }
};

namespace Ui {
// Adds nothing to the form; it offers the same class under the Ui:: name that Qt code customarily
// uses.
class SettingsWndFileType : public Ui_SettingsWndFileType {};
} // namespace Ui
