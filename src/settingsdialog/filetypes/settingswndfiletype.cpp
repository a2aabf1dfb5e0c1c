// The Types page: construction, set-up, and loading and saving its keys.
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/filetypes/textthemetable.h"
#include "settingsdialog/settingsstyle.h"

#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/flowlayout.h"

#include <QApplication>
#include <QButtonGroup>
#include <QScrollBar>
#include <QTimer>

namespace {

QVariant readKey(QAnyStringView key)
{
    return SettingsHelper::instance()->getIni(key);
}

void writeKey(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

void writeKey(const char* key, const QVariant& value)
{
    writeKey(QString::fromLatin1(key), value);
}

const char* const kChromeGroups[] = {"PDF",     "Media", "Image",        "Folder",
                                     "WebView", "Text",  "SystemViewer", "UnknownViewer"};

// Drops what a text type's list holds for compound names ("CMakeLists.txt", "x-foo", "a_b").
QStringList textTypeExtensions(const QStringList& list)
{
    QStringList out;
    for (const QString& ext : list) {
        if (!ext.contains(QLatin1Char('_')) && !ext.contains(QLatin1Char('.')) && !ext.contains(QLatin1Char('-')))
            out << ext;
    }
    return out;
}

void selectByData(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

SettingsWndFileType::SettingsWndFileType(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsWndFileType)
{
    ui->setupUi(this);
}

SettingsWndFileType::~SettingsWndFileType()
{
    delete ui;
}

QList<QAbstractButton*> SettingsWndFileType::tabChips() const
{
    QList<QAbstractButton*> list;
    for (FileTabChip* chip : m_chips)
        list << chip;
    return list;
}

void SettingsWndFileType::init(double dpr)
{
    m_dpr = dpr;
    ui->layout_content->setContentsMargins(0, 0, 0, 0);
    ui->stackedWidget->setCurrentWidget(ui->page_content);
    ui->stackedWidget->setFrameStyle(QFrame::NoFrame);
    for (QWidget* w : findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);

    ui->label_404->setTextFormat(Qt::MarkdownText);
    ui->label_404->setText(QStringLiteral("# %1\n## %2\n### %3")
                               .arg(QStringLiteral("\U0001F61F"), trSettings("Oops!"),
                                    trSettings("No matching extensions found.")));
    ui->lineEdit_search->setClearButtonEnabled(true);
    ui->lineEdit_search->setPlaceholderText(trSettings("Search extension, e.g.: psd"));

    for (QScrollArea* area : {ui->scrollArea_pdf, ui->scrollArea_media, ui->scrollArea_img, ui->scrollArea_folder,
                              ui->scrollArea_web, ui->scrollArea_text, ui->scrollArea_sys, ui->scrollArea_unknown,
                              ui->scrollArea_disabled}) {
        area->setFrameStyle(QFrame::NoFrame);
        area->verticalScrollBar()->setProperty("is_readonly", true);
        area->setWidgetResizable(true);
    }

    const auto qobjectTr = [](const char* text) { return QCoreApplication::translate("QObject", text); };
    ui->label_group_title_pdf->setText(qobjectTr("PDF"));
    ui->label_group_title_media->setText(qobjectTr("Media"));
    ui->label_group_title_img->setText(qobjectTr("Image"));
    ui->label_group_title_folder->setText(qobjectTr("Folder"));
    ui->label_group_title_web->setText(qobjectTr("HTML"));
    ui->label_group_title_text->setText(qobjectTr("Text"));
    ui->label_group_title_unknown->setText(qobjectTr("Unknown"));
    ui->checkBox_git_status_folder->setText(trSettings("Show Git status"));
    ui->label_markdown_theme->setText(trSettings("Markdown theme:"));
    ui->label_text_theme->setText(trSettings("Theme:"));

    buildChips();
    initChipGroup();
    m_chips[ChipPdf]->setChecked(true);
    ui->stackedWidget_tabs->setCurrentIndex(0);

    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("groupBox"))) {
            if (auto* frame = qobject_cast<QFrame*>(w))
                frame->setFrameStyle(QFrame::StyledPanel);
        } else if (w->objectName().startsWith(QLatin1String("checkBox_enable"))) {
            connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this,
                    &SettingsWndFileType::onTypeEnableChecked);
        }
    }
    ui->lineEdit_markdown_css->setClearButtonEnabled(true);
    ui->lineEdit_markdown_css->setPlaceholderText(trSettings("Markdown stylesheet path"));

    m_disabledEditor = new CapabilityTagEditor(ui->widget_disabled_editor);
    auto* editorLayout = new QVBoxLayout(ui->widget_disabled_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(m_disabledEditor);
    m_disabledEditor->setPlaceholderText(
        trSettings("Will display property only for extensions in this field, e.g.:") + QStringLiteral(" docx torrent lib"));
    m_disabledEditor->setValidator([](const QString& proposed, QString* accepted, QString*) {
        const QString value = proposed.trimmed();
        if (value.isEmpty())
            return false;
        if (accepted)
            *accepted = value;
        return true;
    });
    connect(m_disabledEditor, &CapabilityTagEditor::sigValuesEdited, this,
            [this] { onSearchTextChanged(ui->lineEdit_search->text()); });
    ui->lineEdit_search->setFocusPolicy(Qt::ClickFocus);
    ui->lineEdit_markdown_css->setFocusPolicy(Qt::ClickFocus);
    m_disabledEditor->inputLine()->setFocusPolicy(Qt::ClickFocus);
    connect(ui->lineEdit_search, &QLineEdit::textChanged, this, &SettingsWndFileType::onSearchTextChanged);

    struct Item {
        QComboBox* combo;
        const char* text;
        int data;
        const char* description;
    };
    const Item imageItems[] = {
        {ui->comboBox_image_display_mode, "Auto Fit", 0, "Automatically scales to fit the entire image in the viewer."},
        {ui->comboBox_image_display_mode, "Fit Short Side", 1,
         "Scales until the shorter side fits; scroll the longer side if needed."},
        {ui->comboBox_image_display_mode, "Prefer Full Size", 2,
         "Always loads the image at its original resolution; scrolling may be required."},
        {ui->comboBox_image_wheel_action, "Scroll", 0, "Scroll the image; hold Ctrl to zoom."},
        {ui->comboBox_image_wheel_action, "Zoom", 1, "Zoom the image; hold Ctrl to scroll."},
    };
    for (const Item& item : imageItems) {
        item.combo->addItem(trSettings(item.text), item.data);
        item.combo->setItemData(item.combo->count() - 1, trSettings(item.description), Qt::UserRole + 1);
    }
    for (QComboBox* combo : {ui->comboBox_image_display_mode, ui->comboBox_image_wheel_action}) {
        connect(combo, &QComboBox::currentIndexChanged, combo,
                [combo](int index) { combo->setToolTip(combo->itemData(index, Qt::UserRole + 1).toString()); });
    }

    buildThemeCombos();
    buildChromeBindings();
    ui->widget_unknown->hide();

    load();
    onMarkdownCssPathChanged();
    connect(ui->lineEdit_markdown_css, &QLineEdit::textChanged, this, &SettingsWndFileType::onMarkdownCssPathChanged);
    onTypeEnableChecked();
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
    onSearchTextChanged(ui->lineEdit_search->text());
}

