#pragma once
// A viewer's table of its own actions by id. Each action is registered once with the user's shortcut; control-bar
// buttons are made from the registered actions, so a button and its shortcut trigger the same action and the button
// follows the action's enabled and checked state.

#include "framework/corelog.h"

#include <QAction>
#include <QDebug>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace glim_core::viewer_actions {
// A new auto-raised, focus-less button bound to the action (unbound when the action is null).
QToolButton* makeButton(QAction* action, const QString& text, const QString& toolTip);
// Keeps the button's enabled (and, for checkable actions, checked) state in step with the action.
void bindButton(QToolButton* button, QAction* action);
} // namespace glim_core::viewer_actions

template <typename ActionId> class ViewerActionRegistry {
public:
    explicit ViewerActionRegistry(QWidget* owner) : m_owner(owner) {}
    ~ViewerActionRegistry()
    {
        const auto all = m_actions.values();
        for (QAction* a : all) {
            if (!a)
                continue;
            if (m_owner)
                m_owner->removeAction(a);
            a->deleteLater();
        }
        m_actions.clear();
    }
    ViewerActionRegistry(const ViewerActionRegistry&) = delete;
    ViewerActionRegistry& operator=(const ViewerActionRegistry&) = delete;

    QAction* addAction(ActionId id, const QString& shortcut, const QString& text, bool checkable)
    {
        if (QAction* old = m_actions.take(id)) {
            qCDebug(lcCore) << "Action ID already exists, replacing:" << shortcut << text;
            if (m_owner)
                m_owner->removeAction(old);
            old->deleteLater();
        }
        auto* action = new QAction(m_owner);
        if (m_owner)
            m_owner->addAction(action);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
        action->setText(text);
        action->setCheckable(checkable);
        m_actions.insert(id, action);
        return action;
    }

    QAction* action(ActionId id) const { return m_actions.value(id, nullptr); }

    QToolButton* makeButton(QAction* action, const QString& text, const QString& toolTip)
    {
        return glim_core::viewer_actions::makeButton(action, text, toolTip);
    }

    QToolButton* createButton(ActionId id, const QString& text, const QString& toolTip)
    {
        QAction* a = action(id);
        if (!a)
            qCDebug(lcCore) << "No Action found for ID, cannot create button:" << static_cast<int>(id);
        return glim_core::viewer_actions::makeButton(a, text, toolTip);
    }

    void addKeypadShortcut(ActionId id, Qt::Key key)
    {
        QAction* a = action(id);
        if (!a)
            return;
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::KeypadModifier, key)), m_owner);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, a, &QAction::trigger);
    }

    void addKeypadZoomShortcuts(ActionId zoomIn, ActionId zoomOut)
    {
        addKeypadShortcut(zoomIn, Qt::Key_Plus);
        addKeypadShortcut(zoomOut, Qt::Key_Minus);
    }

private:
    QPointer<QWidget> m_owner;
    QHash<ActionId, QAction*> m_actions;
};
