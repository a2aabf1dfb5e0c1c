#pragma once
// The overview strip right of the chunked view's text: every non-blank character of the lines around the visible
// part as a small cell, with a translucent band over the lines the text area shows. Clicks and drags scroll the
// text. It never holds the file: it reads at most 90 characters of the lines that fit into its height.

#include "viewers/text/ChunkView/minimaplayout.h"

#include "viewers/text/minimaphoverfade.h"

#include <QBasicTimer>
#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class ChunkViewport;
class QScrollBar;

class ChunkMinimapWidget : public QWidget {
    Q_OBJECT
public:
    ChunkMinimapWidget(ChunkViewport* viewport, QScrollBar* vbar, qint64 lineCount, double dpr, double scale,
                       QWidget* parent);
    ~ChunkMinimapWidget() override;

    void updateStyle(int sidebarWidth, double dpr, bool dark, const QColor& background, const QColor& foreground);
    void scheduleRefresh();
    void updateWidth(double dpr);
    void renderLines(QPainter& painter, glim_text::MinimapGeometry& geometry);
    void drawViewRange(QPainter& painter, const glim_text::MinimapGeometry& geometry);

    double hoverLevel() const { return m_hoverFade.level(); }
    double cellWidth() const { return m_cellWidth; }
    QColor bandColor() const { return m_bandColor; }
    const glim_text::MinimapGeometry& geometry() const { return m_geometry; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    double m_cellHeight;
    double m_lineGap;
    double m_cellWidth;
    int m_sidebarWidth = 0;
    QColor m_background;
    QColor m_cellColor;
    QColor m_bandColor;
    bool m_widthStale = false;
    QTimer m_refreshTimer;
    ChunkViewport* m_viewport;
    QScrollBar* m_vbar;
    double m_scale;
    qint64 m_lineCount;
    glim_text::MinimapHoverFade m_hoverFade;
    QPixmap m_picture;
    glim_text::MinimapGeometry m_geometry;
    bool m_pictureStale = true;
};
