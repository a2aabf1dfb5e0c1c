/*
 * Wraps, measures and paints a label/value pair whose value folds to three lines. Whatever changes
 * the free width, the font or the chosen text ends in rewrap(), which stores the wrapped lines;
 * the height hint, the painting and the click test then read that stored list. When the lines
 * change, the row asks the widgets above it for a new height. Copying bypasses the wrapped lines
 * and takes the source text.
 */
#include "viewers/unknown/inspectorrow.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/scalebydpr.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

InspectorRow::InspectorRow(const inspector::Row& row, QWidget* parent)
    : InspectorNode(parent), m_valueLines(splitLines(row.value)), m_exactLines(splitLines(row.exactValue)),
      m_laidOut(m_valueLines), m_id(row.id), m_label(row.label), m_image(row.image)
{
    // A row is exactly as tall as its lines; spare room in a column belongs below the cards.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_chip = new CopyChip(this);
    m_chip->hide();
    m_chip->setToolTip(trFileProperty("Copy"));
    m_chip->setBackgroundColor(palette().color(QPalette::Base));
    connect(m_chip, &CopyChip::clicked, this, [this] {
        m_chip->showCopied();
        emit sigCopyValue(currentText());
    });
}

// An empty text gives no lines at all, where split() would return one empty string; currentLines()
// relies on this to tell that a row has no exact value. Blank lines inside a text are kept.
QStringList InspectorRow::splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

const QStringList& InspectorRow::currentLines() const
{
    return (m_alternate && !m_exactLines.isEmpty()) ? m_exactLines : m_valueLines;
}

// Joins the unwrapped source lines, so a copied value carries neither the breaks added by rewrap()
// nor the cut of the fold.
QString InspectorRow::currentText() const
{
    return currentLines().join(u'\n');
}

int InspectorRow::pictureSize() const
{
    if (m_image.isNull())
        return 0;
    return int(qMin<double>(QFontMetrics(font()).height() * 1.2, height()));
}

int InspectorRow::valueWidth() const
{
    const int pic = pictureSize();
    // With width 400, inset 12, key 120 and gap 5 the value gets 263 px; an 18 px picture takes 18
    // + 5 of them and leaves 240. The result stops at 0, which rewrap() treats as no room to lay
    // out.
    return qMax(0, width() - m_leftInset - m_keyWidth - gap() - pic - (pic ? gap() : 0));
}

void InspectorRow::refreshToolTip()
{
    // Elides to the same width as paintEvent(), so the tooltip appears exactly when the painted
    // label is cut.
    const QString elided =
        QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, qMax(0, int(m_keyWidth - 5 * m_dpr)));
    setToolTip(elided != m_label ? m_label : QString());
}

void InspectorRow::setKeyWidth(int width)
{
    m_keyWidth = width;
    refreshToolTip();
    rewrap();
    update();
}

void InspectorRow::updateDPR(double dpr)
{
    m_dpr = dpr;
    m_leftInset = scalePx(12, dpr);
    QFont f;
    f.setPointSize(9);
    setFont(f);
    m_chip->setChipSize(scaleByDpr(24, dpr));
    refreshToolTip();
    placeChip();
    rewrap();
    update();
}

void InspectorRow::setAltTextEnabled(bool on)
{
    m_alternate = on && !m_exactLines.isEmpty();
    rewrap();
    update();
}

void InspectorRow::saveUiState(QHash<QString, QVariant>& state)
{
    state.insert(QStringLiteral("textrow:%1:expanded").arg(m_id), m_expanded);
}

void InspectorRow::restoreUiState(const QHash<QString, QVariant>& state)
{
    // A missing entry folds the row. setExpanded() emits no signal, so restoring is not reported
    // as a change by the user.
    setExpanded(state.value(QStringLiteral("textrow:%1:expanded").arg(m_id), false).toBool());
}

void InspectorRow::setExpanded(bool on)
{
    if (on == m_expanded)
        return;
    m_expanded = on;
    updateHeight();
    update();
}

