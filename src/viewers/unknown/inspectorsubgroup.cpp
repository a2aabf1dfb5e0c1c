/*
 * Builds a clickable title above a body of rows and charts and folds that body away. A click on
 * the title runs the handler set by the subgroup, which flips the state, hides or shows the body,
 * starts the chevron's turn and then reports the change. Restoring a saved state takes a second
 * path without animation or signal. The chevron's progress follows the fold state: 1 is open and
 * points down, 0 is folded and points right.
 */
#include "viewers/unknown/inspectorsubgroup.h"

#include "uikit/themes/apptheme.h"
#include "viewers/unknown/inspectorgroupwidget.h"
#include "viewers/unknown/inspectorrow.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

InspectorSubgroupTitle::InspectorSubgroupTitle(QWidget* parent) : HoverTracked(parent)
{
    // The animation paints nothing itself; each step goes through setArrowProgress(), which stores
    // the value and asks for a repaint.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(140);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setArrowProgress(v.toDouble()); });
}

void InspectorSubgroupTitle::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void InspectorSubgroupTitle::updateDPR(double dpr)
{
    m_dpr = dpr;
    m_arrowWidth = scalePx(12, dpr);
    QFont f = font();
    f.setPointSize(9);
    f.setBold(true);
    setFont(f);
    setContentsMargins(0, 0, 0, 0);
}

QSize InspectorSubgroupTitle::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + m_arrowWidth, fm.height() + 2 * scalePx(7, m_dpr)};
}

void InspectorSubgroupTitle::animateArrow(double from, double to)
{
    if (!m_animation) {
        setArrowProgress(to);
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

void InspectorSubgroupTitle::setArrowProgress(double p)
{
    p = qBound(0.0, p, 1.0);
    // qFuzzyCompare() is relative and does not work against 0, a regular end position here, so
    // both sides are shifted by 1.
    if (qFuzzyCompare(1.0 + p, 1.0 + m_progress))
        return;
    m_progress = p;
    update();
}

void InspectorSubgroupTitle::stopAnimation()
{
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
}

void InspectorSubgroupTitle::mouseReleaseEvent(QMouseEvent* event)
{
    // A handled click ends here. Other buttons, or a title without a handler, go to QWidget, which
    // ignores the event and so lets the parent have it.
    if (event->button() == Qt::LeftButton && m_onClick) {
        m_onClick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void InspectorSubgroupTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setFont(font());
    const QColor color = app_theme::getColor(isHovered() ? 49 : 3);
    p.setPen(QPen(QBrush(color), qMax(1.25, m_dpr * 1.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF box(0, 0, m_arrowWidth, height());
    const QPointF centre = box.center() + QPointF(0, m_progress * qMax(0.6, m_dpr * 0.75));
    // With a 15 px font and a 12 px arrow column: int(13.5) = 13, limited to 12, times 0.26 gives
    // arms of 3.12 px.
    const double arm = qMin(qMax(10, int(QFontMetrics(font()).height() * 0.9)), m_arrowWidth) * 0.26;
    p.save();
    p.translate(centre);
    // Turns around the tip, which lies at the origin after the translation: 0 degrees points
    // right, 90 points down. The restore below keeps the title text from turning too.
    p.rotate(90 * m_progress);
    QPainterPath path;
    path.moveTo(-arm, -arm);
    path.lineTo(0, 0);
    path.lineTo(-arm, arm);
    p.drawPath(path);
    p.restore();
    p.setPen(color);
    p.drawText(QRect(m_arrowWidth, 0, width() - m_arrowWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

InspectorSubgroup::InspectorSubgroup(const inspector::Subgroup& subgroup, QWidget* parent)
    : InspectorNode(parent), m_id(subgroup.id)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title = new InspectorSubgroupTitle(this);
    m_layout->addWidget(m_title);
    m_title->setText(subgroup.title);
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->setClickHandler([this] { toggleCollapsed(); });
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    for (const inspector::Row& r : subgroup.rows) {
        auto* row = new InspectorRow(r, m_body);
        bodyLayout->addWidget(row);
        m_rows.append(row);
        // Passes a row's copy request on as the subgroup's own signal, so an outer widget need not
        // know the rows.
        connect(row, &InspectorNode::sigCopyValue, this, &InspectorNode::sigCopyValue);
    }
    for (const inspector::Chart& c : subgroup.charts)
        if (InspectorNode* node = createInspectorNode(inspector::GroupChild(c), m_body)) {
            bodyLayout->addWidget(node);
            m_charts.append(node);
        }
}

void InspectorSubgroup::updateDPR(double dpr)
{
    m_dpr = dpr;
    m_title->updateDPR(dpr);
    for (InspectorRow* row : std::as_const(m_rows))
        row->updateDPR(dpr);
    for (InspectorNode* chart : std::as_const(m_charts))
        chart->updateDPR(dpr);
}

void InspectorSubgroup::setAltTextEnabled(bool on)
{
    for (InspectorRow* row : std::as_const(m_rows))
        row->setAltTextEnabled(on);
}

void InspectorSubgroup::collectRows(QList<InspectorRow*>& rows)
{
    for (InspectorRow* row : std::as_const(m_rows))
        row->collectRows(rows);
}

void InspectorSubgroup::saveUiState(QHash<QString, QVariant>& state)
{
    state.insert(QStringLiteral("subgroup:%1:collapsed").arg(m_id), m_collapsed);
    for (InspectorRow* row : std::as_const(m_rows))
        row->saveUiState(state);
}

void InspectorSubgroup::restoreUiState(const QHash<QString, QVariant>& state)
{
    // A missing entry means open. The rows are restored even under a folded body, so they are
    // right once it opens.
    setCollapsed(state.value(QStringLiteral("subgroup:%1:collapsed").arg(m_id), false).toBool());
    for (InspectorRow* row : std::as_const(m_rows))
        row->restoreUiState(state);
}

void InspectorSubgroup::toggleCollapsed()
{
    // The state changes before the signal, since a listener may save it at once. The walk
    // afterwards goes from the inside out, so each outer layout is computed from hints that are
    // already fresh.
    setCollapsedAnimated(!m_collapsed);
    emit sigUiStateChanged();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->updateGeometry();
        if (w->layout())
            w->layout()->activate();
    }
}

void InspectorSubgroup::setCollapsedAnimated(bool c)
{
    if (c == m_collapsed)
        return;
    const bool was = m_collapsed;
    m_collapsed = c;
    m_body->setVisible(!c);
    if (m_body->layout())
        m_body->layout()->activate();
    updateGeometry();
    // Folding runs from 1 to 0, unfolding from 0 to 1. The body has already switched by now; the
    // turn of the chevron is all that takes time.
    m_title->animateArrow(was ? 0 : 1, c ? 0 : 1);
}

void InspectorSubgroup::setCollapsed(bool c)
{
    if (c == m_collapsed)
        return;
    // A turn still running would overwrite the position set below with its next step.
    m_title->stopAnimation();
    m_collapsed = c;
    m_title->setArrowProgress(c ? 0 : 1);
    m_body->setVisible(!c);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

QSize InspectorSubgroup::sizeHint() const
{
    // The layout leaves a hidden body out, so a folded subgroup is as tall as its title.
    return m_layout ? m_layout->sizeHint() : QWidget::sizeHint();
}
