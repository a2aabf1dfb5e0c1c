// The Types page: construction and set-up; each of its jobs is a class of its own beside it.
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/filetypechips.h"
#include "settingsdialog/filetypes/filetypedimming.h"
#include "settingsdialog/filetypes/filetypeextensions.h"
#include "settingsdialog/filetypes/filetypekeys.h"
#include "settingsdialog/filetypes/filetypemetrics.h"
#include "settingsdialog/filetypes/filetypethemeswatches.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"

#include <QScrollBar>
#include <QTimer>

// The helpers are built in order of dependence: m_chips and m_chrome come first because later ones
// take references to them, and m_metrics comes last as it takes four of the others. setupUi must
// run before them so that the form's pointers are set when they receive it.
SettingsWndFileType::SettingsWndFileType(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsWndFileType)
{
    ui->setupUi(this);
    m_chips = std::make_unique<FileTypeChips>(ui);
    m_chrome = std::make_unique<ChromePolicyBindings>(ui);
    m_extensions = std::make_unique<FileTypeExtensions>(*this, ui, *m_chips, *m_chrome);
    m_dimming = std::make_unique<FileTypeDimming>(*this, ui, *m_chips, *m_chrome);
    m_swatches = std::make_unique<FileTypeThemeSwatches>(*this, ui);
    m_keys = std::make_unique<FileTypeKeys>(*this, ui, *m_extensions, *m_chrome);
    m_metrics = std::make_unique<FileTypeMetrics>(*this, ui, *m_chips, *m_extensions, *m_chrome, *m_swatches);
}

// Defined here because the header only forward-declares most of the helper classes, and unique_ptr
// needs the complete types to delete them. The form object goes first and the helpers after it, so
// a helper's destructor must not use ui. The widgets themselves belong to the page's Qt tree and
// outlive both.
SettingsWndFileType::~SettingsWndFileType()
{
    delete ui;
}

QList<QAbstractButton*> SettingsWndFileType::tabChips() const
{
    return m_chips->buttons();
}

// Meant to run once per page: a second call would append the image combo items again and make a
// second disabled editor. Until it has run, disabledTypesEditor() returns null.
void SettingsWndFileType::init(double dpr)
{
    m_dpr = dpr;
    ui->layout_content->setContentsMargins(0, 0, 0, 0);
    ui->stackedWidget->setCurrentWidget(ui->page_content);
    ui->stackedWidget->setFrameStyle(QFrame::NoFrame);
    // Takes focus away from the widgets that exist so far. The text fields get click focus back
    // further down, so that must stay after this loop.
    for (QWidget* w : findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);

    ui->label_404->setTextFormat(Qt::MarkdownText);
    // The three-argument arg() fills the places in one pass, so a percent sign in a translation is
    // not taken for another place. The Markdown levels give the three lines their falling sizes.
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

    // These texts are looked up in the "QObject" context, while the form uses its own. The System
    // and Disabled titles are not set here, as retranslateUi already fills them.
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

    // The chips must exist before one can be checked. The checked chip and the page index have to
    // agree; both mean the PDF page here.
    m_chips->build(m_dpr);
    initChipGroup();
    m_chips->chip(ChipPdf)->setChecked(true);
    ui->stackedWidget_tabs->setCurrentIndex(0);

    // Widgets are found by the object names given in the form, so a renamed frame or enable box
    // would silently drop out. The enable prefix may only be used on buttons, since the cast
    // result isn't checked.
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("groupBox"))) {
            if (auto* frame = qobject_cast<QFrame*>(w))
                frame->setFrameStyle(QFrame::StyledPanel);
        } else if (w->objectName().startsWith(QLatin1String("checkBox_enable"))) {
            // Connects clicked, which setChecked() in code doesn't emit. That is why
            // onTypeEnableChecked() is called by hand after load().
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
    // Trims an entry and refuses blank ones: " docx " is accepted as "docx", while spaces alone
    // are rejected. The caller may pass null for accepted when it only wants the verdict.
    m_disabledEditor->setValidator([](const QString& proposed, QString* accepted, QString*) {
        const QString value = proposed.trimmed();
        if (value.isEmpty())
            return false;
        if (accepted)
            *accepted = value;
        return true;
    });
    // Runs the current search again whenever the list is edited.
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
        // The description goes in the role after Qt::UserRole because addItem has already put the
        // item's number in Qt::UserRole.
        item.combo->setItemData(item.combo->count() - 1, trSettings(item.description), Qt::UserRole + 1);
    }
    for (QComboBox* combo : {ui->comboBox_image_display_mode, ui->comboBox_image_wheel_action}) {
        // The tooltip follows the selected item; with no selection, index -1 gives an empty text
        // and so clears it.
        connect(combo, &QComboBox::currentIndexChanged, combo,
                [combo](int index) { combo->setToolTip(combo->itemData(index, Qt::UserRole + 1).toString()); });
    }

    m_swatches->build();
    m_chrome->build(m_dpr);
    ui->widget_unknown->hide();

    // Loading waits until the combos have their items and the swatches and chrome rows are built.
    // The stylesheet path is connected only afterwards, so its slot is called once directly
    // instead of firing during the load.
    load();
    onMarkdownCssPathChanged();
    connect(ui->lineEdit_markdown_css, &QLineEdit::textChanged, this, &SettingsWndFileType::onMarkdownCssPathChanged);
    onTypeEnableChecked();
    updateTheme(app_theme::currentTheme());
    // Comes late so that the widgets created during init are there when the sizes are applied.
    updateDPR(dpr);
    onSearchTextChanged(ui->lineEdit_search->text());
}

