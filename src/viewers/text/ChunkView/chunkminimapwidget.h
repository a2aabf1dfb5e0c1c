#pragma once
// The overview strip right of the chunked view's text: every non-blank character of the lines around the visible
// part as a small cell, with a translucent band over the lines the text area shows. Clicks and drags scroll the
// text. It never holds the file: it reads at most 90 characters of the lines that fit into its height.

#include "viewers/text/ChunkView/minimaplayout.h"
#include "viewers/text/minimapwidgetbase.h"

#include <QColor>

class ChunkViewport;
class QScrollBar;

class ChunkMinimapWidget : public glim_text::MinimapWidgetBase {
    Q_OBJECT
public:
    ChunkMinimapWidget(ChunkViewport* viewport, QScrollBar* vbar, qint64 lineCount, double dpr, double scale,
                       QWidget* parent);

    void updateStyle(int sidebarWidth, double dpr, bool dark, const QColor& background, const QColor& foreground);
    void renderLines(QPainter& painter, glim_text::MinimapGeometry& geometry);
    void drawViewRange(QPainter& painter, const glim_text::MinimapGeometry& geometry);

    const glim_text::MinimapGeometry& geometry() const { return m_geometry; }

protected:
    void renderPicture(QPainter& painter) override;
    void paintOverlay(QPainter& painter) override;
    QScrollBar* textScrollBar() const override { return m_vbar; }
    bool canScroll() const override;
    QWidget* wheelTarget() const override;
    double textCharWidth() const override;
    int textScrollBarWidth() const override;
    void logWidthChange(int oldWidth, int newWidth, double dpr, int scrollBarWidth, double charWidth) const override;
    bool hasContent() const override { return m_lineCount != 0; }

private:
    QColor m_cellColor;
    ChunkViewport* m_viewport;
    QScrollBar* m_vbar;
    qint64 m_lineCount;
    glim_text::MinimapGeometry m_geometry;
};
