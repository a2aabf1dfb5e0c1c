/*
 * Draws the whole field of a combo box, text included, and lays out its parts.
 * drawComplexControl_combobox() takes the arrow and text rectangles from
 * subControlRect_combobox(), so what is painted matches what the layout reports, and
 * sizeFromContents_combobox() reserves the same 36 * dpr that the edit field gives up. An editable
 * box leaves the text to its line edit, which polish_combobox_lineedit() strips of its frame.
 */
#include "uikit/themes/materialcomboboxstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

using app_theme::getColor;

// Only a reference is kept, so the style must outlive this object.
MaterialComboBoxStyle::MaterialComboBoxStyle(const MaterialStyle& style) : m_style(style) {}

bool MaterialComboBoxStyle::drawComplexControl_combobox(const QStyleOptionComboBox* option, QPainter* painter,
                                                        const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    QLineEdit* lineEdit = nullptr;
    if (auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        lineEdit = combo->lineEdit();
    const bool editing = option->editable && lineEdit;

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QStyle::State s = option->state;
    const bool enabled = s & QStyle::State_Enabled;
    // The line edit is a child widget lying over the field, so its own hover and focus count as
    // the box's.
    const bool hover = (s & QStyle::State_MouseOver) || (lineEdit && lineEdit->underMouse());
    const bool open = s & QStyle::State_Open;
    const bool focus = (s & QStyle::State_HasFocus) || (lineEdit && lineEdit->hasFocus());
    const double r = isPreWindows11 ? 0.0 : 4 * dpr;

    QColor fill = getColor(5), border = getColor(65), chevron = getColor(4);
    // The first match wins: disabled, then inactive window, then open or selected, then focus,
    // then hover. A focused box therefore does not change colour when the mouse enters it.
    if (!enabled) {
        border = getColor(67);
        fill = getColor(18);
        chevron = getColor(17);
    } else if (!(s & QStyle::State_Active)) {
        border = getColor(51);
        fill = getColor(5);
        chevron = getColor(4);
    } else if (open || (s & QStyle::State_Selected) || (s & QStyle::State_On)) {
        border = getColor(1);
        fill = editing ? getColor(5) : (open ? getColor(60) : getColor(5));
        chevron = getColor(1);
    } else if (focus) {
        border = getColor(1);
        if (!editing)
            border.setAlphaF(float(border.alphaF() * 0.82));
        fill = getColor(5);
        chevron = getColor(4);
    } else if (hover) {
        border = getColor(66);
        if (editing) {
            const QColor tint = getColor(53);
            // The hover tint is made lighter if it is dark (lightness up to 128) and slightly
            // darker if it is light.
            fill = tint.lightness() <= 128 ? tint.lighter(160) : tint.darker(105);
        } else {
            fill = getColor(6);
        }
        chevron = getColor(4);
    }

    painter->setBrush(fill);
    painter->setPen(QPen(border, 1, Qt::SolidLine));
    const QRectF body = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (r > 0)
        painter->drawRoundedRect(body, r, r);
    else
        painter->drawRect(body);

    const QRect R = option->rect;
    if (!isPreWindows11 && open) {
        // While open, a line in the fill colour runs along the bottom edge, starting and ending r
        // from the sides because of the rounded corners.
        painter->setPen(QPen(fill, 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(R.left() + r, R.bottom()), QPointF(R.right() - r, R.bottom()));
    }

    painter->setPen(QPen(chevron, 1.4 * dpr, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const QRect A = subControlRect_combobox(option, QStyle::SC_ComboBoxArrow, widget);
    const QPointF c = QRectF(A).center() + QPointF(0, 0.35 * dpr);
    // At ratio 1 the arms start 3.15 to either side of c and 0.83 above it, and meet 1.85 below
    // it.
    const double w = 3.15 * dpr, h = 1.85 * dpr;
    QPainterPath chev(QPointF(c.x() - w, c.y() - 0.45 * h));
    chev.lineTo(c.x(), c.y() + h);
    chev.lineTo(c.x() + w, c.y() - 0.45 * h);
    painter->drawPath(chev);

    if (!editing && !option->currentText.isEmpty()) {
        if (widget)
            painter->setFont(widget->font());
        painter->setPen(getColor(enabled ? 3 : 17));
        painter->drawText(subControlRect_combobox(option, QStyle::SC_ComboBoxEditField, widget),
                          int(option->textAlignment) | Qt::TextSingleLine, option->currentText);
    }
    painter->restore();
    return true;
}

bool MaterialComboBoxStyle::drawControl_combobox_label(const QStyleOptionComboBox*, QPainter*, const QWidget*) const
{
    return true; // the field already drew the current text
}

QRect MaterialComboBoxStyle::subControlRect_combobox(const QStyleOptionComboBox* option, QStyle::SubControl sc,
                                                     const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect R = option->rect;
    switch (sc) {
    case QStyle::SC_ComboBoxFrame:
        return R;
    case QStyle::SC_ComboBoxEditField:
        // For a field 100 wide starting at 0, at ratio 1, the text covers columns 8 to 71 and the
        // arrow 80 to 99, which leaves 8 pixels between them.
        return QRect(int(R.left() + 8 * dpr), R.top() + 1, R.width() - int(36 * dpr), R.height() - 2);
    case QStyle::SC_ComboBoxArrow: {
        const int w = int(20 * dpr);
        return QRect(R.right() - w + 1, R.top(), w, R.height());
    }
    case QStyle::SC_ComboBoxListBoxPopup:
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            const QFontMetricsF fm(combo->view() ? combo->view()->font() : combo->font());
            double widest = 0;
            for (int i = 0; i < combo->count(); ++i)
                widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
            // Room for the widest item plus 20 * dpr, but never narrower than the box: an item 150
            // wide in a box 120 wide gives 170 at ratio 1.
            const double width = std::max(widest + 8 * dpr * 2.5, double(combo->width()));
            return QRect(0, 0, int(width), R.height());
        }
        return R;
    default:
        // Naming the base class calls its version directly; a plain virtual call would go to the
        // style's most derived one.
        return m_style.QProxyStyle::subControlRect(QStyle::CC_ComboBox, option, sc, widget);
    }
}

QSize MaterialComboBoxStyle::sizeFromContents_combobox(const QStyleOptionComboBox* option, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
    const double tw =
        option->editable ? fm.boundingRect(option->currentText).width() : fm.horizontalAdvance(option->currentText);
    // Text 60 wide at ratio 1 gives 96, of which the edit field gets 96 - 36 = 60 back. The height
    // does not depend on the font.
    return QSize(int(tw + 36 * dpr), int(24 * dpr));
}

void MaterialComboBoxStyle::polish_combobox_lineedit(QLineEdit* lineEdit) const
{
    // Does nothing for a line edit that isn't directly inside an editable combo box.
    auto* combo = qobject_cast<QComboBox*>(lineEdit->parentWidget());
    if (!combo || !combo->isEditable() || !combo->lineEdit())
        return;
    QLineEdit* edit = combo->lineEdit();
    const double dpr = app_theme::getWidgetDpr(combo);
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_Hover, false);
    edit->setPlaceholderText(combo->placeholderText());
    edit->setTextMargins(0, 0, int(4 * dpr), 0);
}