void InspectorRow::rewrap()
{
    const int w = valueWidth();
    // With no room the earlier lines stay, so the height does not jump before the row has a real
    // width.
    if (w == 0)
        return;
    const QFontMetrics fm(font());
    QStringList lines;
    for (const QString& line : currentLines()) {
        if (fm.horizontalAdvance(line) <= w) {
            lines.append(line);
            continue;
        }
        QTextLayout layout(line, font());
        QTextOption option;
        // Words stay whole where they fit; a path or a digest longer than the width still breaks inside.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            // The width has to be set first: it decides how much text the line takes, which
            // textLength() then reports.
            tl.setLineWidth(w);
            lines.append(line.mid(tl.textStart(), tl.textLength()));
        }
        layout.endLayout();
    }
    // Unchanged lines stop here; otherwise every resize would ask the layouts for another pass.
    if (lines != m_laidOut) {
        m_laidOut = lines;
        updateHeight();
    }
}

void InspectorRow::updateHeight()
{
    // The cards and the column cache their children's hints: tell every level, or the old height stays in place.
    updateGeometry();
    for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
}

QSize InspectorRow::sizeHint() const
{
    const int n = m_laidOut.size();
    // An empty value still reserves one line: n = 0 gives 1, n = 5 gives 3 folded and 5 expanded.
    const int shown = (!m_expanded && n > 3) ? 3 : qMax(n, 1);
    return {QWidget::sizeHint().width(), QFontMetrics(font()).height() * shown + 2 * scalePx(7, m_dpr)};
}

void InspectorRow::placeChip()
{
    if (height() <= 0)
        return;
    const int size = qMin(scaleByDpr(24, m_dpr), height());
    m_chip->setChipSize(size);
    // Right edge, vertically centred: in a 400 x 29 row a 24 px chip lands at x 376, y 2.
    m_chip->move(qMax(0, width() - size), (height() - size) / 2);
}

void InspectorRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.setFont(font());
    const QFontMetrics fm(font());
    p.setPen(app_theme::getColor(4));
    p.drawText(QRect(m_leftInset, 0, m_keyWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_label, Qt::ElideRight, qMax(0, int(m_keyWidth - 5 * m_dpr))));
    int x = m_leftInset + m_keyWidth + gap();
    if (!m_image.isNull()) {
        const int pic = pictureSize();
        p.drawImage(QRect(x, (height() - pic) / 2, pic, pic), m_image);
        x += pic + gap();
    }
    p.setPen(app_theme::getColor(m_hovered ? 49 : 48));
    const int n = m_laidOut.size();
    const int shown = (!m_expanded && n > 3) ? 3 : n;
    const int lineHeight = fm.height();
    const int top = (height() - shown * lineHeight) / 2;
    for (int i = 0; i < shown; ++i) {
        QString text = m_laidOut.at(i);
        // The ellipsis goes on the third line of a folded value and marks that more lines follow.
        if (i == shown - 1 && shown < n)
            text += QStringLiteral(" \u2026");
        p.drawText(QRect(x, top + i * lineHeight, width() - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void InspectorRow::resizeEvent(QResizeEvent* event)
{
    InspectorNode::resizeEvent(event);
    placeChip();
    rewrap();
}

void InspectorRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    m_chip->show();
    m_chip->raise();
    update();
    InspectorNode::enterEvent(event);
}

void InspectorRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_chip->hide();
    update();
    InspectorNode::leaveEvent(event);
}

void InspectorRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        InspectorNode::mouseReleaseEvent(event);
        return;
    }
    // Counts wrapped lines, so a long one-line value can become foldable in a narrow column. The
    // state flips before the signal, so that a listener saving it reads the new value.
    if (m_laidOut.size() > 3) {
        setExpanded(!m_expanded);
        emit sigUiStateChanged();
    }
}

void InspectorRow::changeEvent(QEvent* event)
{
    // The chip keeps its own background colour and has to be given the new one when the theme
    // changes the palette.
    if (event->type() == QEvent::PaletteChange)
        m_chip->setBackgroundColor(palette().color(QPalette::Base));
    InspectorNode::changeEvent(event);
}
