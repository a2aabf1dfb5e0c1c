/*
 * Builds a card from a group record and passes calls and signals between the card list and the
 * nodes in the body. Scale, alternate text, row collection and UI state go down to each child;
 * copy, state and remark signals are forwarded upwards, while status and capacity signals end here
 * in the header labels. The status label, its opacity effect, timer and animation are created on
 * first use and then reused. A message is shown by showStatusMessage, held by the timer and faded
 * out by fadeStatus.
 */
#include "viewers/unknown/inspectorgroupwidget.h"

#include "uikit/themes/apptheme.h"
#include "viewers/unknown/inspectorchart.h"
#include "viewers/unknown/inspectorremarkwidget.h"
#include "viewers/unknown/inspectorrow.h"
#include "viewers/unknown/inspectorsubgroup.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

InspectorGroupWidget* createInspectorGroupWidget(const inspector::Group& group, QWidget* parent)
{
    if (group.children.isEmpty())
        return nullptr;
    return new InspectorGroupWidget(group, parent);
}

InspectorNode* createInspectorNode(const inspector::GroupChild& child, QWidget* parent)
{
    switch (child.kind) {
    case inspector::GroupChildKind::Subgroup:
        return new InspectorSubgroup(child.subgroup, parent);
    case inspector::GroupChildKind::Row:
        return new InspectorRow(child.row, parent);
    case inspector::GroupChildKind::Chart:
        return new InspectorChart(child.chart, parent);
    case inspector::GroupChildKind::Remark:
        return new InspectorRemarkWidget(child.remark, parent);
    }
    // Reached only when the tag matches no enumerator; the constructor skips such a child.
    return nullptr;
}

