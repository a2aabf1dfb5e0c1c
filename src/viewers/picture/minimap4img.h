#pragma once
// The overview in a picture view's bottom-right corner while the picture overflows the viewport: the whole picture,
// the visible part outlined and the rest shaded. Pressing, dragging or turning the wheel in it scrolls the view.

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

class QScrollBar;

class Minimap4Img : public QWidget {
    Q_OBJECT
public:
    Minimap4Img(double baseScale, QWidget* parent);
    ~Minimap4Img() override;

    void setSource(const QPixmap& pixmap, QScrollBar* hBar, QScrollBar* vBar);
    void updateDPR(double dpr);
    void setImageTransform(const QTransform& transform);
    void updatePosition();
    void setShown(bool show);
    void startShowTimer() { m_showTimer.start(); }

    bool isShownState() const { return m_shown; }
    double cornerRadius() const { return m_cornerRadius; }
    double minViewportSide() const { return m_minViewportSide; }
    const QPixmap& pixmap() const { return m_pixmap; }
    // Where the thumbnail and the outlined viewport are drawn, in widget pixels.
    QRectF thumbnailRect() const;
    QRectF viewportRect() const;
    double outlineWidth() const { return 1.5 * m_dpr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scrollToPoint(const QPointF& p);
    void onShowCheck();

    double m_baseScale;
    double m_dpr = 1.0;
    double m_minViewportSide = 4;
    double m_cornerRadius = 0;
    bool m_dragging = false;
    bool m_shown = false;
    QPointer<QScrollBar> m_hBar;
    QPointer<QScrollBar> m_vBar;
    QTimer m_showTimer;
    QPixmap m_pixmap;
    QPixmap m_sourcePixmap;
};
