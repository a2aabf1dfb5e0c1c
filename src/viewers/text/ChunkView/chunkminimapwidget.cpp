/*
 * Draws the chunked view's text as rows of small cells and lays the band of visible lines over
 * them. Resizing the viewport makes the width stale, scrolling makes the picture stale, and the
 * base class calls back into this class to paint. The two paint steps share m_geometry:
 * renderPicture() fills it and paintOverlay() reads it, so the band fits the picture rendered
 * last.
 */
#include "viewers/text/ChunkView/chunkminimapwidget.h"
#include "viewers/text/textlog.h"

#include "viewers/text/ChunkView/chunkviewport.h"

#include <QDebug>
#include <QPainter>
#include <QScrollBar>

ChunkMinimapWidget::ChunkMinimapWidget(ChunkViewport* viewport, QScrollBar* vbar, qint64 lineCount, double dpr,
                                       double scale, QWidget* parent)
    : MinimapWidgetBase(dpr, scale, parent), m_viewport(viewport), m_vbar(vbar), m_lineCount(lineCount)
{
    connect(m_viewport, &ChunkViewport::sigResized, this, [this] {
        markWidthStale();
        scheduleRefresh();
    });
    // A scroll moves the rows but leaves the strip's width alone, so only the picture is marked.
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int) {
        markPictureStale();
        update();
    });
}

void ChunkMinimapWidget::updateStyle(int sidebarWidth, double dpr, bool dark, const QColor& background,
                                     const QColor& foreground)
{
    m_cellColor = foreground;
    m_cellColor.setAlphaF(0.6f);
    setBaseAppearance(sidebarWidth, dpr, dark, background);
}

bool ChunkMinimapWidget::canScroll() const
{
    // isHidden() reflects the bar's own state; isVisible() would also be false while a parent
    // isn't shown yet.
    return !m_vbar->isHidden();
}

QWidget* ChunkMinimapWidget::wheelTarget() const
{
    return m_viewport;
}

double ChunkMinimapWidget::textCharWidth() const
{
    return m_viewport->charWidth();
}

int ChunkMinimapWidget::textScrollBarWidth() const
{
    return !m_vbar->isHidden() ? m_vbar->width() : 0;
}

void ChunkMinimapWidget::logWidthChange(int oldWidth, int newWidth, double dpr, int scrollBarWidth,
                                        double charWidth) const
{
    qCDebug(lcText) << "[text]"
                    << "[minimap]"
                    << "updateWidth" << oldWidth << "=>" << newWidth << dpr << m_scale << scrollBarWidth
                    << m_sidebarWidth << (charWidth > 0 ? m_viewport->width() / charWidth : 0.0) << m_viewport->width()
                    << (m_cellWidth > 0 ? newWidth / m_cellWidth : 0.0) << newWidth;
}

void ChunkMinimapWidget::renderPicture(QPainter& painter)
{
    renderLines(painter, m_geometry);
}

void ChunkMinimapWidget::paintOverlay(QPainter& painter)
{
    drawViewRange(painter, m_geometry);
}

void ChunkMinimapWidget::renderLines(QPainter& painter, glim_text::MinimapGeometry& g)
{
    glim_text::MinimapInput in;
    in.lineCount = m_lineCount;
    in.stripHeight = height();
    in.cellHeight = m_cellHeight;
    in.lineGap = m_rowGap;
    in.viewportHeight = m_viewport->height();
    in.lineHeight = m_viewport->lineHeight();
    // The maximum is checked to avoid dividing by zero, and the value becomes a double first
    // because integer division would drop the fraction: 300 of 1200 gives 0.25.
    if (!m_vbar->isHidden() && m_vbar->maximum() > 0)
        in.scrollFraction = double(m_vbar->value()) / m_vbar->maximum();
    in.firstVisibleLine = m_viewport->firstVisibleLine();
    in.firstLineTop = m_viewport->firstLineTop();
    const glim_text::MinimapLayout layout = glim_text::minimapLayout(in);
    // Handed back to the caller, since the band needs the same pitch and top as these rows.
    g = layout.geometry;
    const double H = height();
    const double W = width();
    double y = layout.firstY;
    // y advances in the loop header, so a row skipped by the continue below still takes up its
    // height.
    for (qint64 i = layout.firstLine; i < m_lineCount && y <= H; ++i, y += g.pitch) {
        if (i < 0)
            continue; // rows before the file's first line stay blank
        const QString text = m_viewport->lineText(i, 90);
        double x = 0;
        for (const QChar c : text) {
            if (!c.isSpace())
                painter.fillRect(QRectF(x, y, m_cellWidth, m_cellHeight), m_cellColor);
            // Blanks advance x too, which keeps indentation and gaps between words visible.
            x += m_cellWidth;
            if (x > W)
                break;
        }
    }
}

void ChunkMinimapWidget::drawViewRange(QPainter& painter, const glim_text::MinimapGeometry& g)
{
    if (m_vbar->isHidden())
        return;
    QColor c = m_bandColor;
    c.setAlpha(bandAlpha());
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    // The band's height counts whole rows of the strip: 40 visible lines at a pitch of 3 give 120.
    painter.drawRect(QRectF(0, g.bandTop, width(), g.visibleLines * g.pitch));
}
