#include "viewers/text/ChunkView/chunkminimapwidget.h"

#include "viewers/text/ChunkView/chunkviewport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ChunkMinimapWidget::ChunkMinimapWidget(ChunkViewport* viewport, QScrollBar* vbar, qint64 lineCount, double dpr,
                                       double scale, QWidget* parent)
    : QWidget(parent), m_cellHeight(3.5 * dpr * scale), m_lineGap(1.5 * dpr * scale), m_cellWidth(2.0 * dpr * scale),
      m_viewport(viewport), m_vbar(vbar), m_scale(scale), m_lineCount(lineCount)
{
    m_refreshTimer.setInterval(60);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_widthStale)
            updateWidth(m_cellHeight / 3.5 / m_scale);
        update();
    });
    connect(m_viewport, &ChunkViewport::sigResized, this, [this] {
        m_widthStale = true;
        scheduleRefresh();
    });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int) {
        m_pictureStale = true;
        update();
    });
    setFixedWidth(0);
    qDebug() << "[text]"
             << "[minimap]" << this;
}

ChunkMinimapWidget::~ChunkMinimapWidget()
{
    qDebug() << "[text]"
             << "[minimap]"
             << "~" << this;
}

void ChunkMinimapWidget::updateStyle(int sidebarWidth, double dpr, bool dark, const QColor& background,
                                     const QColor& foreground)
{
    m_background = background;
    m_cellColor = foreground;
    m_cellColor.setAlphaF(0.6f);
    m_bandColor = dark ? QColor(Qt::white) : QColor(Qt::black);
    m_cellHeight = 3.5 * dpr * m_scale;
    m_cellWidth = 2.0 * dpr * m_scale;
    m_lineGap = 1.5 * dpr * m_scale;
    m_sidebarWidth = sidebarWidth;
    m_widthStale = true;
    m_pictureStale = true;
}

void ChunkMinimapWidget::scheduleRefresh()
{
    m_pictureStale = true;
    m_refreshTimer.start();
}

void ChunkMinimapWidget::updateWidth(double dpr)
{
    m_widthStale = false;
    const double cw = m_viewport->charWidth();
    const int sb = !m_vbar->isHidden() ? m_vbar->width() : 0;
    const double free = (parentWidget() ? parentWidget()->width() : 0) - sb - m_sidebarWidth;
    int columns = int(std::floor(free / (cw + m_cellWidth)));
    columns = std::clamp(columns, 30, 100);
    const int w = int(std::floor(columns * m_cellWidth));
    if (std::abs(w - width()) > 5 * dpr) {
        const int old = width();
        setFixedWidth(w);
        qDebug() << "[text]"
                 << "[minimap]"
                 << "updateWidth" << old << "=>" << w << dpr << m_scale << sb << m_sidebarWidth
                 << (cw > 0 ? m_viewport->width() / cw : 0.0) << m_viewport->width()
                 << (m_cellWidth > 0 ? w / m_cellWidth : 0.0) << w;
    }
}

void ChunkMinimapWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (m_lineCount == 0) {
        painter.fillRect(rect(), m_background);
        return;
    }
    if (m_pictureStale || m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        const double r = devicePixelRatioF();
        m_picture = QPixmap(int(std::lround(width() * r)), int(std::lround(height() * r)));
        m_picture.setDevicePixelRatio(r);
        m_picture.fill(m_background);
        QPainter pp(&m_picture);
        renderLines(pp, m_geometry);
        m_pictureStale = false;
    }
    painter.drawPixmap(0, 0, m_picture);
    drawViewRange(painter, m_geometry);
}

void ChunkMinimapWidget::renderLines(QPainter& painter, glim_text::MinimapGeometry& g)
{
    glim_text::MinimapInput in;
    in.lineCount = m_lineCount;
    in.stripHeight = height();
    in.cellHeight = m_cellHeight;
    in.lineGap = m_lineGap;
    in.viewportHeight = m_viewport->height();
    in.lineHeight = m_viewport->lineHeight();
    if (!m_vbar->isHidden() && m_vbar->maximum() > 0)
        in.scrollFraction = double(m_vbar->value()) / m_vbar->maximum();
    in.firstVisibleLine = m_viewport->firstVisibleLine();
    in.firstLineTop = m_viewport->firstLineTop();
    const glim_text::MinimapLayout layout = glim_text::minimapLayout(in);
    g = layout.geometry;
    const double H = height();
    const double W = width();
    double y = layout.firstY;
    for (qint64 i = layout.firstLine; i < m_lineCount && y <= H; ++i, y += g.pitch) {
        if (i < 0)
            continue; // rows before the file's first line stay blank
        const QString text = m_viewport->lineText(i, 90);
        double x = 0;
        for (const QChar c : text) {
            if (!c.isSpace())
                painter.fillRect(QRectF(x, y, m_cellWidth, m_cellHeight), m_cellColor);
            x += m_cellWidth;
            if (x > W)
                break;
        }
    }
}

void ChunkMinimapWidget::drawViewRange(QPainter& painter, const glim_text::MinimapGeometry& g)
{
    if (!!m_vbar->isHidden())
        return;
    QColor c = m_bandColor;
    c.setAlpha(qRound((0.15 + 0.15 * m_hoverFade.level()) * 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawRect(QRectF(0, g.bandTop, width(), g.visibleLines * g.pitch));
}

void ChunkMinimapWidget::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (!!m_vbar->isHidden())
        return;
    m_vbar->setValue(glim_text::minimapScrollValue(event->position().y(), height(), m_vbar->maximum()));
}

void ChunkMinimapWidget::mouseMoveEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void ChunkMinimapWidget::wheelEvent(QWheelEvent* event)
{
    QCoreApplication::sendEvent(m_viewport, event);
}

void ChunkMinimapWidget::enterEvent(QEnterEvent* event)
{
    m_hoverFade.setHovered(true, this);
    QWidget::enterEvent(event);
}

void ChunkMinimapWidget::leaveEvent(QEvent* event)
{
    m_hoverFade.setHovered(false, this);
    QWidget::leaveEvent(event);
}

void ChunkMinimapWidget::timerEvent(QTimerEvent* event)
{
    if (m_hoverFade.step(event))
        update();
    else
        QWidget::timerEvent(event);
}

void ChunkMinimapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRefresh();
}
