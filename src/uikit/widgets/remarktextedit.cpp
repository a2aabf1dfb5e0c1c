/*
 * Sizes the field to its text and turns key presses and loss of focus into signals. Text changes,
 * resizes and a new pixel ratio lead to adjustHeight(), which fixes the height between 72 and 220
 * scaled pixels.
 */
#include "uikit/widgets/remarktextedit.h"

#include "uikit/widgets/scalebydpr.h"

#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

RemarkTextEdit::RemarkTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setProperty("is_readonly", true);
    setPlaceholderText(tr("Click to add remarks…"));
    document()->setDocumentMargin(scaleByDpr(8, remarkDpr));
    connect(this, &QPlainTextEdit::textChanged, this, &RemarkTextEdit::adjustHeight);
    adjustHeight();
}

void RemarkTextEdit::updateDPR(double dpr)
{
    remarkDpr = dpr;
    document()->setDocumentMargin(scaleByDpr(8, remarkDpr));
    adjustHeight();
}

void RemarkTextEdit::adjustHeight()
{
    const int lo = scaleByDpr(72, remarkDpr);
    const int hi = scaleByDpr(220, remarkDpr);
    // Wrapped lines count one by one here, so the height depends on the width too, which is why
    // resizeEvent() comes back to this method.
    const int content = fontMetrics().lineSpacing() * document()->lineCount();
    const QMargins cm = contentsMargins();
    const int chrome = 2 * frameWidth() + 2 * int(std::lround(document()->documentMargin())) + cm.top() + cm.bottom();
    const int h = std::clamp(chrome + content + scaleByDpr(6, remarkDpr), lo, hi);
    // Ends the recursion: setFixedHeight() causes a resize event that calls this method again, and
    // that second pass finds the height already right.
    if (h == height())
        return;
    setFixedHeight(h);
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->activate();
}

void RemarkTextEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift) {
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        emit sigCommitRequested();
        // Losing the focus runs focusOutEvent(), so a host gets sigCommitRequested first and
        // sigFocusLost after it.
        clearFocus();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Left unaccepted so that Escape travels on to the parent widget.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RemarkTextEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit sigFocusLost();
}

void RemarkTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    adjustHeight();
}
