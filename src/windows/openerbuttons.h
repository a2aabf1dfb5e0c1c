#pragma once
// The opener buttons of plug-in Control actions in the visible control container: one for each action that applies
// to the shown path, the third and later ones in a "More" menu, each with a badge of its name's letter until its own
// picture is read off the user-interface thread. A click runs the action through the ControlRunner.

#include "windows/controlrunner.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QToolButton;

class OpenerButtons : public QObject {
    Q_OBJECT
public:
    using OpenerItem = ControlRunner::OpenerItem;

    OpenerButtons(WndOptions* options, ControlRunner* runner, ControlBar* bar);

    // Rebuilt for the shown path; none without a plug-in runtime.
    void update();
    QList<OpenerItem> collectItems();
    void clear();
    QList<QToolButton*> buttons() const;
    void updateDPR(double dpr);

private:
    void build(const QList<OpenerItem>& items);
    void readIcons(const QList<OpenerItem>& items, const QList<QPointer<QAction>>& actions);

    WndOptions* m_wnd_options = nullptr;
    ControlRunner* m_runner = nullptr;
    ControlBar* m_bar = nullptr;
    QList<QPointer<QToolButton>> m_opener_btns;
};
