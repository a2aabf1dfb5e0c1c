/*
 * Edits a capability's list of formats as removable chips above a text field. Typed text passes
 * through commitInput, which parses it with the bound validator, adds the new entries to m_values
 * and rebuilds the chips; a click on a chip's remove button takes its value out again. Both paths
 * end in sigValuesEdited, while setValues stays silent. Text not yet committed is mirrored into
 * the bound draft at each change, so bindDraft has to come before setValues, which reads that text
 * back into the field.
 */
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/taglabel.h"

#include "plugins/manifestrules.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/widgets/flowlayout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>

CapabilityTagEditor::CapabilityTagEditor(QWidget* parent)
    : QWidget(parent), m_box(new QVBoxLayout(this)), m_chipBox(new QWidget(this)),
      m_flow(new FlowLayout(m_chipBox, 0, 4, 4)), m_input(new QLineEdit(this)), m_message(new QLabel(this))
{
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(4);
    m_message->setObjectName(QStringLiteral("label_capability_token_error"));
    m_message->setWordWrap(true);
    m_message->hide();
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, warningTextColor(m_theme));
    m_message->setPalette(pal);
    m_input->setObjectName(QStringLiteral("lineEdit_capability_token"));
    m_input->setPlaceholderText(pluginTr("Add formats, press Enter"));
    m_input->setToolTip(pluginTr("Separate formats with spaces, commas, or semicolons."));
    m_input->setFixedHeight(30);
    m_input->installEventFilter(this);
    setFocusProxy(m_input);
    m_box->addWidget(m_chipBox);
    m_box->addWidget(m_input);
    // Inserted at index 0, so the message sits above the chips and the field.
    m_box->insertWidget(0, m_message);

    // A field that loses the focus because its window closes or its page goes away keeps its text: the owner's
    // check before saving commits it, and chips must not be made under a window that is being destroyed.
    connect(m_input, &QLineEdit::editingFinished, this, [this] {
        // (While a window or page hides, the hidden flags are set before the focus moves.)
        if (!window()->isHidden() && m_input->isVisibleTo(window()))
            commitInput();
    });
    // textChanged also fires when code clears the field, so a successful commit empties the
    // draft's pending text too. A null store turns the mirroring off.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_store)
            m_store->setPendingInput(m_extensionId, ExtensionCapability(m_capability), text);
    });
    // textEdited fires for the user's typing only; an error goes away at the first correction.
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString&) {
        if (!m_error.isEmpty())
            clearError();
    });
    connect(this, &CapabilityTagEditor::sigValidationError, this, [this](const QString& error) {
        if (!m_input || error.isEmpty())
            return;
        const QPoint at = m_input->mapToGlobal(QPoint(0, m_input->height()));
        QToolTip::showText(at, error, m_input);
    });
    rebuildChips();
}

// The draft outlives the editor and is not touched here.
CapabilityTagEditor::~CapabilityTagEditor() = default;

// Replaces the values without reporting an edit. With no store bound the field ends up empty.
void CapabilityTagEditor::setValues(const QStringList& values)
{
    m_values = values;
    m_error.clear();
    const QString pending =
        m_store ? m_store->pendingInput(m_extensionId, ExtensionCapability(m_capability)) : QString();
    // With signals on, setText would write the text just read from the draft straight back into
    // it.
    const bool blocked = m_input->blockSignals(true);
    m_input->setText(pending);
    m_input->blockSignals(blocked);
    rebuildChips();
}

// Only records where pending text goes; the field keeps its present text until setValues. The
// store isn't owned and has to stay alive while bound; binding null detaches it.
void CapabilityTagEditor::bindDraft(CapabilityOverrideDraft* store, const QString& extensionId,
                                    ExtensionCapability capability)
{
    m_store = store;
    m_extensionId = extensionId;
    m_capability = int(capability);
}

void CapabilityTagEditor::setValidator(FormatValidator validator)
{
    m_validator = std::move(validator);
}

void CapabilityTagEditor::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    // Set before the field is hidden: if hiding it moves the focus, commitInput already sees a
    // read-only editor and does nothing.
    m_editable = editable;
    if (!editable)
        m_error.clear();
    m_input->setVisible(editable);
    rebuildChips();
}

void CapabilityTagEditor::setEmptyWarningEnabled(bool enabled)
{
    m_emptyWarning = enabled;
    updateErrorLabel();
}

void CapabilityTagEditor::setPlaceholderText(const QString& text)
{
    m_input->setPlaceholderText(text);
}

// Narrows the chips shown, never m_values: " PNG " is trimmed and still matches "png".
void CapabilityTagEditor::setFilterText(const QString& text)
{
    const QString filter = text.trimmed();
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuildChips();
}

// Sizes are truncated: at 1.5 the spacing is 6, the field 45 high and the message font 16 pixels
// (from 16.5). The lower bound of 1 is there because Qt rejects a pixel size of 0.
void CapabilityTagEditor::updateDPR(double ratio)
{
    m_dpr = ratio;
    const int spacing = int(4 * ratio);
    m_box->setSpacing(spacing);
    m_flow->setHorizontalSpacing(spacing);
    m_flow->setVerticalSpacing(spacing);
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, int(12 * ratio)));
    m_input->setFont(font);
    m_input->setFixedHeight(int(30 * ratio));
    font.setPixelSize(std::max(1, int(11 * ratio)));
    m_message->setFont(font);
    rebuildChips();
}

