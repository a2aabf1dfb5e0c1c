/*
 * Shows a chart in one of two modes, fixed at construction by whether the picture is null. Without
 * a picture, a layout holds the caption and the base class answers size and paint requests. With
 * one there is no layout: layoutCaption places the label by hand, paintEvent draws the image below
 * it, and heightForWidth computes a height from the same inset and caption height. updateDPR
 * supplies the scale and the left inset; until its first call the inset is 0.
 */
#include "viewers/unknown/inspectorchart.h"

#include "uikit/themes/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

InspectorChart::InspectorChart(const inspector::Chart& chart, QWidget* parent)
    : InspectorNode(parent), m_id(chart.id), m_caption(chart.title), m_picture(chart.image)
{
    m_label = new QLabel(m_caption, this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Captions come from plug-ins: never read as rich text, with a picture or without.
    m_label->setTextFormat(Qt::PlainText);
    if (m_picture.isNull()) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_label);
    } else {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

void InspectorChart::updateDPR(double dpr)
{
    m_dpr = dpr;
    m_leftInset = scalePx(12, dpr);
    // Only the mode without a picture has a layout; with one, the inset takes effect in
    // layoutCaption and paintEvent.
    if (layout())
        layout()->setContentsMargins(m_leftInset, 0, 0, 0);
    QFont f = m_label->font();
    f.setPointSize(9);
    m_label->setFont(f);
    m_label->setContentsMargins(0, 0, 0, 0);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(4));
    m_label->setPalette(pal);
    layoutCaption();
    updateGeometry();
    update();
}

void InspectorChart::layoutCaption()
{
    if (m_picture.isNull())
        return;
    const QFontMetrics fm(m_label->font());
    const int w = availableWidth(width());
    const QString elided = fm.elidedText(m_caption, Qt::ElideRight, w);
    m_label->setText(elided);
    // The tooltip carries the full caption only while the label shows a shortened one.
    m_label->setToolTip(elided == m_caption ? QString() : m_caption);
    m_label->setGeometry(m_leftInset, scalePx(7, m_dpr), w, fm.height());
}

int InspectorChart::captionHeight() const
{
    return int(std::lround(9 * m_dpr)) + QFontMetrics(m_label->font()).height() + scalePx(7, m_dpr);
}

int InspectorChart::contentWidthHint() const
{
    if (m_picture.isNull())
        return m_label->sizeHint().width();
    // Measures the full caption, since the label's own text may already be elided to the current
    // width.
    return QFontMetrics(m_label->font()).horizontalAdvance(m_caption);
}

bool InspectorChart::hasHeightForWidth() const
{
    return !m_picture.isNull();
}

int InspectorChart::heightForWidth(int w) const
{
    if (m_picture.isNull())
        return InspectorNode::heightForWidth(w);
    // Example at scale 1: width 212 less the inset of 12 leaves 200, so a 400 x 300 picture
    // becomes 150 high.
    const double scaled = double(availableWidth(w)) * m_picture.height() / m_picture.width();
    return captionHeight() + int(std::lround(scaled)) + scalePx(7, m_dpr);
}

QSize InspectorChart::sizeHint() const
{
    if (m_picture.isNull())
        return InspectorNode::sizeHint();
    return {0, heightForWidth(width())};
}

QSize InspectorChart::minimumSizeHint() const
{
    if (m_picture.isNull())
        return InspectorNode::minimumSizeHint();
    return {0, captionHeight() + 1};
}

void InspectorChart::paintEvent(QPaintEvent* event)
{
    if (m_picture.isNull()) {
        InspectorNode::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = availableWidth(width());
    p.drawImage(QRectF(m_leftInset, captionHeight(), w, w * m_picture.height() / m_picture.width()), m_picture);
}

void InspectorChart::resizeEvent(QResizeEvent* event)
{
    InspectorNode::resizeEvent(event);
    if (m_picture.isNull())
        return;
    layoutCaption();
    // sizeHint depends on the current width, so the layout must ask again after a new width, but
    // not after a new height alone.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}
