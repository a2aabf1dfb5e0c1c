// The Types page's extension tags and their search.
#include "settingsdialog/filetypes/filetypeextensions.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"
#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/filetypechips.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"

#include "uikit/widgets/flowlayout.h"

#include <QApplication>

namespace {

// Keeps the full extension list of each area and redraws the tags from it. show() replaces the
// tags of one area and leaves the stored list alone, so search() can show a filtered part and
// later bring back everything from m_extensions. The lists must be stored with setList() before a
// search can find them. search() also steers the chips, the current tab and, through
// setOptionsVisible(), the options around the tags.
int px(double v)
{
    return int(v);
}

} // namespace

FileTypeExtensions::FileTypeExtensions(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                                       ChromePolicyBindings& chrome)
    : m_page(page), ui(ui), m_chips(chips), m_chrome(chrome)
{
}

// Rebuilds the area's tags from scratch. An area without a layout gets a FlowLayout on first use;
// one with another kind of layout is left untouched.
void FileTypeExtensions::show(QWidget* area, const QStringList& extensions)
{
    if (!area)
        return;
    const double dpr = m_page.ratio();
    auto* flow = dynamic_cast<FlowLayout*>(area->layout());
    if (flow) {
        // takeAt() hands over the layout item but not its widget, which is the area's child. Both
        // have to be deleted separately, or old tags would stay in the area beside the new ones.
        while (QLayoutItem* item = flow->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
    } else if (!area->layout()) {
        const int spacing = int(7 * dpr);
        flow = new FlowLayout(area, 0, spacing, spacing);
    }
    if (!flow)
        return;
    QFont font = QApplication::font();
    font.setPixelSize(int(12 * dpr));
    for (const QString& ext : extensions) {
        auto* tag = new TagLabel(ext, dpr, m_page.theme(), area);
        tag->setFont(font);
        flow->addWidget(tag);
    }
}

// Matches any part of an extension, ignoring case: " JP " is trimmed to "JP" and finds both "jpg"
// and "jpeg". Text of spaces alone counts as empty and ends the search.
void FileTypeExtensions::search(const QString& text)
{
    using enum SettingsWndFileType::Chip;
    CapabilityTagEditor* disabledEditor = m_page.disabledTypesEditor();
    // An earlier search without matches may have left page_404 in front.
    ui->stackedWidget->setCurrentWidget(ui->page_content);
    const QString key = text.trimmed();
    disabledEditor->setFilterText(key);
    // This comes before the counting below, because starting a search commits the disabled
    // editor's pending input and so may change its values.
    setOptionsVisible(key.isEmpty());

    if (key.isEmpty()) {
        for (auto it = m_extensions.cbegin(); it != m_extensions.cend(); ++it) {
            show(it.key(), it.value());
            if (FileTabChip* chip = m_chips.chipOfArea(it.key()))
                chip->setCount(int(it.value().size()));
        }
        m_chips.chip(ChipDisabled)->setCount(int(disabledEditor->values().size()));
        m_chips.chip(ChipUnknown)->setCount(-1);
        for (int i = 0; i < 9; ++i) {
            m_chips.chip(i)->setEnabled(true);
            // Puts the tab back in step with the checked chip.
            if (m_chips.chip(i)->isChecked())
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
            if (ext.contains(key, Qt::CaseInsensitive))
                matches << ext;
        }
        show(it.key(), matches);
        if (FileTabChip* chip = m_chips.chipOfArea(it.key()))
            counts[chip] = int(matches.size());
        total += matches.size();
    }
    int disabledMatches = 0;
    for (const QString& value : disabledEditor->values()) {
        if (value.contains(key, Qt::CaseInsensitive))
            ++disabledMatches;
    }
    counts[m_chips.chip(ChipDisabled)] = disabledMatches;
    total += disabledMatches;
    if (total == 0) {
        // The chips sit in page_content and are hidden along with it, so their old counts can
        // stay; the next search that gets past this point sets them anew.
        ui->stackedWidget->setCurrentWidget(ui->page_404);
        return;
    }
    for (int i = 0; i < 9; ++i) {
        // The unknown type has nothing to search, so it counts as 0 matches and its chip is
        // disabled while a search is on.
        const int n = i == ChipUnknown ? 0 : counts.value(m_chips.chip(i), 0);
        m_chips.chip(i)->setCount(i == ChipUnknown ? -1 : n);
        m_chips.chip(i)->setEnabled(n > 0);
    }
    int checked = -1;
    for (int i = 0; i < 9 && checked < 0; ++i) {
        if (m_chips.chip(i)->isChecked())
            checked = i;
    }
    // Moves off a tab without matches to the first one that has some. With Image checked and
    // matches in Text alone, chip 5 gets checked and tab 5 shown. setChecked() doesn't emit
    // idClicked, hence the explicit setCurrentIndex().
    if (checked < 0 || !m_chips.chip(checked)->isEnabled()) {
        for (int i = 0; i < 9; ++i) {
            if (m_chips.chip(i)->isEnabled()) {
                m_chips.chip(i)->setChecked(true);
                ui->stackedWidget_tabs->setCurrentIndex(i);
                break;
            }
        }
    }
}

void FileTypeExtensions::setOptionsVisible(bool visible)
{
    CapabilityTagEditor* disabledEditor = m_page.disabledTypesEditor();
    for (QWidget* w : {ui->widget_no_folder_subtype, ui->widget_git_status_folder, ui->widget_sys_thumb,
                       ui->widget_image_display_mode, ui->widget_image_wheel_action, ui->widget_custom_md_css,
                       ui->widget_disabled_options_3})
        w->setVisible(visible);
    // Pending input is committed while the editor can still be edited.
    if (!visible)
        disabledEditor->commitInput();
    disabledEditor->setEditable(visible);
    ui->widget_media_rename->setVisible(visible);
    ui->widget_media_gpu->setVisible(visible);
    for (QWidget* w : ui->stackedWidget_tabs->findChildren<QWidget*>()) {
        // The type switches are found by the start of their object names, so a new switch must be
        // named "checkBox_enable..." to be hidden during a search.
        if (w->objectName().startsWith(QLatin1String("checkBox_enable")))
            w->setVisible(visible);
    }
    m_chrome.setVisible(visible);
}

// Changes the gaps between tags only; the tags themselves are scaled by
// FileTypeMetrics::updateDPR().
void FileTypeExtensions::updateDPR(double r)
{
    for (QWidget* area : m_extensions.keys()) {
        if (auto* flow = dynamic_cast<FlowLayout*>(area->layout())) {
            flow->setHorizontalSpacing(px(7 * r));
            flow->setVerticalSpacing(px(7 * r));
        }
    }
}