void SettingsWndFileType::initChipGroup()
{
    m_chips->initGroup(this);
}

void SettingsWndFileType::showExtensions(QWidget* area, const QStringList& extensions)
{
    m_extensions->show(area, extensions);
}

void SettingsWndFileType::showEvent(QShowEvent* event)
{
    // The zero timer puts the focus off until the event loop runs again, after this show event is
    // done. The search field is the timer's context, so the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, ui->lineEdit_search, qOverload<>(&QWidget::setFocus));
    QWidget::showEvent(event);
}

void SettingsWndFileType::load()
{
    m_keys->load();
}

void SettingsWndFileType::save()
{
    m_keys->save();
}

void SettingsWndFileType::updateDPR(double r)
{
    // Stored before forwarding, so ratio() already gives the new value while m_metrics works;
    // updateTheme does the same for theme().
    m_dpr = r;
    m_metrics->updateDPR(r);
}

void SettingsWndFileType::updateTheme(int theme)
{
    m_theme = theme;
    m_metrics->updateTheme(theme);
}

void SettingsWndFileType::onSearchTextChanged(const QString& text)
{
    m_extensions->search(text);
}

// The slot isn't told which box was clicked, so the dimming is worked out for the page as a whole.
void SettingsWndFileType::onTypeEnableChecked()
{
    m_dimming->apply();
}

// The index is ignored: a theme change takes the same path as a changed stylesheet path.
void SettingsWndFileType::onMarkdownThemeChanged(int)
{
    onMarkdownCssPathChanged();
}

void SettingsWndFileType::onTextThemeChanged(int)
{
    m_swatches->updateTextPreview();
}

void SettingsWndFileType::onMarkdownCssPathChanged()
{
    m_swatches->showCssPath();
}

// The reader is static and so shared by every instance of the page; a test that replaces it
// affects pages created later too.
void SettingsWndFileType::setStylesheetReader(StylesheetReader reader)
{
    FileTypeThemeSwatches::setStylesheetReader(std::move(reader));
}

MarkdownPreviewWgt* SettingsWndFileType::markdownSwatch() const
{
    return m_swatches->markdownSwatch();
}

MarkdownPreviewWgt* SettingsWndFileType::textSwatch() const
{
    return m_swatches->textSwatch();
}

QTimer* SettingsWndFileType::markdownPreviewTimer() const
{
    return m_swatches->markdownTimer();
}

FileTabChip* SettingsWndFileType::chip(Chip which) const
{
    return m_chips->chip(which);
}

FlowLayout* SettingsWndFileType::chipLayout() const
{
    return m_chips->layout();
}

QStringList SettingsWndFileType::extensionsOf(QWidget* area) const
{
    return m_extensions->extensionsOf(area);
}
