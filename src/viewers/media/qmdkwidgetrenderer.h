#pragma once
// The video surface: an OpenGL widget into whose framebuffer the kit draws each frame when the widget repaints. It
// makes sure the kit lets go of everything it made in the widget's context before that context disappears.

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPointer>

class QMDKPlayer;

class QMDKWidgetRenderer : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit QMDKWidgetRenderer(QWidget* parent = nullptr);
    ~QMDKWidgetRenderer() override;

    void setPlayer(QMDKPlayer* player);
    QMDKPlayer* player() const { return m_player.data(); }

    // Whether this surface can work here: an OpenGL context can be made and made current. Where it cannot (the
    // offscreen platform, a display without OpenGL), an OpenGL widget in a window brings the window down on its first
    // paint, so the viewer takes the software surface instead. Probed once per process.
    static bool isOpenGLUsable();
    // Whether the viewer takes this surface: OpenGL usable and drawn by a graphics processor. Software OpenGL (Mesa's
    // llvmpipe: Xvfb, no driver) would draw every frame on the processor a second time, through the kit's frame
    // buffers and the window's composition textures, held in the driver's memory (about 120 MiB more for 1080p video
    // than the software surface, which the kit draws into directly).
    static bool isPreferred();

signals:
    void sigDoubleClicked();
    void sigWheelScrolled(int delta);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    // Hooks for drawing under or over the video.
    virtual void beforeRender() {}
    virtual void afterRender() {}

private:
    void onContextAboutToBeDestroyed();

    QPointer<QMDKPlayer> m_player;
    QMetaObject::Connection m_contextConnection;
};
