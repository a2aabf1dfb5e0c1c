// The Types page's views: the extension search, the dimming of switched-off types, the theme swatches, and the
// sizes and colours that follow the pixel ratio and the theme.
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/markdownthemecolors.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/flowlayout.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsBlurEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// Truncates toward zero instead of rounding, so 7 * 1.25 = 8.75 gives 8 pixels.
int px(double v)
{
    return int(v);
}

} // namespace

// The keys of m_extensions are the widgets that display extension tags; updateDPR walks them to
// respace their flow layouts.
QList<QWidget*> SettingsWndFileType::extensionAreas() const
{
    return m_extensions.keys();
}

// Linear lookup from a tag area to its chip. An area outside the table gives nullptr, so callers
// test the result. ChipDisabled has no entry because its count comes from m_disabledEditor
// instead.
FileTabChip* SettingsWndFileType::chipOfArea(QWidget* area) const
{
    const std::pair<QWidget*, Chip> map[] = {
        {ui->widget_pdf, ChipPdf},   {ui->widget_media, ChipMedia}, {ui->widget_pic, ChipImage},
        {ui->widget_dir, ChipFolder}, {ui->widget_web, ChipHtml},    {ui->widget_text, ChipText},
        {ui->widget_sys, ChipSystem}, {ui->widget_unknown, ChipUnknown}};
    for (const auto& [widget, chip] : map) {
        if (widget == area)
            return m_chips[chip];
    }
    return nullptr;
}

// Runs in two modes. A blank key restores full lists, counts and options; any other key filters
// every list, recounts the chips and moves to a tab that has hits. m_extensions is only read here,
// which is why clearing the search can bring everything back.
void SettingsWndFileType::onSearchTextChanged(const QString& text)
{
    // An earlier search without hits may have left page_404 showing, so the content page comes
    // back before anything is decided.
    ui->stackedWidget->setCurrentWidget(ui->page_content);
    // Text made only of spaces trims to an empty key and therefore counts as no search.
    const QString key = text.trimmed();
    m_disabledEditor->setFilterText(key);
    // Must run before values() is read below: when a search starts it commits pending editor
    // input, and whatever that adds has to be counted.
    setOptionsVisible(key.isEmpty());

    if (key.isEmpty()) {
        for (auto it = m_extensions.cbegin(); it != m_extensions.cend(); ++it) {
            showExtensions(it.key(), it.value());
            if (FileTabChip* chip = chipOfArea(it.key()))
                chip->setCount(int(it.value().size()));
        }
        m_chips[ChipDisabled]->setCount(int(m_disabledEditor->values().size()));
        // Comes after the loop so that -1 replaces any list size the loop gave this chip.
        m_chips[ChipUnknown]->setCount(-1);
        // Chip indexes double as page indexes of stackedWidget_tabs, so the checked chip leads
        // straight back to its page.
        for (int i = 0; i < 9; ++i) {
            m_chips[i]->setEnabled(true);
            if (m_chips[i]->isChecked())
                ui->stackedWidget_tabs->setCurrentIndex(i);
        }
        for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(QLatin1String("groupBox")))
                w->setVisible(true);
        }
        return;
    }

    QHash<FileTabChip*, int> counts;
    qsizetype total = 0;
    for (auto it = m_extensions.cbegin(); it != m_extensions.cend(); ++it) {
        QStringList matches;
        for (const QString& ext : it.value()) {
            // Matches a substring anywhere, ignoring case: "JP" finds jpg and jpeg but not png, so
            // a list of those three counts 2.
            if (ext.contains(key, Qt::CaseInsensitive))
                matches << ext;
        }
        showExtensions(it.key(), matches);
        if (FileTabChip* chip = chipOfArea(it.key()))
            counts[chip] = int(matches.size());
        total += matches.size();
    }
    int disabledMatches = 0;
    for (const QString& value : m_disabledEditor->values()) {
        if (value.contains(key, Qt::CaseInsensitive))
            ++disabledMatches;
    }
    counts[m_chips[ChipDisabled]] = disabledMatches;
    total += disabledMatches;
    // Returning here leaves the chips with their previous counts and enabled states while page_404
    // covers the content. The next text change that has hits, or clears the key, sets them again.
    if (total == 0) {
        ui->stackedWidget->setCurrentWidget(ui->page_404);
        return;
    }
    for (int i = 0; i < 9; ++i) {
        // ChipUnknown is forced to 0 hits, which disables it during a search, while its displayed
        // count stays at -1.
        const int n = i == ChipUnknown ? 0 : counts.value(m_chips[i], 0);
        m_chips[i]->setCount(i == ChipUnknown ? -1 : n);
        m_chips[i]->setEnabled(n > 0);
    }
    int checked = -1;
    for (int i = 0; i < 9 && checked < 0; ++i) {
        if (m_chips[i]->isChecked())
            checked = i;
    }
    // The current tab is kept while it still has hits. Otherwise the lowest-index enabled chip
    // wins: with Image checked and hits only in Text and System, whichever of those two has the
    // smaller index is selected. The page is switched explicitly along with the check state.
    if (checked < 0 || !m_chips[checked]->isEnabled()) {
        for (int i = 0; i < 9; ++i) {
            if (m_chips[i]->isEnabled()) {
                m_chips[i]->setChecked(true);
                ui->stackedWidget_tabs->setCurrentIndex(i);
                break;
            }
        }
    }
}

