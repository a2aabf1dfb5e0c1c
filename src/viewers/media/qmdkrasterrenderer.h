#pragma once
// The video surface where OpenGL cannot be used (no OpenGL on the platform or no context to be had): a plain widget
// that asks the kit for each frame in software, into an image of the widget's size in device pixels, and draws it.
// It offers the same signals as the OpenGL surface.

#include <QImage>
#include <QPointer>
#include <QWidget>

class QMDKPlayer;

class QMDKRasterRenderer : public QWidget {
    Q_OBJECT
public:
    explicit QMDKRasterRenderer(QWidget* parent = nullptr);
    ~QMDKRasterRenderer() override;

    void setPlayer(QMDKPlayer* player);
    QMDKPlayer* player() const { return m_player.data(); }
    // The last frame the kit drew (null before the first paint).
    const QImage& frame() const { return m_frame; }

signals:
    void sigDoubleClicked();
    void sigWheelScrolled(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize pixelSize() const;
    void bindFrame();

    QPointer<QMDKPlayer> m_player;
    QImage m_frame;
};
