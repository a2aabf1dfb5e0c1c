#pragma once
// A menu that shows the tooltip of the action under the mouse in the application's own tooltip window.

#include <QMenu>
#include <QPointer>

class TooltipMenu : public QMenu {
    Q_OBJECT
public:
    explicit TooltipMenu(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QAction> tipAction;
};
