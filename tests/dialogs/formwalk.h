/*
 * Lists the layouts and widgets below a top widget as text rows, in the order in which the layouts
 * hold them. walk enters at the top widget's layout, and the widget and layout methods of Walker
 * then call each other down the tree, each adding its row before its contents. Margins, spacing
 * and hidden state are not part of a row, so a comparison does not notice changes in them.
 */
#pragma once
// Flattens a form's widget tree in build order into one line per object: name, class, parent widget, place (the
// layout cell or slot it sits in) and text, so that a form can be compared with its table row by row.

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>

namespace formwalk {

// Three policies are written by name and the rest as their enum number, so Fixed reads "0" and
// Preferred "5".
inline QString policy(QSizePolicy::Policy p)
{
    switch (p) {
    case QSizePolicy::Expanding:
        return QStringLiteral("Expanding");
    case QSizePolicy::Minimum:
        return QStringLiteral("Minimum");
    case QSizePolicy::MinimumExpanding:
        return QStringLiteral("MinimumExpanding");
    default:
        return QString::number(int(p));
    }
}

inline QString line(const QString& name, const char* cls, const QString& parent, const QString& place,
                    const QString& text)
{
    // All five values go in with one arg call, so a "%1" in a widget's text stays as it is.
    return QStringLiteral("%1 | %2 | %3 | %4 | %5").arg(name, QLatin1String(cls), parent, place, text);
}

struct Walker {
    QStringList rows;

    void widget(QWidget* w, const QString& place)
    {
        // Only labels and buttons fill the text column; other widgets, line edits included, leave
        // it empty.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        const QString parent = w->parentWidget() ? w->parentWidget()->objectName() : QString();
        rows << line(w->objectName(), w->metaObject()->className(), parent, place, text);
        // Pages are entered one by one, and the return keeps the stack's internal layout from
        // being listed as well.
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            for (int i = 0; i < stack->count(); ++i)
                widget(stack->widget(i), QStringLiteral("page %1").arg(i));
            return;
        }
        // A scroll area holds its content outside of any layout, so the walk would otherwise end
        // here. The content's parent is the viewport, whose internal name then appears in the
        // parent column.
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            if (area->widget())
                widget(area->widget(), QStringLiteral("scroll widget"));
            return;
        }
        if (w->layout())
            layout(w->layout(), QStringLiteral("on ") + w->objectName());
    }

    void layout(QLayout* l, const QString& place)
    {
        // Null for a nested layout, whose parent is another layout; its row shows "-" as parent.
        auto* owner = qobject_cast<QWidget*>(l->parent());
        rows << line(l->objectName(), l->metaObject()->className(), owner ? owner->objectName() : QStringLiteral("-"),
                     place, QString());
        auto* grid = qobject_cast<QGridLayout*>(l);
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            // The place starts with the layout's name, so the first item of an unnamed box layout
            // reads " #0".
            QString at = l->objectName() + QLatin1Char(' ');
            if (grid) {
                int r, c, rs, cs;
                // The spans are not written out, so a cell across two columns reads the same as a
                // single one.
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                at += QStringLiteral("(%1,%2)").arg(r).arg(c);
            } else {
                at += QStringLiteral("#%1").arg(i);
            }
            // An item is a widget, a layout or a spacer. A spacer has no name, so its row carries
            // the size hint and policies as text, for example "40x20 Expanding/Minimum".
            if (item->widget())
                widget(item->widget(), at);
            else if (item->layout())
                layout(item->layout(), at);
            else if (QSpacerItem* s = item->spacerItem())
                rows << line(
                    QString(), "QSpacerItem", QStringLiteral("-"), at,
                    QStringLiteral("%1x%2 %3/%4")
                        .arg(s->sizeHint().width())
                        .arg(s->sizeHint().height())
                        .arg(policy(s->sizePolicy().horizontalPolicy()), policy(s->sizePolicy().verticalPolicy())));
        }
    }
};

// The rows of everything below the top widget (its own layout first).
inline QStringList walk(QWidget* top)
{
    Walker w;
    // A top widget without a layout gives an empty list, even if it has child widgets.
    if (top->layout())
        w.layout(top->layout(), QStringLiteral("on ") + top->objectName());
    return w.rows;
}

} // namespace formwalk
