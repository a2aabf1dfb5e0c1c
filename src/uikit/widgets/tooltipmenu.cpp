/*
 * Replaces the menu's tooltip handling: a tooltip event shows the text of one action and remembers
 * that action, and later mouse, leave and hide events take the tip down once it no longer applies.
 */
#include "uikit/widgets/tooltipmenu.h"

#include "uikit/themes/materialtooltip.h"

#include <QHelpEvent>
#include <QMouseEvent>

TooltipMenu::TooltipMenu(QWidget* parent) : QMenu(parent) {}

bool TooltipMenu::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        // The highlighted action comes first; the one under the pointer is the fallback.
        QAction* action = activeAction();
        if (!action)
            action = actionAt(help->pos());
        if (action && !action->toolTip().isEmpty()) {
            tipAction = action;
            QWidget* owner = parentWidget() ? parentWidget() : this;
            MaterialToolTip::showTextAt(help->globalPos(), action->toolTip(), owner, -1);
        } else {
            tipAction = nullptr;
            MaterialToolTip::hideText();
        }
        // Handled here even when there is no text, so QMenu does not show a tooltip of its own.
        return true;
    }
    case QEvent::MouseMove:
        // Moves within the same action leave the tip alone.
        if (tipAction && actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != tipAction) {
            tipAction = nullptr;
            MaterialToolTip::hideText();
        }
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        tipAction = nullptr;
        MaterialToolTip::hideText();
        break;
    default:
        break;
    }
    return QMenu::event(event);
}
