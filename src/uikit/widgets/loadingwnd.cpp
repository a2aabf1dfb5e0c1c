/*
 * Shows a row of dots that each move one cell to the right, pause, and start over. The last dot
 * fades out as it leaves and the first fades in, so when layoutItems() puts every dot back in its
 * own cell the jump is not seen. build() sets up the dots and one sequential group, the moving
 * cycle followed by a pause, and restarts it whenever it finishes. Size and theme changes go
 * through layoutItems() too, because the end positions depend on the container's size.
 */
#include "uikit/widgets/loadingwnd.h"

#include "uikit/themes/apptheme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <cmath>

LoadingItem::LoadingItem(const QColor& c, QWidget* parent) : QWidget(parent), color(c) {}

void LoadingItem::setColor(const QColor& c)
{
    color = c;
    update();
}

void LoadingItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // An outline would stay visible around a dot whose fill is transparent.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(rect());
}

LoadingWnd::LoadingWnd(quint8 count, const QColor& color, QWidget* parent)
    : QWidget(parent), container(new QWidget), dotColor(color), dotCount(count)
{
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(container, 0, Qt::AlignCenter);
    container->setFixedSize(baseSize);
    build();
}

int LoadingWnd::dotDiameter() const
{
    return qRound(15 * dpr);
}

// k may equal dotCount: that is the cell past the right edge where the last dot ends. With a 100
// wide container, 5 dots and diameter 15, a cell is 20 wide, so dot 1 sits at x 22 and the last
// one ends at 102.
QPoint LoadingWnd::cellPos(int k) const
{
    const int d = dotDiameter();
    const int c = dotCount ? container->width() / dotCount : 0;
    return QPoint(c * k + (c - d) / 2, (container->height() - d) / 2);
}

void LoadingWnd::build()
{
    if (dotCount == 0)
        return;
    for (int i = 0; i < dotCount; ++i)
        dotItems.append(new LoadingItem(dotColor, container));
    layoutItems();
    // finished comes only when the group reaches its end, so stop() in mid-cycle does not restart
    // it.
    connect(&group, &QAbstractAnimation::finished, this, [this] {
        layoutItems();
        group.start();
    });
    // The cycle must be added first: updateTheme() looks for it at index 0.
    group.addAnimation(makeCycle());
    group.addPause(baseDuration * 3 / 4);
}

QParallelAnimationGroup* LoadingWnd::makeCycle()
{
    auto* cycle = new QParallelAnimationGroup(this);
    for (int i = 0; i < dotCount; ++i) {
        LoadingItem* dot = dotItems.at(i);
        // No start value is set, so each move begins where the dot is when the animation starts;
        // layoutItems() has to move the dots back before a restart.
        auto* pos = new QPropertyAnimation(dot, "pos", cycle);
        posAnimations.append(pos);
        pos->setProperty("index", i);
        pos->setEndValue(cellPos(i + 1));
        if (i == dotCount - 1) {
            pos->setEasingCurve(QEasingCurve::OutCubic);
            auto* fade = new QPropertyAnimation(dot, "color", cycle);
            fade->setStartValue(dotColor);
            fade->setEndValue(QColor(Qt::transparent));
            fade->setEasingCurve(QEasingCurve::OutInQuint);
        } else if (i == 0) {
            pos->setEasingCurve(QEasingCurve::InCubic);
            auto* fade = new QPropertyAnimation(dot, "color", cycle);
            fade->setStartValue(QColor(Qt::transparent));
            fade->setEndValue(dotColor);
            fade->setEasingCurve(QEasingCurve::InOutQuint);
        }
    }
    // Moves and fades get the same length, so the colours are final when the dots arrive.
    for (int i = 0; i < cycle->animationCount(); ++i) {
        if (auto* a = qobject_cast<QVariantAnimation*>(cycle->animationAt(i)))
            a->setDuration(baseDuration);
    }
    return cycle;
}

void LoadingWnd::layoutItems()
{
    const int d = dotDiameter();
    for (int i = 0; i < dotItems.size(); ++i) {
        LoadingItem* dot = dotItems.at(i);
        dot->move(cellPos(i));
        dot->setColor(dotColor);
        dot->setFixedSize(d, d);
    }
    // Must follow the loop, which gives every dot the full colour.
    if (!dotItems.isEmpty())
        dotItems.first()->setColor(Qt::transparent);
    for (int i = 0; i < posAnimations.size(); ++i)
        posAnimations.at(i)->setEndValue(cellPos(i + 1));
}

void LoadingWnd::start()
{
    if (group.state() != QAbstractAnimation::Running && group.animationCount() > 0)
        group.start();
}

void LoadingWnd::stop()
{
    if (group.state() != QAbstractAnimation::Stopped)
        group.stop();
}

void LoadingWnd::updateDPR(double ratio)
{
    // Read before stop() changes the state. The group is stopped during the resize so that a
    // restart picks up the new positions, and a hidden window is not restarted.
    const bool running = group.state() == QAbstractAnimation::Running;
    group.stop();
    dpr = ratio;
    // Scaled from the base size, not the current one, so repeated calls do not add up.
    container->setFixedSize(qRound(baseSize.width() * ratio), qRound(baseSize.height() * ratio));
    layoutItems();
    if (running && isVisible())
        group.start();
}

void LoadingWnd::updateTheme()
{
    dotColor = app_theme::getColor(1);
    layoutItems();
    if (group.animationCount() == 0)
        return;
    auto* cycle = qobject_cast<QParallelAnimationGroup*>(group.animationAt(0));
    if (!cycle)
        return;
    // The fades hold their own copies of the old colour, so their start and end values are
    // replaced here; the moves are skipped.
    for (int i = 0; i < cycle->animationCount(); ++i) {
        auto* a = qobject_cast<QPropertyAnimation*>(cycle->animationAt(i));
        if (!a || a->propertyName() != "color")
            continue;
        if (!dotItems.isEmpty() && a->targetObject() == dotItems.first()) {
            a->setStartValue(QColor(Qt::transparent));
            a->setEndValue(dotColor);
        } else if (!dotItems.isEmpty() && a->targetObject() == dotItems.last()) {
            a->setStartValue(dotColor);
            a->setEndValue(QColor(Qt::transparent));
        }
    }
}

QList<QWidget*> LoadingWnd::widgets() const
{
    return {container, const_cast<LoadingWnd*>(this)};
}

void LoadingWnd::hideEvent(QHideEvent* event)
{
    // Keeps the animation from running while nothing can be seen.
    QWidget::hideEvent(event);
    stop();
}
