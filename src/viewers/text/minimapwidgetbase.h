#pragma once
// What the text views' overview strips share: the cell metrics, the width that follows the free room beside the
// text, the cached picture redrawn only when marked stale, the translucent band and its hover fade, and the mouse:
// clicks and drags scroll, the wheel goes to the text. A view supplies its picture, its band and its scroll bar.

#include "viewers/text/minimaphoverfade.h"

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QScrollBar;

namespace glim_text {

class MinimapWidgetBase : public QWidget {
    Q_OBJECT
public:
    ~MinimapWidgetBase() override;

    // The picture is redrawn and the width recomputed a moment later (changes come in bursts).
    void scheduleRefresh();
    // Fits the width to the room beside the text: 30 to 100 cells, changed only when it moves by more than 5 px.
    void updateWidth(double dpr);
    // Fits the width now, window on screen or not (the scheduled refresh still fits it again).
    void fitNow();

    double hoverLevel() const { return m_hoverFade.level(); }
    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }
    QColor bandColor() const { return m_bandColor; }
    // Alpha of the band now: 38 at rest, 77 fully hovered.
    int bandAlpha() const;
    bool isPictureStale() const { return m_pictureStale; }

protected:
    MinimapWidgetBase(double dpr, double scale, QWidget* parent);

    // The shared part of a view's appearance; the picture and the width are redone.
    void setBaseAppearance(int sidebarWidth, double dpr, bool dark, const QColor& background);
    void markWidthStale() { m_widthStale = true; }
    void markPictureStale() { m_pictureStale = true; }

    // Draws the miniature onto the freshly filled picture.
    virtual void renderPicture(QPainter& painter) = 0;
    // Draws over the picture on every paint (the band, a caret bar).
    virtual void paintOverlay(QPainter& painter) = 0;
    // The text's vertical scroll bar, and whether the strip may scroll it now.
    virtual QScrollBar* textScrollBar() const = 0;
    virtual bool canScroll() const = 0;
    virtual QWidget* wheelTarget() const = 0;
    // Width of one character of the text, width the text's scroll bar takes, width of the text view.
    virtual double textCharWidth() const = 0;
    virtual int textScrollBarWidth() const = 0;
    virtual void logWidthChange(int oldWidth, int newWidth, double dpr, int scrollBarWidth, double charWidth) const = 0;
    // False when there is nothing to draw: the strip shows its background only.
    virtual bool hasContent() const { return true; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    double m_cellHeight;
    double m_rowGap;
    double m_cellWidth;
    double m_scale;
    int m_sidebarWidth = 0;
    QColor m_background{Qt::transparent};
    QColor m_bandColor{Qt::transparent};
    QPixmap m_picture;

private:
    void setCellMetrics(double dpr);
    static void resetToPictureDefaults(QPainter& painter);
    // The width from the room the parent has now; at once, so the window's first frame already has it.
    void fitToParent(bool duringParentResize = false);

    bool m_widthStale = false;
    bool m_styled = false;
    bool m_pictureStale = true;
    bool m_paintedDirectly = false;
    QTimer m_refreshTimer;
    MinimapHoverFade m_hoverFade;
};

} // namespace glim_text
