/*
 * Edits one remark and writes it through RemarkHelper. Each change restarts a single-shot timer,
 * and the timer, commit, focus loss and destruction all end in saveNow, which compares the editor
 * with m_savedText and writes only a difference. A successful write updates the other live cards
 * of the same path and then announces the change; a failed one shows a hint and puts the text on
 * the clipboard.
 */
#include "viewers/unknown/inspectorremarkwidget.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/remarktextedit.h"
#include "utilities/remarks/remarkhelper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The cards now alive, through which syncSiblings finds others for the same path. The constructor
// adds a card and the destructor removes it, so the raw pointers stay valid.
QSet<InspectorRemarkWidget*>& inspectorLiveRemarkCards()
{
    static QSet<InspectorRemarkWidget*> cards;
    return cards;
}
} // namespace

InspectorRemarkWidget::InspectorRemarkWidget(const inspector::Remark& remark, QWidget* parent)
    : InspectorNode(parent), m_record(remark), m_savedText(remark.text)
{
    inspectorLiveRemarkCards().insert(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(scalePx(6, m_dpr));
    m_editor = new RemarkTextEdit(this);
    // Set before textChanged is connected: onTextChanged uses the save timer, which is created
    // further down.
    m_editor->setPlainText(remark.text);
    m_editor->setReadOnly(remark.readOnly);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &InspectorRemarkWidget::onTextChanged);
    connect(m_editor, &RemarkTextEdit::sigCommitRequested, this, &InspectorRemarkWidget::flushPendingSave);
    connect(m_editor, &RemarkTextEdit::sigFocusLost, this, &InspectorRemarkWidget::flushPendingSave);
    m_layout->addWidget(m_editor);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("remark_hint_label"));
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_hint->setWordWrap(true);
    m_hint->hide();
    m_layout->addWidget(m_hint);
    updateCapacity(remark.text);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &InspectorRemarkWidget::saveNow);
    updateDPR(1.0);
}

InspectorRemarkWidget::~InspectorRemarkWidget()
{
    // The editor is a child and is deleted only by the base destructor, so its text can still be
    // read here.
    flushPendingSave();
    inspectorLiveRemarkCards().remove(this);
}

void InspectorRemarkWidget::flushPendingSave()
{
    if (m_saveTimer && m_saveTimer->isActive())
        m_saveTimer->stop();
    saveNow();
}

// Takes over only the read-only flag. The editor's text stays, so unsaved typing is not replaced,
// and an error hint stays until a save succeeds.
void InspectorRemarkWidget::updateRecord(const inspector::Remark& remark)
{
    m_record.readOnly = remark.readOnly;
    m_editor->setReadOnly(remark.readOnly);
    if (!m_hasError)
        setHint(QString(), 4);
}

// Repeats the capacity report for a listener that connected after construction.
void InspectorRemarkWidget::refreshCapacity()
{
    updateCapacity(m_editor->toPlainText());
}

void InspectorRemarkWidget::updateDPR(double dpr)
{
    m_dpr = dpr;
    m_layout->setSpacing(scalePx(6, dpr));
    m_editor->updateDPR(dpr);
    QFont f = m_hint->font();
    f.setPixelSize(scalePx(12, dpr));
    m_hint->setFont(f);
    QPalette pal = m_hint->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(m_hasError ? 68 : 4));
    m_hint->setPalette(pal);
}

void InspectorRemarkWidget::setHint(const QString& text, int colorId)
{
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
    QPalette pal = m_hint->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(colorId));
    m_hint->setPalette(pal);
}

void InspectorRemarkWidget::onTextChanged()
{
    if (m_record.readOnly)
        return;
    const QString text = m_editor->toPlainText();
    updateCapacity(text);
    // Text typed back to the saved state needs no write, so the pending one is cancelled.
    if (text == m_savedText)
        m_saveTimer->stop();
    else
        m_saveTimer->start(800);
}

void InspectorRemarkWidget::updateCapacity(const QString& text)
{
    const qsizetype n = text.size();
    const double ratio = n / double(remarkLimit);
    // With the limit of 8192: up to 6143 characters nothing is shown, from 6144 colour 4, from
    // 7373 colour 1, and above 8192 colour 68. Exactly 8192 still gets colour 1.
    if (ratio < 0.75) {
        emit sigCapacityState(QString(), 0);
        return;
    }
    const int color = n > remarkLimit ? 68 : (ratio >= 0.9 ? 1 : 4);
    const QLocale locale;
    emit sigCapacityState(QStringLiteral("%1 / %2").arg(locale.toString(qlonglong(n)), locale.toString(remarkLimit)),
                          color);
}

void InspectorRemarkWidget::saveNow()
{
    if (m_record.readOnly || m_record.path.isEmpty() || !m_editor)
        return;
    const QString text = m_editor->toPlainText();
    if (text == m_savedText)
        return;
    RemarkHelper* helper = RemarkHelper::instance();
    // Without a helper the result is -1 and takes the error path below, so the text still reaches
    // the clipboard.
    const int result = helper ? helper->writeRemark(m_record.path, text) : -1;
    if (result == 1) {
        // Updated before any signal goes out, so a flush triggered by a receiver finds no
        // difference and does not write again.
        m_savedText = text;
        m_record.text = text;
        // Forgotten after a success, so the same text can be copied again if a later save of it
        // fails.
        m_lastClipboardText.clear();
        m_hasError = false;
        setHint(QString(), 4);
        updateCapacity(text);
        // Saving a blank remark gives no status message, but siblings and listeners are still
        // told.
        if (!text.trimmed().isEmpty())
            emit sigStatusMessage(QStringLiteral("\u2713 ") + tr("Saved"));
        syncSiblings(text);
        emit sigRemarkChanged(m_record.path, text);
    } else if (result < 0) {
        m_hasError = true;
        setHint(QStringLiteral("\u26A0 ") + RemarkHelper::errorText(result), 68);
        // The unsaved text is kept for the user on the clipboard, once per distinct text.
        if (text != m_lastClipboardText)
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                m_lastClipboardText = text;
                clipboard->setText(text, QClipboard::Clipboard);
            }
    }
}

void InspectorRemarkWidget::syncSiblings(const QString& text)
{
    for (InspectorRemarkWidget* other : std::as_const(inspectorLiveRemarkCards())) {
        // Skips this card, cards of other paths and a card with the focus, whose text and cursor
        // are in use.
        if (other == this || other->m_record.path != m_record.path || !other->m_editor || other->m_editor->hasFocus())
            continue;
        // Counts as saved in the sibling too, so its own timer or flush does not write the text
        // again.
        other->m_savedText = text;
        other->m_record.text = text;
        // With signals blocked, setPlainText does not reach onTextChanged, so the capacity is
        // updated explicitly below. The earlier blocking state is restored, not simply switched
        // off.
        const bool blocked = other->m_editor->blockSignals(true);
        other->m_editor->setPlainText(text);
        other->m_editor->blockSignals(blocked);
        other->m_editor->adjustHeight();
        other->updateCapacity(text);
    }
}