void CapabilityTagEditor::updateTheme(int theme)
{
    m_theme = theme;
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, warningTextColor(theme));
    m_message->setPalette(pal);
    for (TagLabel* chip : findChildren<TagLabel*>())
        chip->setTheme(theme);
}

// Returns false when the text can't be taken yet: a composition that won't end, or a format that
// fails to parse. Blank text, a read-only editor and a nested call all count as success.
bool CapabilityTagEditor::commitInput()
{
    if (m_committing || !m_editable || !m_input)
        return true;
    // The input method's commit reaches eventFilter, which resets m_composing once no preedit text
    // is left. The field is read only after this, so the composed characters are included.
    if (m_composing) {
        QGuiApplication::inputMethod()->commit();
        if (m_composing)
            return false;
    }
    const QString text = m_input->text();
    if (text.trimmed().isEmpty()) {
        clearError();
        return true;
    }
    // Clearing the line edit and the input method's commit can call back in.
    m_committing = true;
    // Merging into a copy leaves m_values untouched on failure, and the typed text stays for
    // correction. With png and jpg present, parsed entries jpg and gif give png, jpg, gif and one
    // signal; jpg alone just clears the field.
    QStringList merged = m_values;
    QStringList parsed;
    QString error;
    if (!::parseFormatList(text, m_validator, &parsed, &error)) {
        setErrorText(error);
        m_committing = false;
        return false;
    }
    for (const QString& entry : std::as_const(parsed)) {
        if (!merged.contains(entry))
            merged << entry;
    }
    clearError();
    m_input->clear();
    if (merged != m_values) {
        m_values = merged;
        rebuildChips();
        emit sigValuesEdited(m_values);
    }
    m_committing = false;
    return true;
}

bool CapabilityTagEditor::hasPendingInput() const
{
    return m_input && !m_input->text().trimmed().isEmpty();
}

void CapabilityTagEditor::setErrorText(const QString& text)
{
    m_error = text;
    updateErrorLabel();
    emit sigValidationError(text);
}

void CapabilityTagEditor::clearError()
{
    m_error.clear();
    updateErrorLabel();
}

// Clearing from code emits no textEdited, so the error has to be removed explicitly.
void CapabilityTagEditor::clearInput()
{
    m_input->clear();
    clearError();
}

void CapabilityTagEditor::removeValueAt(int index)
{
    // Also catches the -1 a chip's lookup gives when its value is already gone.
    if (index < 0 || index >= m_values.size())
        return;
    m_values.removeAt(index);
    rebuildChips();
    if (m_editable && m_input->isVisible())
        m_input->setFocus();
    emit sigValuesEdited(m_values);
}

QList<TagLabel*> CapabilityTagEditor::chips() const
{
    QList<TagLabel*> out;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto* chip = qobject_cast<TagLabel*>(m_flow->itemAt(i)->widget()))
            out << chip;
    }
    return out;
}

// Sees the field's events before the field does, so m_composing is current by the time the field
// reacts.
bool CapabilityTagEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_input)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::InputMethod:
        m_composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        break;
    case QEvent::FocusOut:
        // Runs before the field emits editingFinished, so the commit on focus loss doesn't wait
        // for a composition.
        m_composing = false;
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter is swallowed during composition; other keys go on to the field.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // While an input method composes, Enter belongs to it: the composition ends first.
        if (m_composing)
            return enter;
        // Full-width commas and semicolons are recognised by their text.
        const bool separator = key->key() == Qt::Key_Comma || key->key() == Qt::Key_Semicolon ||
                               key->text() == QStringLiteral("\uFF0C") || key->text() == QStringLiteral("\uFF1B");
        if (enter || separator) {
            // The key is consumed even if the commit fails, so no separator is left in the text.
            commitInput();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Has to follow each change of values, filter, scale or editability, and refreshes the message as
// well.
void CapabilityTagEditor::rebuildChips()
{
    updateErrorLabel();
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            // A chip may be emitting the click that led here, so it is deleted later; unnamed and
            // hidden, it no longer passes for a current chip. The layout item taken out belongs to
            // this code and goes at once.
            chip->setObjectName(QString());
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    for (const QString& value : std::as_const(m_values)) {
        if (!m_filter.isEmpty() && !value.contains(m_filter, Qt::CaseInsensitive))
            continue;
        auto* chip = new TagLabel(value, m_dpr, m_theme, m_chipBox);
        chip->setObjectName(QStringLiteral("capability_tag_chip"));
        chip->setAlignment(Qt::AlignCenter);
        chip->setRemovable(m_editable);
        chip->setRemoveToolTip(pluginTr("Delete \"%1\"").arg(value));
        const int width = chip->sizeHint().width();
        chip->setFixedWidth(width);
        chip->setProperty("capability_tag_base_width", width);
        // By value, not index: the index is looked up when the chip is clicked.
        connect(chip, &TagLabel::sigRemoveClicked, this, [this, value] { removeValueAt(m_values.indexOf(value)); });
        m_flow->addWidget(chip);
    }
}

// A parse error takes precedence over the empty-list warning. The chip area depends on m_values,
// so it stays visible when a filter matches nothing.
void CapabilityTagEditor::updateErrorLabel()
{
    QString text = m_error;
    if (text.isEmpty() && m_emptyWarning && m_editable && m_values.isEmpty())
        text = pluginTr("No formats. This item will be disabled when saved.");
    m_message->setMinimumWidth(0);
    m_message->setMaximumWidth(16777215);
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    m_chipBox->setVisible(!m_values.isEmpty());
    updateGeometry();
}
