// The Types page's sizes and colours: set at each pixel ratio and theme the dialog moves to.
#include "settingsdialog/filetypes/filetypemetrics.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/filetypechips.h"
#include "settingsdialog/filetypes/filetypeextensions.h"
#include "settingsdialog/filetypes/filetypethemeswatches.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFormLayout>

namespace {

// Sizes the page for a pixel ratio in updateDPR() and colours it for a theme in updateTheme().
// Sizes are mostly a base value times the ratio, rounded down, and are worked out from the ratio
// rather than from the previous size, so repeated moves between screens add up no rounding errors.
// The order inside updateDPR() matters: fonts come before the widths measured from them, and the
// chrome policy editors before the labels that line up with their forms. Many widgets are found by
// the start of their object names, so renaming one in the form can drop it from this scaling.
int px(double v)
{
    return int(v);
}

// Where the boxes of a chrome policy editor's form start, from its labels' own widths: a form whose tab was never
// shown has no laid-out geometry to read them from.
int formFieldLeft(QFormLayout* form)
{
    int labels = 0;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // for every label on a tab that isn't showing, and the width would come out as 0.
        if (item && item->widget() && !item->widget()->isHidden())
            labels = std::max(labels, item->sizeHint().width());
    }
    // With a left margin of 0, a widest label of 80 and a spacing of 10, the boxes start at 90.
    return form->contentsMargins().left() + labels + form->horizontalSpacing();
}

// The row layout a widget sits in, searched from its parent's layout down.
QBoxLayout* rowHolding(QWidget* w, QLayout* from)
{
    if (!from)
        return nullptr;
    // indexOf() sees only a layout's direct items, so nested rows are reached by the recursion
    // below.
    if (auto* box = qobject_cast<QBoxLayout*>(from); box && box->indexOf(w) >= 0)
        return box;
    // layout() is null for an item that is a widget or a spacer, and the null test at the top ends
    // that branch.
    for (int i = 0; i < from->count(); ++i)
        if (QBoxLayout* found = rowHolding(w, from->itemAt(i)->layout()))
            return found;
    return nullptr;
}

} // namespace

FileTypeMetrics::FileTypeMetrics(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                                 FileTypeExtensions& extensions, ChromePolicyBindings& chrome,
                                 FileTypeThemeSwatches& swatches)
    : m_page(page), ui(ui), m_chips(chips), m_extensions(extensions), m_chrome(chrome), m_swatches(swatches)
{
}

// Needs the label's final font and an editor already scaled to the current ratio, as it measures
// both.
void FileTypeMetrics::alignThemeLabel(QLabel* label, const QString& bindingKey)
{
    // At least the label's text; wide enough that the box after it starts where the group's chrome policy boxes
    // start, so the group's boxes stand in one column.
    int width = 4 + QFontMetrics(label->font()).horizontalAdvance(label->text());
    const auto it = m_chrome.bindings().constFind(bindingKey);
    QBoxLayout* row = rowHolding(label, label->parentWidget() ? label->parentWidget()->layout() : nullptr);
    // The row's spacing is taken off because it lies between label and box: with form boxes at 120
    // and a spacing of 8 the label becomes 112 wide, and its own box starts at 120 too. A label
    // whose text needs more keeps its text width. Without a binding, editor, form or row the text
    // width alone decides.
    if (it != m_chrome.bindings().cend() && it->editor && it->editor->formLayout() && row)
        width = std::max(width, formFieldLeft(it->editor->formLayout()) - row->spacing());
    label->setFixedWidth(width);
}

