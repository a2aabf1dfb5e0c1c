/*
 * Starts a 200 ms one-shot timer on a press; if it runs out, that was a single click, while a
 * second press makes it a double click and a mouse move cancels it.
 */
#include "uikit/widgets/clicklabel.h"

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent)
{
    // Owned by the label and named, so a test can see whether a single click is still pending.
    clickTimer.setParent(this);
    clickTimer.setObjectName(QStringLiteral("_click_timer"));
    clickTimer.setSingleShot(true);
    clickTimer.setInterval(200);
}

void ClickLabel::mousePressEvent(QMouseEvent*)
{
    if (clickTimer.isActive()) {
        disconnect(&clickTimer, &QTimer::timeout, this, &ClickLabel::onClickTimeout);
        clickTimer.stop();
        // Emitted from the event loop, after this handler has returned.
        QTimer::singleShot(0, this, [this] { emit sigDbClicked(); });
        return;
    }
    // The connection lasts for one pending click; UniqueConnection prevents a doubled signal.
    connect(&clickTimer, &QTimer::timeout, this, &ClickLabel::onClickTimeout, Qt::UniqueConnection);
    clickTimer.start();
}

void ClickLabel::mouseMoveEvent(QMouseEvent*)
{
    if (clickTimer.isActive()) {
        disconnect(&clickTimer, &QTimer::timeout, this, &ClickLabel::onClickTimeout);
        clickTimer.stop();
    }
}

void ClickLabel::onClickTimeout()
{
    disconnect(&clickTimer, &QTimer::timeout, this, &ClickLabel::onClickTimeout);
    emit sigClicked();
}
