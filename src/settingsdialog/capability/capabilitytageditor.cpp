#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/flowlayout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CapabilityTagEditor::CapabilityTagEditor(QWidget* parent)
    : QWidget(parent), m_chipArea(new QWidget(this)), m_chipLayout(new FlowLayout(m_chipArea, 0, 6, 6)),
      m_input(new QLineEdit(this)), m_errorLabel(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chipArea);
    column->addWidget(m_input);
    column->addWidget(m_errorLabel);
    m_input->setObjectName(QStringLiteral("lineEdit_tag_input"));
    m_input->setClearButtonEnabled(true);
    m_errorLabel->hide();
    connect(m_input, &QLineEdit::returnPressed, this, [this] { commitInput(); });
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A typed separator ends an entry.
        if (!text.isEmpty() && QStringLiteral(" ,;\u3000\uFF0C\uFF1B").contains(text.back()))
            commitInput();
    });
}

void CapabilityTagEditor::setValues(const QStringList& values)
{
    m_values = values;
    rebuildChips();
}

bool CapabilityTagEditor::commitInput()
{
    const QString text = m_input->text();
    if (text.trimmed().isEmpty()) {
        m_input->clear();
        return true;
    }
    QStringList entries;
    QString error;
    if (!parseFormatList(text, m_validator, &entries, &error)) {
        m_error = error;
        m_errorLabel->setText(error);
        m_errorLabel->setVisible(!error.isEmpty());
        if (!error.isEmpty())
            emit sigValidationError(error);
        return false;
    }
    m_error.clear();
    m_errorLabel->hide();
    m_input->clear();
    bool changed = false;
    for (const QString& entry : entries) {
        if (!m_values.contains(entry)) {
            m_values << entry;
            changed = true;
        }
    }
    if (changed) {
        rebuildChips();
        emit sigValuesEdited();
    }
    return true;
}

void CapabilityTagEditor::setPlaceholderText(const QString& text)
{
    m_input->setPlaceholderText(text);
}

void CapabilityTagEditor::setEditable(bool editable)
{
    m_editable = editable;
    m_input->setVisible(editable);
    if (!editable) {
        m_error.clear();
        m_errorLabel->hide();
    }
    for (TagLabel* chip : std::as_const(m_chips))
        chip->setRemovable(editable);
}

void CapabilityTagEditor::setFilterText(const QString& text)
{
    const QString filter = text.trimmed();
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuildChips();
}

void CapabilityTagEditor::updateDPR(double ratio)
{
    m_dpr = ratio;
    QFont f = QApplication::font();
    f.setPixelSize(int(12 * ratio));
    m_input->setFont(f);
    m_input->setFixedHeight(int(30 * ratio));
    m_chipLayout->setHorizontalSpacing(int(6 * ratio));
    m_chipLayout->setVerticalSpacing(int(6 * ratio));
    for (TagLabel* chip : std::as_const(m_chips)) {
        chip->setFont(f);
        chip->setDPR(ratio);
    }
}

void CapabilityTagEditor::updateTheme(int theme)
{
    m_theme = theme;
    QPalette pal = m_errorLabel->palette();
    pal.setColor(QPalette::WindowText, theme == 1 ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00));
    m_errorLabel->setPalette(pal);
    for (TagLabel* chip : std::as_const(m_chips))
        chip->setTheme(theme);
}

void CapabilityTagEditor::removeValue(const QString& value)
{
    if (!m_editable || !m_values.removeOne(value))
        return;
    rebuildChips();
    emit sigValuesEdited();
}

void CapabilityTagEditor::rebuildChips()
{
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_chips.clear();
    QFont f = QApplication::font();
    f.setPixelSize(int(12 * m_dpr));
    for (const QString& value : std::as_const(m_values)) {
        if (!m_filter.isEmpty() && !value.contains(m_filter, Qt::CaseInsensitive))
            continue;
        auto* chip = new TagLabel(value, m_dpr, m_theme, m_chipArea);
        chip->setFont(f);
        chip->setRemovable(m_editable);
        connect(chip, &TagLabel::sigRemoveClicked, this, [this, value] { removeValue(value); });
        m_chipLayout->addWidget(chip);
        m_chips << chip;
    }
    m_chipArea->setVisible(!m_chips.isEmpty());
}