void SettingsWndFileType::buildChips()
{
    const auto qobjectTr = [](const char* text) { return QCoreApplication::translate("QObject", text); };
    const QString labels[9] = {qobjectTr("PDF"),    qobjectTr("Media"),  qobjectTr("Image"),
                               qobjectTr("Folder"), qobjectTr("HTML"),   qobjectTr("Text"),
                               trSettings("System"), qobjectTr("Unknown"), trSettings("Disabled")};
    for (int i = 0; i < 9; ++i) {
        m_chipLabels[i] = labels[i];
        m_chips[i] = new FileTabChip(ui->page_content);
        m_chips[i]->setText(labels[i]);
        m_chips[i]->setCheckable(true);
        m_chips[i]->setFocusPolicy(Qt::NoFocus);
    }
    m_chips[ChipUnknown]->setCount(-1);
    const int spacing = int(7 * m_dpr);
    m_chipLayout = new FlowLayout(0, spacing, spacing);
    for (FileTabChip* chip : m_chips)
        m_chipLayout->addWidget(chip);
    ui->layout_content->addLayout(m_chipLayout, 0, 0);
}

void SettingsWndFileType::initChipGroup()
{
    m_chipGroup = new QButtonGroup(this);
    m_chipGroup->setExclusive(true);
    for (int i = 0; i < 9; ++i)
        m_chipGroup->addButton(m_chips[i], i);
    connect(m_chipGroup, &QButtonGroup::idClicked, ui->stackedWidget_tabs, &QStackedWidget::setCurrentIndex);
}

