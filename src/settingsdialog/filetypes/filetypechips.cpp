// The Types page's tab chips: built once in the content's free row, scaled and coloured with the page.
#include "settingsdialog/filetypes/filetypechips.h"
#include "settingsdialog/filetypes/filetabchip.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/widgets/flowlayout.h"

#include <QButtonGroup>

namespace {

// Makes nine chips whose array index is also their id in the button group and the index of their
// tab in stackedWidget_tabs, so one number links chip, click and page. build() has to run before
// the other methods that use chips or layout: it creates both, and until then the pointers are
// null. initGroup() then ties a click to its tab, while chipOfArea() goes the other way, from an
// extension area to the chip that carries its count.
int px(double v)
{
    return int(v);
}

} // namespace

FileTypeChips::FileTypeChips(Ui_SettingsWndFileType* ui) : ui(ui) {}

QList<QAbstractButton*> FileTypeChips::buttons() const
{
    QList<QAbstractButton*> list;
    for (FileTabChip* chip : m_chips)
        list << chip;
    return list;
}

void FileTypeChips::build(double dpr)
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
    // This chip has no extension list to count, so -1 stands in for a count;
    // FileTypeExtensions::search() sets it again.
    m_chips[SettingsWndFileType::ChipUnknown]->setCount(-1);
    const int spacing = int(7 * dpr);
    m_chipLayout = new FlowLayout(0, spacing, spacing);
    for (FileTabChip* chip : m_chips)
        m_chipLayout->addWidget(chip);
    ui->layout_content->addLayout(m_chipLayout, 0, 0);
}

void FileTypeChips::initGroup(QObject* page)
{
    m_chipGroup = new QButtonGroup(page);
    m_chipGroup->setExclusive(true);
    for (int i = 0; i < 9; ++i)
        m_chipGroup->addButton(m_chips[i], i);
    // idClicked comes from a click, not from setChecked(). Code that checks a chip itself must
    // also set the current tab, as FileTypeExtensions::search() does.
    QObject::connect(m_chipGroup, &QButtonGroup::idClicked, ui->stackedWidget_tabs, &QStackedWidget::setCurrentIndex);
}

// Compares pointers with a fixed table. An area outside it gives null, so callers test the result.
FileTabChip* FileTypeChips::chipOfArea(QWidget* area) const
{
    using enum SettingsWndFileType::Chip;
    const std::pair<QWidget*, SettingsWndFileType::Chip> map[] = {
        {ui->widget_pdf, ChipPdf},    {ui->widget_media, ChipMedia},    {ui->widget_pic, ChipImage},
        {ui->widget_dir, ChipFolder}, {ui->widget_web, ChipHtml},       {ui->widget_text, ChipText},
        {ui->widget_sys, ChipSystem}, {ui->widget_unknown, ChipUnknown}};
    for (const auto& [widget, chip] : map) {
        if (widget == area)
            return m_chips[chip];
    }
    return nullptr;
}

void FileTypeChips::updateDPR(double r)
{
    for (FileTabChip* chip : m_chips)
        chip->updateDPR(r);
    // Rounds down as build() does: a ratio of 1.25 gives 8.75, so 8 pixels.
    m_chipLayout->setHorizontalSpacing(px(7 * r));
    m_chipLayout->setVerticalSpacing(px(7 * r));
}

void FileTypeChips::updateTheme(int theme)
{
    for (FileTabChip* chip : m_chips)
        chip->updateTheme(theme);
}