InspectorGroupWidget::InspectorGroupWidget(const inspector::Group& group, QWidget* parent)
    : InspectorNode(parent), m_id(group.id)
{
    m_main = new QVBoxLayout(this);
    m_main->setSpacing(0);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(0);
    m_title = new QLabel(group.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setCursor(Qt::PointingHandCursor);
    m_header->addWidget(m_title);
    m_header->addStretch();
    // The capacity label exists only in a group with a remark. It must be created before the loop
    // over the children, because refreshCapacity there already reports to onCapacityState, which
    // does nothing without the label.
    if (const auto remark = inspector::findRemarkRecord(group)) {
        m_remarkFilePath = remark->path;
        m_capacity = new QLabel(this);
        m_capacity->setObjectName(QStringLiteral("remark_capacity_label"));
        m_capacity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_capacity->hide();
        m_header->addWidget(m_capacity);
    }
    m_main->addLayout(m_header);
    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setSpacing(0);
    for (const inspector::GroupChild& c : group.children) {
        InspectorNode* node = createInspectorNode(c, m_body);
        if (!node)
            continue;
        m_children.append(node);
        bodyLayout->addWidget(node);
        connect(node, &InspectorNode::sigCopyValue, this, &InspectorNode::sigCopyValue);
        connect(node, &InspectorNode::sigUiStateChanged, this, &InspectorNode::sigUiStateChanged);
        // These two signals stop at this card: its own header shows them, so they are not passed
        // on.
        connect(node, &InspectorNode::sigStatusMessage, this, &InspectorGroupWidget::showStatusMessage);
        connect(node, &InspectorNode::sigCapacityState, this, &InspectorGroupWidget::onCapacityState);
        connect(node, &InspectorNode::sigRemarkChanged, this, &InspectorNode::sigRemarkChanged);
        // The remark card first reports its capacity in its constructor, before the connection
        // above exists. Asking again here gets the initial state into the header.
        if (auto* remark = qobject_cast<InspectorRemarkWidget*>(node))
            remark->refreshCapacity();
    }
    m_main->addWidget(m_body);
}

InspectorGroupWidget::~InspectorGroupWidget()
{
    // Remark cards save once more when they go; do it while this card is whole, then keep their signals away from
    // a card whose members are already gone.
    flushRemarks();
    for (InspectorNode* node : std::as_const(m_children))
        disconnect(node, nullptr, this, nullptr);
}

// Refreshes an existing card in place: the title, the remark path and the first remark card. Rows,
// charts and subgroups stay as they were built. An empty incoming title keeps the shown one.
void InspectorGroupWidget::updateFromGroup(const inspector::Group& group)
{
    if (!group.title.isEmpty())
        m_title->setText(group.title);
    if (const auto remark = inspector::findRemarkRecord(group)) {
        m_remarkFilePath = remark->path;
        for (InspectorNode* node : std::as_const(m_children))
            if (auto* card = qobject_cast<InspectorRemarkWidget*>(node)) {
                card->updateRecord(*remark);
                break;
            }
    }
}

// Stops each remark card's delay timer and saves at once; a card whose text is unchanged writes
// nothing.
void InspectorGroupWidget::flushRemarks()
{
    for (InspectorNode* node : std::as_const(m_children))
        if (auto* card = qobject_cast<InspectorRemarkWidget*>(node))
            card->flushPendingSave();
}

void InspectorGroupWidget::updateDPR(double dpr)
{
    // Kept because the status label may be created later and then takes its size from this value.
    m_dpr = dpr;
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(10);
    m_title->setFont(titleFont);
    if (m_status)
        applyStatusLabelStyle();
    if (m_capacity) {
        QFont f = titleFont;
        f.setBold(false);
        f.setPointSize(9);
        m_capacity->setFont(f);
        // The width is fixed for a long sample text plus the left margin, so the header does not
        // shift as the digits change.
        m_capacity->setFixedWidth(scalePx(8, dpr) +
                                  QFontMetrics(f).horizontalAdvance(QStringLiteral("000,000 / 8,192")));
        m_capacity->setContentsMargins(scalePx(8, dpr), 0, 0, 0);
    }
    m_main->setContentsMargins(0, scalePx(6, dpr), 0, scalePx(12, dpr));
    m_body->layout()->setContentsMargins(0, scalePx(3, dpr), 0, 0);
    for (InspectorNode* node : std::as_const(m_children))
        node->updateDPR(dpr);
}

void InspectorGroupWidget::applyStatusLabelStyle()
{
    m_status->setFixedWidth(scalePx(80, m_dpr));
    QFont f = m_status->font();
    f.setPixelSize(scalePx(12, m_dpr));
    m_status->setFont(f);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(1));
    m_status->setPalette(pal);
}

void InspectorGroupWidget::showStatusMessage(const QString& msg)
{
    // Created on the first message. It goes just before the capacity label if there is one,
    // otherwise at the end; both places lie after the stretch, so it sits on the right.
    if (!m_status) {
        m_status = new QLabel(this);
        m_status->setTextFormat(Qt::PlainText);
        m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        applyStatusLabelStyle();
        const int at = m_capacity ? m_header->indexOf(m_capacity) : m_header->count();
        m_header->insertWidget(at, m_status);
    }
    // An empty message stands for the standard text of a successful save.
    m_status->setText(msg.isEmpty() ? QStringLiteral("\u2713 ") + tr("Saved") : msg);
    applyStatusLabelStyle();
    if (!m_statusEffect) {
        m_statusEffect = new QGraphicsOpacityEffect(m_status);
        m_status->setGraphicsEffect(m_statusEffect);
    }
    // A fade still running from the previous message would go on lowering the opacity, and an old
    // timer would cut the new message short. Both are stopped before the opacity returns to 1.
    // Stopping a fade midway does not emit finished, so the new text is not cleared.
    if (m_statusFade)
        m_statusFade->stop();
    if (m_statusTimer)
        m_statusTimer->stop();
    m_statusEffect->setOpacity(1.0);
    m_status->show();
    if (!m_statusTimer) {
        m_statusTimer = new QTimer(this);
        m_statusTimer->setSingleShot(true);
        connect(m_statusTimer, &QTimer::timeout, this, &InspectorGroupWidget::fadeStatus);
    }
    // Fully visible for 1200 ms, then a 300 ms fade: about 1.5 s in all. A further message
    // restarts the count.
    m_statusTimer->start(1200);
}

