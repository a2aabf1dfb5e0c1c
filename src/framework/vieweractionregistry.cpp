/*
 * Makes tool buttons and ties them to actions by signals: a click triggers the action, and the
 * action's changes come back to the button.
 */
#include "framework/vieweractionregistry.h"

namespace glim_core::viewer_actions {

QToolButton* makeButton(QAction* action, const QString& text, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(text);
    QString tip = toolTip;
    if (tip.isEmpty() && action)
        tip = action->toolTip();
    button->setToolTip(tip);
    if (action)
        bindButton(button, action);
    return button;
}

void bindButton(QToolButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    // The button is the connection's context object, so the lambda is no longer called once the
    // button is destroyed.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    if (action->isCheckable()) {
        button->setCheckable(true);
        button->setChecked(action->isChecked());
        // setChecked emits no clicked signal, so following the action does not trigger it again.
        QObject::connect(action, &QAction::toggled, button, &QAbstractButton::setChecked);
    }
}

} // namespace glim_core::viewer_actions