void SettingsWndFileType::buildThemeCombos()
{
    QComboBox* md = ui->comboBox_markdown_theme;
    md->addItem(trSettings("Default"), QStringLiteral("default"));
    md->addItem(trSettings("GitHub Light"), QStringLiteral("github_light"));
    md->addItem(trSettings("GitHub Dark"), QStringLiteral("github_dark"));
    md->insertSeparator(md->count());
    const char* const palettes[][2] = {{"Obsidian", "obsidian"}, {"Studio", "studio"},       {"Papyrus", "papyrus"},
                                       {"Amethyst", "amethyst"}, {"Prism", "prism"},         {"Evergreen", "evergreen"},
                                       {"Sahara", "sahara"},     {"Nordic", "nordic"}};
    for (const auto& p : palettes)
        md->addItem(trSettings(p[0]), QString::fromLatin1(p[1]));
    md->insertSeparator(md->count());
    const SettingsHelper* settings = SettingsHelper::instance();
    const QString language = settings->getLanguage();
    if (language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive))
        md->addItem(QStringLiteral("HeTi"), QStringLiteral("heti"));
    md->addItem(trSettings("Custom CSS"), QStringLiteral("custom"));
    connect(md, &QComboBox::currentIndexChanged, this, &SettingsWndFileType::onMarkdownThemeChanged);

    m_markdownSwatch = new MarkdownPreviewWgt(ui->page_content);
    ui->horizontalLayout_markdown_theme->insertWidget(2, m_markdownSwatch);
    m_markdownTimer = new QTimer(this);
    m_markdownTimer->setSingleShot(true);
    m_markdownTimer->setInterval(250);
    connect(m_markdownTimer, &QTimer::timeout, this, &SettingsWndFileType::updateMarkdownPreview);

    QComboBox* text = ui->comboBox_text_theme;
    text->addItem(trSettings("Default"), QString());
    text->insertSeparator(text->count());
    for (const TextThemeInfo& row : textThemes()) {
        const QString name = QString::fromUtf8(row.name);
        text->addItem(name, name);
    }
    connect(text, &QComboBox::currentIndexChanged, this, &SettingsWndFileType::onTextThemeChanged);
    m_textSwatch = new MarkdownPreviewWgt(ui->page_content);
    ui->horizontalLayout_text_theme->insertWidget(2, m_textSwatch);
}

