// The Types page's dimming of switched-off types.
#include "settingsdialog/filetypes/filetypedimming.h"
#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/filetypechips.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"

#include <QGraphicsBlurEffect>
#include <QPropertyAnimation>

// Carries the state of seven type switches over to the widgets that belong to them. apply() reads
// the checkboxes and hands each state to setBlurredEnabled() for the rows and options, to
// setChromePolicyEnabled() for the policy editors and to the chips. No dimming state is stored
// here: the blur effect installed on a widget tells whether it is dimmed or still fading, so
// apply() can run again at any time and continues from what is there.
FileTypeDimming::FileTypeDimming(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                                 const ChromePolicyBindings& chrome)
    : m_page(page), ui(ui), m_chips(chips), m_chrome(chrome)
{
}

// Enabling or disabling takes effect at once, and only the blur fades after it. A null widget is
// skipped, so callers can pass on optional widgets unchecked.
void FileTypeDimming::setBlurredEnabled(QWidget* widget, bool enabled)
{
    if (!widget)
        return;
    widget->setEnabled(enabled);
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(widget->graphicsEffect());
    const bool animate = m_page.isVisible();
    // The blur grows with the pixel ratio: 2.0 at ratio 1, 3.0 at ratio 1.5.
    const double radius = 2.0 * m_page.ratio();
    auto fade = [widget](QGraphicsBlurEffect* effect, double to) {
        auto* anim = new QPropertyAnimation(effect, "blurRadius", widget);
        anim->setDuration(150);
        // Starting at the current radius lets a switch flipped in mid-fade turn back from there
        // instead of jumping to full or no blur.
        anim->setStartValue(effect->blurRadius());
        anim->setEndValue(to);
        anim->setEasingCurve(QEasingCurve::OutQuad);
        return anim;
    };
    if (enabled) {
        // Without a blur effect the widget isn't dimmed, so there is nothing to fade out.
        if (!blur)
            return;
        if (!animate) {
            // Setting a null effect also deletes the installed one, so blur must not be used after
            // this.
            widget->setGraphicsEffect(nullptr);
            return;
        }
        QPropertyAnimation* anim = fade(blur, 0.0);
        // The effect is looked up afresh when the fade ends, because it may have been replaced or
        // removed meanwhile. It goes only at radius 0, which keeps a blur that has since been
        // raised again.
        QObject::connect(anim, &QPropertyAnimation::finished, widget, [widget] {
            auto* effect = qobject_cast<QGraphicsBlurEffect*>(widget->graphicsEffect());
            if (effect && effect->blurRadius() == 0.0)
                widget->setGraphicsEffect(nullptr);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    if (!blur) {
        blur = new QGraphicsBlurEffect(widget);
        // A blur that is about to fade in starts at 0; with the page hidden it gets its full
        // radius here and needs no animation.
        blur->setBlurRadius(animate ? 0.0 : radius);
        widget->setGraphicsEffect(blur);
        if (!animate)
            return;
    } else if (!animate) {
        // Already dimmed and off screen: the radius is still set, since the pixel ratio may have
        // changed since the blur was made.
        blur->setBlurRadius(radius);
        return;
    }
    fade(blur, radius)->start(QAbstractAnimation::DeleteWhenStopped);
}

// The editor's container and its separator are dimmed together. A key without a binding is
// ignored.
void FileTypeDimming::setChromePolicyEnabled(const QString& key, bool enabled)
{
    const auto it = m_chrome.bindings().constFind(key);
    if (it == m_chrome.bindings().cend())
        return;
    setBlurredEnabled(it->container, enabled);
    setBlurredEnabled(it->separator, enabled);
}

void FileTypeDimming::apply()
{
    using enum SettingsWndFileType::Chip;
    const bool pdf = ui->checkBox_enable_pdf->isChecked();
    const bool media = ui->checkBox_enable_media->isChecked();
    const bool img = ui->checkBox_enable_img->isChecked();
    const bool dir = ui->checkBox_enable_archive->isChecked();
    const bool web = ui->checkBox_enable_web->isChecked();
    const bool text = ui->checkBox_enable_text->isChecked();
    const bool sys = ui->checkBox_enable_sys->isChecked();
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
    // These are the prefixes of settings keys, not chip labels: the HTML type goes by "WebView",
    // giving "WebView/title_ctrl_visibility". The unknown type has no switch and so stays on.
    const std::pair<const char*, bool> groups[] = {{"PDF", pdf},          {"Media", media},       {"Image", img},
                                                   {"Folder", dir},       {"WebView", web},       {"Text", text},
                                                   {"SystemViewer", sys}, {"UnknownViewer", true}};
    for (const auto& [group, on] : groups)
        setChromePolicyEnabled(QString::fromLatin1(group) + QStringLiteral("/title_ctrl_visibility"), on);
    const std::pair<SettingsWndFileType::Chip, bool> chips[] = {{ChipPdf, pdf},    {ChipMedia, media}, {ChipImage, img},
                                                                {ChipFolder, dir}, {ChipHtml, web},    {ChipText, text},
                                                                {ChipSystem, sys}, {ChipUnknown, true}};
    for (const auto& [chip, on] : chips)
        m_chips.chip(chip)->setMuted(!on);
}