void InspectorGroupWidget::fadeStatus()
{
    if (!m_statusEffect)
        return;
    if (!m_statusFade) {
        m_statusFade = new QPropertyAnimation(m_statusEffect, "opacity", this);
        m_statusFade->setDuration(300);
        m_statusFade->setStartValue(1.0);
        m_statusFade->setEndValue(0.0);
        // Only the text is cleared; the label stays in the header with its fixed width, ready for
        // the next message.
        connect(m_statusFade, &QPropertyAnimation::finished, this, [this] { m_status->setText(QString()); });
    }
    m_statusFade->start();
}

void InspectorGroupWidget::onCapacityState(const QString& text, int colorId)
{
    if (!m_capacity)
        return;
    // Empty text is the sender's sign that the remark is far enough from its limit to show no
    // count.
    if (text.isEmpty()) {
        m_capacity->hide();
        m_capacity->clear();
        return;
    }
    m_capacity->setText(text);
    QPalette pal = m_capacity->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(colorId));
    m_capacity->setPalette(pal);
    m_capacity->show();
}

void InspectorGroupWidget::mousePressEvent(QMouseEvent* event)
{
    // The title is a direct child of this widget, so its geometry and the event position share one
    // coordinate system. A press beside the title goes to the base class.
    if (m_title->geometry().contains(event->position().toPoint())) {
        toggleCollapsed();
        return;
    }
    InspectorNode::mousePressEvent(event);
}

// The user's way of folding, which reports the change. setCollapsed emits nothing, so
// restoreUiState can use it without announcing a new state.
void InspectorGroupWidget::toggleCollapsed()
{
    setCollapsed(!m_collapsed);
    emit sigUiStateChanged();
}

void InspectorGroupWidget::setCollapsed(bool c)
{
    if (c == m_collapsed)
        return;
    m_collapsed = c;
    m_body->setVisible(!c);
    // Hiding the body changes the size hint; the parent is told as well so that it can move the
    // neighbouring cards.
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

void InspectorGroupWidget::setAltTextEnabled(bool on)
{
    for (InspectorNode* node : std::as_const(m_children))
        node->setAltTextEnabled(on);
}

void InspectorGroupWidget::collectRows(QList<InspectorRow*>& rows)
{
    // A folded card contributes no rows, so the caller gets only rows from open cards.
    if (m_collapsed)
        return;
    for (InspectorNode* node : std::as_const(m_children))
        node->collectRows(rows);
}

void InspectorGroupWidget::saveUiState(QHash<QString, QVariant>& state)
{
    // The key carries the group id: for an id "x" it is "group:x:collapsed". Children save their
    // state even while the card is folded.
    state.insert(QStringLiteral("group:%1:collapsed").arg(m_id), m_collapsed);
    for (InspectorNode* node : std::as_const(m_children))
        node->saveUiState(state);
}

void InspectorGroupWidget::restoreUiState(const QHash<QString, QVariant>& state)
{
    // A group without a saved entry is unfolded.
    setCollapsed(state.value(QStringLiteral("group:%1:collapsed").arg(m_id), false).toBool());
    for (InspectorNode* node : std::as_const(m_children))
        node->restoreUiState(state);
}

QSize InspectorGroupWidget::sizeHint() const
{
    // Follows the layout, which leaves out the hidden body; minimumSizeHint returns the same, so a
    // layout that respects it does not squeeze the card.
    return m_main ? m_main->sizeHint() : QWidget::sizeHint();
}

void InspectorGroupWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A line along the top edge separates this card from the one above.
    p.setPen(QPen(app_theme::getColor(58), 1));
    p.drawLine(0, 0, width(), 0);
}