void SettingsWndFileType::buildChromeBindings()
{
    QWidget* anchors[8] = {ui->widget_pdf, ui->widget_media, ui->widget_pic, ui->widget_dir,
                           ui->widget_web, ui->widget_text,  ui->widget_sys, ui->widget_unknown};
    for (int i = 0; i < 8; ++i) {
        QWidget* anchor = anchors[i];
        QWidget* parent = anchor->parentWidget();
        auto* box = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
        const int index = box ? box->indexOf(anchor) : -1;
        if (index < 0)
            continue;
        const QString group = QString::fromLatin1(kChromeGroups[i]);
        auto* separator = new QFrame(parent);
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        if (group == QLatin1String("UnknownViewer"))
            separator->hide();
        box->insertWidget(index + 1, separator);
        auto* container = new QWidget(parent);
        auto* column = new QVBoxLayout(container);
        column->setContentsMargins(0, int(8 * m_dpr), 0, int(8 * m_dpr));
        auto* editor = new PreviewChromePolicyWgt(container);
        editor->updateDPR(m_dpr);
        column->addWidget(editor);
        box->insertWidget(index + 2, container);
        const QString visibilityKey = group + QStringLiteral("/title_ctrl_visibility");
        m_bindings.insert(visibilityKey, {separator, container, editor, visibilityKey,
                                          group + QStringLiteral("/window_size")});
    }
}