void FileTypeMetrics::updateDPR(double r)
{
    applySettingsPageStyle(&m_page, r, false, false);
    for (TagLabel* tag : m_page.findChildren<TagLabel*>())
        tag->setDPR(r);
    m_chips.updateDPR(r);
    m_extensions.updateDPR(r);
    QFont base = QApplication::font();
    base.setPixelSize(px(12 * r));
    const QList<QLabel*> labels = ui->stackedWidget_tabs->findChildren<QLabel*>();
    // Every label gets the base font first and the group headings are then set apart. In the
    // reverse order the headings would lose their larger bold font.
    for (QLabel* label : labels)
        label->setFont(base);
    for (QLabel* label : labels) {
        if (!label->objectName().startsWith(QLatin1String("label_group")))
            continue;
        QFont f = label->font();
        f.setPixelSize(px(15 * r));
        f.setWeight(QFont::Bold);
        label->setFont(f);
        // Measured with the font just set; the extra 6 pixels grow with the ratio.
        label->setFixedWidth(int(QFontMetricsF(f).horizontalAdvance(label->text()) + 6 * r));
    }
    ui->lineEdit_search->setFixedHeight(px(30 * r));
    for (QWidget* contents :
         {ui->scrollAreaWidgetContents_pdf, ui->scrollAreaWidgetContents_media, ui->scrollAreaWidgetContents_img,
          ui->scrollAreaWidgetContents_folder, ui->scrollAreaWidgetContents_web, ui->scrollAreaWidgetContents_text,
          ui->scrollAreaWidgetContents_sys, ui->scrollAreaWidgetContents_unknown,
          ui->scrollAreaWidgetContents_disabled}) {
        contents->layout()->setContentsMargins(0, 0, px(9 * r), 0);
        contents->layout()->setSpacing(px(16 * r));
    }
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.startsWith(QLatin1String("checkBox_enable"))) {
            w->setFixedSize(px(30 * r), px(30 * r));
        } else if (name.startsWith(QLatin1String("groupBox"))) {
            // The first descendant with this name prefix serves as the title; it stays null for a
            // group box that has none.
            QWidget* title = nullptr;
            for (QWidget* child : w->findChildren<QWidget*>()) {
                if (child->objectName().startsWith(QLatin1String("wnd_title_container"))) {
                    title = child;
                    break;
                }
            }
            applySettingsFrameMetrics(w, title, r);
        }
    }
    m_page.disabledTypesEditor()->updateDPR(r);

    ui->lineEdit_markdown_css->setFixedHeight(px(30 * r));
    for (QWidget* w : {static_cast<QWidget*>(ui->widget_custom_md_css), ui->widget_markdown_css_path,
                       static_cast<QWidget*>(ui->lineEdit_markdown_css)})
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->comboBox_markdown_theme->setFixedHeight(px(30 * r));
    ui->label_markdown_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->comboBox_markdown_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The editors take this ratio's fonts and spacings first: the labels below line up with their boxes.
    m_chrome.updateDPR(r);

    // These metrics, taken from one combo box's popup list, also measure the item texts of the
    // Markdown and text theme boxes below.
    const QFontMetrics itemMetrics = ui->comboBox_image_display_mode->view()->fontMetrics();
    alignThemeLabel(ui->label_image_display_mode, QStringLiteral("Image/title_ctrl_visibility"));
    alignThemeLabel(ui->label_image_wheel_action, QStringLiteral("Image/title_ctrl_visibility"));
    // setFixedWidth() sets the minimum width as well, so minimumWidth() returns what
    // alignThemeLabel() has just chosen. Both labels take the wider value, which puts their boxes
    // in one column.
    const int w = std::max(ui->label_image_display_mode->minimumWidth(), ui->label_image_wheel_action->minimumWidth());
    ui->label_image_display_mode->setFixedWidth(w);
    ui->label_image_wheel_action->setFixedWidth(w);
    // The width is at least 130 times the ratio. At ratio 1.5 that is 195, and an item text 140
    // wide raises it to 140 + 75 = 215. Both image boxes share the result.
    int c = px(130 * r);
    for (int i = 0; i < ui->comboBox_image_display_mode->count(); ++i)
        c = std::max(c, px(itemMetrics.horizontalAdvance(ui->comboBox_image_display_mode->itemText(i)) + 50 * r));
    ui->comboBox_image_display_mode->setFixedSize(c, px(30 * r));
    ui->comboBox_image_wheel_action->setFixedSize(c, px(30 * r));

    alignThemeLabel(ui->label_markdown_theme, QStringLiteral("WebView/title_ctrl_visibility"));
    QMargins margins = ui->horizontalLayout_markdown_css_path->contentsMargins();
    // Indents the path row by the label and the gap after it, so that it starts below the theme
    // box. The label's width must already be set, which the call above does.
    margins.setLeft(ui->label_markdown_theme->width() + ui->horizontalLayout_markdown_theme->spacing());
    ui->horizontalLayout_markdown_css_path->setContentsMargins(margins);
    // The first item takes up all spare width, while the two after it keep their own.
    ui->horizontalLayout_markdown_css_path->setStretch(0, 1);
    ui->horizontalLayout_markdown_css_path->setStretch(1, 0);
    ui->horizontalLayout_markdown_css_path->setStretch(2, 0);
    auto widestItem = [&itemMetrics](QComboBox* combo) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) {
            // Items without data don't count towards the width; a box with no other items yields
            // 0.
            if (combo->itemData(i).isValid())
                widest = std::max(widest, itemMetrics.horizontalAdvance(combo->itemText(i)));
        }
        return widest;
    };
    // A widest text of 100 at ratio 1.25 gives 100 + 70 = 170 for the width, and 37.5 is cut to 37
    // for the height.
    ui->comboBox_markdown_theme->setFixedSize(px(widestItem(ui->comboBox_markdown_theme) + 56 * r), px(30 * r));
    m_swatches.markdownSwatch()->updateDPR(r);
    m_swatches.markdownSwatch()->setFixedSize(px(64 * r), px(30 * r));

    ui->comboBox_text_theme->setFixedHeight(px(30 * r));
    ui->label_text_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->comboBox_text_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Runs after the label's font is set and the Text editor is scaled, like the other alignments
    // above.
    alignThemeLabel(ui->label_text_theme, QStringLiteral("Text/title_ctrl_visibility"));
    ui->comboBox_text_theme->setFixedSize(px(widestItem(ui->comboBox_text_theme) + 56 * r), px(30 * r));
    m_swatches.textSwatch()->updateDPR(r);
    m_swatches.textSwatch()->setFixedSize(px(64 * r), px(30 * r));
}

// Changes colours only, so it can run without updateDPR(); the swatches must exist by then.
void FileTypeMetrics::updateTheme(int theme)
{
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("groupBox"))) {
            // The colours are handed over as dynamic properties. Setting one doesn't repaint the
            // widget, hence the update() that follows.
            w->setProperty("theme_background_color", app_theme::getColorForTheme(24, theme));
            w->setProperty("theme_border_color", app_theme::getColorForTheme(25, theme));
            w->update();
        }
    }
    for (TagLabel* tag : m_page.findChildren<TagLabel*>())
        tag->setTheme(theme);
    m_chips.updateTheme(theme);
    m_swatches.markdownSwatch()->setBorderColor(app_theme::getColorForTheme(25, theme));
    m_swatches.textSwatch()->setBorderColor(app_theme::getColorForTheme(25, theme));
    m_page.disabledTypesEditor()->updateTheme(theme);
    m_swatches.refreshMarkdownPreview();
    m_swatches.updateTextPreview();
}
