/*
 * Gives each target row a chip as a child widget and shows or hides it through an event filter
 * installed on the row. attach builds the chips, and layoutChips sizes and places them, again
 * after a change of DPR, a resize or the mouse entering. A click only emits sigCopyValue; the
 * copying itself is left to the receiver. Chips are held by QPointer because they are destroyed
 * with their rows.
 */
#include "viewers/dirs/hovercopychips.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/scalebydpr.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

HoverCopyChips::HoverCopyChips(QObject* parent) : QObject(parent) {}

HoverCopyChips::~HoverCopyChips() = default;

void HoverCopyChips::attach(const QList<Target>& targets, const QString& toolTip)
{
    // attach may be called again: the old chips go first, and rows no longer listed keep the
    // filter, which then finds no chip for them.
    for (const QPointer<CopyChip>& chip : std::as_const(chips)) {
        if (chip)
            delete chip.data();
    }
    chips.clear();
    for (const Target& t : targets) {
        if (!t.container || !t.valueWidget)
            continue;
        auto* chip = new CopyChip(t.container);
        if (!t.chipName.isEmpty())
            chip->setObjectName(t.chipName);
        chip->setToolTip(toolTip);
        chip->hide();
        chip->setBackgroundColor(app_theme::getColor(24));
        chip->raise();
        QPointer<CopyChip> guardChip(chip);
        QPointer<QWidget> guardValue(t.valueWidget);
        // The text is read at the time of the click, so later changes to the label are included. A
        // value widget that is gone, is not a QLabel or has no text ends the click without a
        // signal.
        connect(chip, &QAbstractButton::clicked, this, [this, guardChip, guardValue] {
            if (!guardValue)
                return;
            const auto* label = qobject_cast<QLabel*>(guardValue.data());
            const QString text = label ? removeZeroWidthSpaces(label->text()) : QString();
            if (text.isEmpty())
                return;
            if (guardChip)
                guardChip->showCopied();
            emit sigCopyValue(text);
        });
        // Mouse events reach the row itself, so entering any part of it shows the chip.
        const auto children = t.container->children();
        for (QObject* child : children) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w == chip)
                continue;
            // Applies to direct children only. These labels no longer get mouse events of their
            // own, so text selection or links in them would not work.
            if (w == t.valueWidget || qobject_cast<QLabel*>(w))
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // Installing the same filter on a row again does not double it; Qt drops the earlier
        // installation.
        t.container->installEventFilter(this);
        chips.append(chip);
    }
    layoutChips();
}

void HoverCopyChips::setDpr(double ratio)
{
    dpr = ratio;
    layoutChips();
}

void HoverCopyChips::updateTheme()
{
    for (const QPointer<CopyChip>& chip : std::as_const(chips)) {
        if (chip)
            chip->setBackgroundColor(app_theme::getColor(24));
    }
}

void HoverCopyChips::layoutChips()
{
    const int big = scaleByDpr(24, dpr);
    for (const QPointer<CopyChip>& chip : std::as_const(chips)) {
        if (!chip || !chip->parentWidget())
            continue;
        const QWidget* row = chip->parentWidget();
        const int h = row->height();
        // A row without a height yet is skipped and gets its place on a later resize or enter
        // event.
        if (h <= 0)
            continue;
        // The chip never exceeds the row's height. With big at 24, a row of 100 by 40 gets a chip
        // of 24 at (76, 8), and one of 100 by 20 gets 20 at (80, 0).
        const int size = qMin(big, h);
        chip->setChipSize(size);
        chip->move(qMax(0, row->width() - size), (h - size) / 2);
    }
}

bool HoverCopyChips::eventFilter(QObject* watched, QEvent* event)
{
    CopyChip* found = nullptr;
    for (const QPointer<CopyChip>& chip : std::as_const(chips)) {
        if (chip && chip->parentWidget() == watched) {
            found = chip;
            break;
        }
    }
    if (found) {
        switch (event->type()) {
        case QEvent::Enter:
            layoutChips();
            found->show();
            break;
        case QEvent::Leave:
            found->hide();
            break;
        case QEvent::Resize:
            layoutChips();
            break;
        default:
            break;
        }
    }
    // The event is not consumed, so the row still handles it itself.
    return QObject::eventFilter(watched, event);
}