void SettingsWndFileType::showExtensions(QWidget* area, const QStringList& extensions)
{
    if (!area)
        return;
    auto* flow = dynamic_cast<FlowLayout*>(area->layout());
    if (flow) {
        while (QLayoutItem* item = flow->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
    } else if (!area->layout()) {
        const int spacing = int(7 * m_dpr);
        flow = new FlowLayout(area, 0, spacing, spacing);
    }
    if (!flow)
        return;
    QFont font = QApplication::font();
    font.setPixelSize(int(12 * m_dpr));
    for (const QString& ext : extensions) {
        auto* tag = new TagLabel(ext, m_dpr, m_theme, area);
        tag->setFont(font);
        flow->addWidget(tag);
    }
}

void SettingsWndFileType::showEvent(QShowEvent* event)
{
    QTimer::singleShot(0, ui->lineEdit_search, qOverload<>(&QWidget::setFocus));
    QWidget::showEvent(event);
}

void SettingsWndFileType::load()
{
    struct TypeRow {
        const char* name;
        QWidget* area;
        QCheckBox* enable;
        const char* key;
    };
    const TypeRow types[] = {
        {"Text", ui->widget_text, ui->checkBox_enable_text, "Text/enabled"},
        {"Image", ui->widget_pic, ui->checkBox_enable_img, "Image/enabled"},
        {"Media", ui->widget_media, ui->checkBox_enable_media, "Media/enabled"},
        {"Folder", ui->widget_dir, ui->checkBox_enable_archive, "Folder/enabled"},
        {"PDF", ui->widget_pdf, ui->checkBox_enable_pdf, "PDF/enabled"},
        {"HTML", ui->widget_web, ui->checkBox_enable_web, "WebView/enabled"},
        {"Plugin_System", ui->widget_sys, ui->checkBox_enable_sys, "SystemViewer/enabled"},
    };
    for (const TypeRow& t : types) {
        QStringList list = ViewerManager::getExtensions(QString::fromLatin1(t.name));
        if (qstrcmp(t.name, "Text") == 0)
            list = textTypeExtensions(list);
        showExtensions(t.area, list);
        m_extensions.insert(t.area, list);
        t.enable->setChecked(readKey(QLatin1String(t.key)).toBool());
    }
    ui->checkBox_sys_thumb->setChecked(readKey("SystemViewer/thumbnail_fallback").toBool());
    m_disabledEditor->setValues(normalizeFormatList(readKey("Others/disabled_types").toStringList()));
    ui->lineEdit_markdown_css->setText(readKey("Others/markdown_css_path").toString());

    const QString mdKey = normalizeMarkdownTheme(readKey("WebView/markdown_theme").toString());
    int mdIndex = ui->comboBox_markdown_theme->findData(mdKey, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (mdIndex < 0)
        mdIndex = ui->comboBox_markdown_theme->findData(QStringLiteral("default"));
    ui->comboBox_markdown_theme->setCurrentIndex(mdIndex);
    onMarkdownThemeChanged(mdIndex);

    const QString textTheme = readKey("Text/custom_theme").toString();
    int textIndex = 0;
    if (!textTheme.isEmpty()) {
        for (int i = 0; i < ui->comboBox_text_theme->count(); ++i) {
            const QVariant data = ui->comboBox_text_theme->itemData(i);
            if (data.isValid() && data.toString().compare(textTheme, Qt::CaseInsensitive) == 0) {
                textIndex = i;
                break;
            }
        }
    }
    ui->comboBox_text_theme->setCurrentIndex(textIndex);
    onTextThemeChanged(textIndex);

    ui->checkBox_disabled_detecting->setChecked(!readKey("Others/type_detecting").toBool());
    ui->checkBox_disabled_folder->setChecked(!readKey("Folder/load_dir_contens").toBool());
    ui->checkBox_git_status_folder->setChecked(readKey("Folder/show_git_status").toBool());
    ui->checkBox_media_no_GPU->setChecked(readKey("Media/disable_gpu_decoding").toBool());
    ui->checkBox_media_no_rename->setChecked(readKey("Media/no_rename").toBool());
    selectByData(ui->comboBox_image_display_mode, readKey("Image/view_style").toInt());
    selectByData(ui->comboBox_image_wheel_action, readKey("Image/wheel_action").toInt());

    for (const ChromePolicyBinding& b : std::as_const(m_bindings)) {
        if (!b.editor)
            continue;
        b.editor->setChromeVisibility(readKey(b.visibilityKey).toInt() == 1 ? preview_window::Dynamic
                                                                            : preview_window::Constant);
        b.editor->setWindowSizePolicy(
            windowSizeFromVariant(readKey(b.windowSizeKey)).value_or(WindowSize{}));
    }
}

void SettingsWndFileType::save()
{
    writeKey("Text/enabled", ui->checkBox_enable_text->isChecked());
    writeKey("Text/custom_theme", ui->comboBox_text_theme->currentData().toString());
    writeKey("Image/enabled", ui->checkBox_enable_img->isChecked());
    writeKey("Media/enabled", ui->checkBox_enable_media->isChecked());
    writeKey("Folder/enabled", ui->checkBox_enable_archive->isChecked());
    writeKey("PDF/enabled", ui->checkBox_enable_pdf->isChecked());
    writeKey("WebView/enabled", ui->checkBox_enable_web->isChecked());
    writeKey("SystemViewer/enabled", ui->checkBox_enable_sys->isChecked());
    writeKey("SystemViewer/thumbnail_fallback", ui->checkBox_sys_thumb->isChecked());
    const QString mdKey = ui->comboBox_markdown_theme->currentData().toString();
    writeKey("WebView/markdown_theme", mdKey);
    writeKey("Others/markdown_css_path", ui->lineEdit_markdown_css->text().trimmed());
    writeKey("WebView/markdown_use_heti", mdKey == QLatin1String("heti"));
    m_disabledEditor->commitInput();
    writeKey("Others/disabled_types", m_disabledEditor->values());
    writeKey("Others/type_detecting", !ui->checkBox_disabled_detecting->isChecked());
    writeKey("Folder/load_dir_contens", !ui->checkBox_disabled_folder->isChecked());
    writeKey("Folder/show_git_status", ui->checkBox_git_status_folder->isChecked());
    writeKey("Media/disable_gpu_decoding", ui->checkBox_media_no_GPU->isChecked());
    writeKey("Media/no_rename", ui->checkBox_media_no_rename->isChecked());
    writeKey("Image/view_style", ui->comboBox_image_display_mode->currentData().toInt());
    writeKey("Image/wheel_action", ui->comboBox_image_wheel_action->currentData().toInt());
    for (const ChromePolicyBinding& b : std::as_const(m_bindings)) {
        if (!b.editor)
            continue;
        if (b.editor->isChromeEdited())
            writeKey(b.visibilityKey, int(b.editor->chromeVisibility()));
        if (b.editor->isWindowSizeEdited())
            writeKey(b.windowSizeKey, windowSizeToVariant(b.editor->windowSizePolicy()));
    }
}