// Shows or hides everything on the tabs that is not an extension list, so search results stand
// alone. It also decides whether the disabled list can be edited, since that list is filtered
// during a search.
void SettingsWndFileType::setOptionsVisible(bool visible)
{
    for (QWidget* w : {ui->widget_no_folder_subtype, ui->widget_git_status_folder, ui->widget_sys_thumb,
                       ui->widget_image_display_mode, ui->widget_image_wheel_action, ui->widget_custom_md_css,
                       ui->widget_disabled_options_3})
        w->setVisible(visible);
    // Pending input is committed while the editor is still editable; the next call may lock it.
    if (!visible)
        m_disabledEditor->commitInput();
    m_disabledEditor->setEditable(visible);
    ui->widget_media_rename->setVisible(visible);
    ui->widget_media_gpu->setVisible(visible);
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("checkBox_enable")))
            w->setVisible(visible);
    }
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        // The UnknownViewer separator stays hidden even when the options return; its container
        // follows the flag like the others.
        if (it->separator)
            it->separator->setVisible(visible && it.key() != QLatin1String("UnknownViewer/title_ctrl_visibility"));
        if (it->container)
            it->container->setVisible(visible);
    }
}

// The enabled state changes at once; only the blur is animated, and only while the page is
// visible. The widget's graphics effect is itself the record of whether it is dimmed, so repeated
// calls with the same value are harmless. A null widget is accepted, which lets callers pass
// optional members unchecked.
void SettingsWndFileType::setBlurredEnabled(QWidget* widget, bool enabled)
{
    if (!widget)
        return;
    widget->setEnabled(enabled);
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(widget->graphicsEffect());
    const bool animate = isVisible();
    // Scales with the pixel ratio: at 1.5 the full blur radius is 3.0.
    const double radius = 2.0 * m_dpr;
    auto fade = [widget](QGraphicsBlurEffect* effect, double to) {
        // Parented to the widget so it cannot outlive it. Starting from the current radius lets a
        // toggle in the middle of a fade reverse smoothly instead of jumping.
        auto* anim = new QPropertyAnimation(effect, "blurRadius", widget);
        anim->setDuration(150);
        anim->setStartValue(effect->blurRadius());
        anim->setEndValue(to);
        anim->setEasingCurve(QEasingCurve::OutQuad);
        return anim;
    };
    if (enabled) {
        if (!blur)
            return;
        if (!animate) {
            // Setting a null effect makes Qt delete the installed one, so blur must not be used
            // after this.
            widget->setGraphicsEffect(nullptr);
            return;
        }
        QPropertyAnimation* anim = fade(blur, 0.0);
        // The effect is fetched again rather than captured, because it may have been replaced or
        // removed by the time the fade ends. The radius test keeps an effect that is being blurred
        // again.
        connect(anim, &QPropertyAnimation::finished, widget, [widget] {
            auto* effect = qobject_cast<QGraphicsBlurEffect*>(widget->graphicsEffect());
            if (effect && effect->blurRadius() == 0.0)
                widget->setGraphicsEffect(nullptr);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    if (!blur) {
        blur = new QGraphicsBlurEffect(widget);
        // When animating, a new effect starts at 0 so that the fade below has somewhere to come
        // from; otherwise it gets its final radius immediately. The widget takes ownership in
        // setGraphicsEffect.
        blur->setBlurRadius(animate ? 0.0 : radius);
        widget->setGraphicsEffect(blur);
        if (!animate)
            return;
    } else if (!animate) {
        blur->setBlurRadius(radius);
        return;
    }
    fade(blur, radius)->start(QAbstractAnimation::DeleteWhenStopped);
}

// A key without a binding is ignored. Container and separator may each be null, as
// setBlurredEnabled returns early for those.
void SettingsWndFileType::setChromePolicyEnabled(const QString& key, bool enabled)
{
    const auto it = m_bindings.constFind(key);
    if (it == m_bindings.cend())
        return;
    setBlurredEnabled(it->container, enabled);
    setBlurredEnabled(it->separator, enabled);
}

// Recomputes the dimming of all types from the seven checkboxes instead of tracking which one
// changed, so it can be called at any time to bring the page in line with them.
void SettingsWndFileType::onTypeEnableChecked()
{
    const bool pdf = ui->checkBox_enable_pdf->isChecked();
    const bool media = ui->checkBox_enable_media->isChecked();
    const bool img = ui->checkBox_enable_img->isChecked();
    const bool dir = ui->checkBox_enable_archive->isChecked();
    const bool web = ui->checkBox_enable_web->isChecked();
    const bool text = ui->checkBox_enable_text->isChecked();
    const bool sys = ui->checkBox_enable_sys->isChecked();
    // One checkbox can govern several widgets: switching media off dims its extension list, the
    // rename option and the GPU option together. A new option tied to a type needs a row here to
    // be dimmed with it.
    const std::pair<QWidget*, bool> widgets[] = {
        {ui->widget_text, text},
        {ui->widget_pic, img},
        {ui->widget_media, media},
        {ui->widget_dir, dir},
        {ui->widget_pdf, pdf},
        {ui->widget_web, web},
        {ui->widget_sys, sys},
        {ui->widget_sys_thumb, sys},
        {ui->widget_media_rename, media},
        {ui->widget_media_gpu, media},
        {ui->widget_custom_md_css, web},
        {ui->widget_no_folder_subtype, dir},
        {ui->widget_git_status_folder, dir},
        {ui->widget_image_display_mode, img},
        {ui->widget_text_theme, text},
    };
    for (const auto& [widget, on] : widgets)
        setBlurredEnabled(widget, on);
    // The names are prefixes of m_bindings keys, for example "PDF/title_ctrl_visibility", and have
    // to match them exactly. UnknownViewer has no checkbox and is therefore always on.
    const std::pair<const char*, bool> groups[] = {{"PDF", pdf},         {"Media", media}, {"Image", img},
                                                   {"Folder", dir},      {"WebView", web}, {"Text", text},
                                                   {"SystemViewer", sys}, {"UnknownViewer", true}};
    for (const auto& [group, on] : groups)
        setChromePolicyEnabled(QString::fromLatin1(group) + QStringLiteral("/title_ctrl_visibility"), on);
    const std::pair<Chip, bool> chips[] = {{ChipPdf, pdf},   {ChipMedia, media}, {ChipImage, img},  {ChipFolder, dir},
                                           {ChipHtml, web},  {ChipText, text},   {ChipSystem, sys}, {ChipUnknown, true}};
    // Muting is kept apart from setEnabled, which the search uses to mark chips without hits. A
    // switched-off type can thus still be opened and switched on again.
    for (const auto& [chip, on] : chips)
        m_chips[chip]->setMuted(!on);
}

// The index is ignored because the handler reads the combo box itself; changing the theme also
// decides whether the path row is visible.
void SettingsWndFileType::onMarkdownThemeChanged(int)
{
    onMarkdownCssPathChanged();
}

void SettingsWndFileType::onTextThemeChanged(int)
{
    updateTextPreview();
}

// Serves both path edits and theme changes. The path row appears only for the "custom" theme, and
// the info label additionally needs a non-empty path.
void SettingsWndFileType::onMarkdownCssPathChanged()
{
    const QString path = ui->lineEdit_markdown_css->text().trimmed();
    const bool custom = ui->comboBox_markdown_theme->currentData().toString() == QLatin1String("custom");
    ui->widget_markdown_css_path->setVisible(custom);
    ui->label_md_css_info->setVisible(custom && !path.isEmpty());
    if (!path.isEmpty()) {
        QFont font = ui->label_md_css_info->font();
        const QFileInfo info(path);
        // A directory exists but is not a file, so it is reported as invalid, in bold italics. A
        // valid path clears both the text and the emphasis.
        const bool valid = info.exists() && info.isFile();
        font.setItalic(!valid);
        font.setBold(!valid);
        ui->label_md_css_info->setFont(font);
        ui->label_md_css_info->setText(valid ? QString() : trSettings("Invalid"));
    } else {
        ui->label_md_css_info->setText(QString());
    }
    refreshMarkdownPreview();
}

// Built-in themes update the swatch at once, while a custom style sheet goes through the timer.
// Calling start() on a running QTimer restarts it, so a run of keystrokes keeps postponing the
// update.
void SettingsWndFileType::refreshMarkdownPreview()
{
    if (!m_markdownSwatch)
        return;
    if (ui->comboBox_markdown_theme->currentData().toString() == QLatin1String("custom")) {
        m_markdownTimer->start();
        return;
    }
    // Cancels an update still pending from the custom theme, as the swatch is refreshed directly
    // on the next line.
    m_markdownTimer->stop();
    updateMarkdownPreview();
}

// Does nothing until the swatch exists. Any non-zero m_theme counts as dark, and the tooltip
// repeats the chosen colours as #rrggbb text.
void SettingsWndFileType::updateMarkdownPreview()
{
    if (!m_markdownSwatch)
        return;
    const ThemePreviewColors colors =
        markdownThemePreviewColors(ui->comboBox_markdown_theme->currentData().toString(), m_theme != 0,
                                   ui->lineEdit_markdown_css->text().trimmed());
    m_markdownSwatch->setColors(colors.background, colors.text);
    m_markdownSwatch->setToolTip(trSettings("Markdown theme preview\nBackground: %1\nText: %2")
                                     .arg(colors.background.name(), colors.text.name()));
}

void SettingsWndFileType::updateTextPreview()
{
    if (!m_textSwatch)
        return;
    const ThemePreviewColors colors =
        textThemePreviewColors(ui->comboBox_text_theme->currentData().toString(), m_theme != 0);
    m_textSwatch->setColors(colors.background, colors.text);
    m_textSwatch->setToolTip(
        trSettings("Text theme preview\nBackground: %1\nText: %2").arg(colors.background.name(), colors.text.name()));
}

// Sets the label's width so that the combo box after it lines up with the field column of the
// binding's form. With a text width of 80, a field starting at 130 and a spacing of 6, m is
// max(80, 124) = 124 and the label becomes 128 wide. Without a binding, editor or form, the text
// width alone decides.
void SettingsWndFileType::alignThemeLabel(QLabel* label, const QString& bindingKey)
{
    const QFontMetrics fm = ui->comboBox_image_display_mode->view()->fontMetrics();
    int m = fm.horizontalAdvance(label->text());
    const auto it = m_bindings.constFind(bindingKey);
    if (it != m_bindings.cend() && it->editor) {
        if (QFormLayout* form = it->editor->formLayout()) {
            // Forces any pending layout pass, since the geometry read next would otherwise be out
            // of date.
            form->activate();
            if (QLayoutItem* field = form->itemAt(0, QFormLayout::FieldRole))
                m = std::max(m, field->geometry().left() - form->horizontalSpacing());
        }
    }
    label->setFixedWidth(4 + m);
}

// Order matters throughout: page style and fonts come first, then the widths measured from those
// fonts, then margins derived from those widths. Both swatches, m_chipLayout and the layouts of
// the scroll area contents must already exist, because they are used without a null check.
void SettingsWndFileType::updateDPR(double r)
{
    // Stored for setBlurredEnabled, which derives its radius from it later.
    m_dpr = r;
    applySettingsPageStyle(this, r, false, false);
    for (TagLabel* tag : findChildren<TagLabel*>())
        tag->setDPR(r);
    for (FileTabChip* chip : m_chips)
        chip->updateDPR(r);
    m_chipLayout->setHorizontalSpacing(px(7 * r));
    m_chipLayout->setVerticalSpacing(px(7 * r));
    for (QWidget* area : extensionAreas()) {
        if (auto* flow = dynamic_cast<FlowLayout*>(area->layout())) {
            flow->setHorizontalSpacing(px(7 * r));
            flow->setVerticalSpacing(px(7 * r));
        }
    }
    QFont base = QApplication::font();
    base.setPixelSize(px(12 * r));
    const QList<QLabel*> labels = ui->stackedWidget_tabs->findChildren<QLabel*>();
    // Every label gets the base font before the group headings are enlarged below; the other way
    // round, the headings would fall back to the base size.
    for (QLabel* label : labels)
        label->setFont(base);
    for (QLabel* label : labels) {
        if (!label->objectName().startsWith(QLatin1String("label_group")))
            continue;
        QFont f = label->font();
        f.setPixelSize(px(15 * r));
        f.setWeight(QFont::Bold);
        label->setFont(f);
        // Measured with the bold heading font just set, plus a margin of 6 * r, so the text is not
        // clipped.
        label->setFixedWidth(int(QFontMetricsF(f).horizontalAdvance(label->text()) + 6 * r));
    }
    ui->lineEdit_search->setFixedHeight(px(30 * r));
    for (QWidget* contents : {ui->scrollAreaWidgetContents_pdf, ui->scrollAreaWidgetContents_media,
                              ui->scrollAreaWidgetContents_img, ui->scrollAreaWidgetContents_folder,
                              ui->scrollAreaWidgetContents_web, ui->scrollAreaWidgetContents_text,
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
    m_disabledEditor->updateDPR(r);

    ui->lineEdit_markdown_css->setFixedHeight(px(30 * r));
    // The casts give the braced list a single element type, which the range-based loop needs to
    // deduce it.
    for (QWidget* w : {static_cast<QWidget*>(ui->widget_custom_md_css), ui->widget_markdown_css_path,
                       static_cast<QWidget*>(ui->lineEdit_markdown_css)})
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->comboBox_markdown_theme->setFixedHeight(px(30 * r));
    ui->label_markdown_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->comboBox_markdown_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const QFontMetrics itemMetrics = ui->comboBox_image_display_mode->view()->fontMetrics();
    // Both labels take the width of the wider one so that their combo boxes start at the same
    // position. Text widths of 70.4 and 82.5 at ratio 1 give px(88.5) = 88.
    const int w = px(std::max(QFontMetricsF(ui->label_image_display_mode->font())
                                  .horizontalAdvance(ui->label_image_display_mode->text()),
                              QFontMetricsF(ui->label_image_wheel_action->font())
                                  .horizontalAdvance(ui->label_image_wheel_action->text())) +
                     6 * r);
    ui->label_image_display_mode->setFixedWidth(w);
    ui->label_image_wheel_action->setFixedWidth(w);
    // 130 * r is the minimum. At ratio 1 an item 95 wide asks for 145 and widens both combo boxes
    // to that.
    int c = px(130 * r);
    for (int i = 0; i < ui->comboBox_image_display_mode->count(); ++i)
        c = std::max(c, px(itemMetrics.horizontalAdvance(ui->comboBox_image_display_mode->itemText(i)) + 50 * r));
    ui->comboBox_image_display_mode->setFixedSize(c, px(30 * r));
    ui->comboBox_image_wheel_action->setFixedSize(c, px(30 * r));

    alignThemeLabel(ui->label_markdown_theme, QStringLiteral("WebView/title_ctrl_visibility"));
    QMargins margins = ui->horizontalLayout_markdown_css_path->contentsMargins();
    // Indents the path row by label width plus spacing, placing it under the theme combo box. It
    // relies on alignThemeLabel having fixed the label width just before.
    margins.setLeft(ui->label_markdown_theme->width() + ui->horizontalLayout_markdown_theme->spacing());
    ui->horizontalLayout_markdown_css_path->setContentsMargins(margins);
    // Only the first item of the row takes up spare width; the other two keep their own size.
    ui->horizontalLayout_markdown_css_path->setStretch(0, 1);
    ui->horizontalLayout_markdown_css_path->setStretch(1, 0);
    ui->horizontalLayout_markdown_css_path->setStretch(2, 0);
    auto widestItem = [&itemMetrics](QComboBox* combo) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) {
            // Entries without item data, such as separators, do not influence the width.
            if (combo->itemData(i).isValid())
                widest = std::max(widest, itemMetrics.horizontalAdvance(combo->itemText(i)));
        }
        return widest;
    };
    ui->comboBox_markdown_theme->setFixedSize(px(widestItem(ui->comboBox_markdown_theme) + 56 * r), px(30 * r));
    m_markdownSwatch->updateDPR(r);
    m_markdownSwatch->setFixedSize(px(64 * r), px(30 * r));

    ui->comboBox_text_theme->setFixedHeight(px(30 * r));
    ui->label_text_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->comboBox_text_theme->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    alignThemeLabel(ui->label_text_theme, QStringLiteral("Text/title_ctrl_visibility"));
    ui->comboBox_text_theme->setFixedSize(px(widestItem(ui->comboBox_text_theme) + 56 * r), px(30 * r));
    m_textSwatch->updateDPR(r);
    m_textSwatch->setFixedSize(px(64 * r), px(30 * r));

    // as_const keeps the loop from detaching the shared Qt container. Container, its layout and
    // editor are each optional.
    for (const ChromePolicyBinding& b : std::as_const(m_bindings)) {
        if (b.container && b.container->layout())
            b.container->layout()->setContentsMargins(0, px(8 * r), 0, px(8 * r));
        if (b.editor)
            b.editor->updateDPR(r);
    }
}

// m_theme is stored first because the two preview refreshes at the end read it to choose between
// light and dark colours. Both swatches must exist before this is called.
void SettingsWndFileType::updateTheme(int theme)
{
    m_theme = theme;
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("groupBox"))) {
            w->setProperty("theme_background_color", app_theme::getColorForTheme(24, theme));
            w->setProperty("theme_border_color", app_theme::getColorForTheme(25, theme));
            // Changing a dynamic property does not repaint a widget by itself, so the new colours
            // need an explicit update.
            w->update();
        }
    }
    for (TagLabel* tag : findChildren<TagLabel*>())
        tag->setTheme(theme);
    for (FileTabChip* chip : m_chips)
        chip->updateTheme(theme);
    m_markdownSwatch->setBorderColor(app_theme::getColorForTheme(25, theme));
    m_textSwatch->setBorderColor(app_theme::getColorForTheme(25, theme));
    m_disabledEditor->updateTheme(theme);
    refreshMarkdownPreview();
    updateTextPreview();
}
