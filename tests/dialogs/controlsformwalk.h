/*
 * Walks a form depth first and turns it into text rows that a test can compare in order. walkForm
 * starts at the top widget's layout, and from there the widget and layout methods of FormWalker
 * call each other. Each adds its own row to the shared list before it descends, so a container's
 * row comes ahead of its contents. The opaque list has to be filled before the walk starts.
 */
#pragma once
// A form's tree as text, one line per object: name | class | parent | place | text | extra (layout spacing and
// margins, hidden widgets). The shared editors of the capability folder can be listed without being entered.

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringList>

namespace controlstest {

struct FormWalker {
    QStringList rows;
    // Class names compared exactly with the meta object's name, so a subclass is not covered by
    // its base class.
    QStringList opaque;

    static QString margins(const QLayout* l)
    {
        // Spacing 6 with margins of 9 reads "s6 m9,9,9,9"; a grid whose horizontal and vertical
        // spacing differ reports -1 as spacing.
        const QMargins m = l->contentsMargins();
        return QStringLiteral("s%1 m%2,%3,%4,%5")
            .arg(l->spacing())
            .arg(m.left())
            .arg(m.top())
            .arg(m.right())
            .arg(m.bottom());
    }
    void widget(QWidget* w, const QString& place)
    {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->placeholderText();
        const QString parent = w->parentWidget() ? w->parentWidget()->objectName() : QString();
        // One arg call takes all six strings, so a "%1" inside a button text is not substituted
        // again.
        rows << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                    .arg(w->objectName(), QLatin1String(w->metaObject()->className()), parent, place, text,
                         w->isHidden() ? QStringLiteral("hidden") : QString());
        if (opaque.contains(QLatin1String(w->metaObject()->className())))
            return;
        // Entering by page and returning keeps the stack's internal layout out of the rows. Pages
        // other than the current one are marked hidden by the stack itself.
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            for (int i = 0; i < stack->count(); ++i)
                widget(stack->widget(i), QStringLiteral("page %1").arg(i));
            return;
        }
        if (w->layout())
            layout(w->layout(), QStringLiteral("on ") + w->objectName());
    }
    void layout(QLayout* l, const QString& place)
    {
        // A nested layout has a layout as its parent, so the cast gives null and the parent column
        // shows "-".
        auto* owner = qobject_cast<QWidget*>(l->parent());
        rows << QStringLiteral("%1 | %2 | %3 | %4 |  | %5")
                    .arg(l->objectName(), QLatin1String(l->metaObject()->className()),
                         owner ? owner->objectName() : QStringLiteral("-"), place, margins(l));
        auto* grid = qobject_cast<QGridLayout*>(l);
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            QString at = l->objectName() + QLatin1Char(' ');
            if (grid) {
                int r, c, rs, cs;
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                // Spans are fetched because the call needs them, but only row and column go into
                // the place.
                at += QStringLiteral("(%1,%2)").arg(r).arg(c);
            } else {
                at += QStringLiteral("#%1").arg(i);
            }
            if (item->widget())
                widget(item->widget(), at);
            else if (item->layout())
                layout(item->layout(), at);
            else if (QSpacerItem* s = item->spacerItem())
                rows << QStringLiteral(" | QSpacerItem | - | %1 |  | %2x%3 %4/%5")
                            .arg(at)
                            .arg(s->sizeHint().width())
                            .arg(s->sizeHint().height())
                            .arg(int(s->sizePolicy().horizontalPolicy()))
                            .arg(int(s->sizePolicy().verticalPolicy()));
        }
    }
};

inline QStringList walkForm(QWidget* top, const QStringList& opaque = {})
{
    FormWalker w;
    w.opaque = opaque;
    // The top widget gets no row of its own, and without a layout the result is empty.
    if (top->layout())
        w.layout(top->layout(), QStringLiteral("on ") + top->objectName());
    return w.rows;
}

} // namespace controlstest
