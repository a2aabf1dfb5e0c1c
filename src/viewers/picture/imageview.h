#pragma once
// The graphics view every picture view derives from: scene, zoom modes and ratio, rotation and flips with a short
// animation, wheel, keys, mouse, context menu and the minimap. Subclasses show the picture at the ratio.

#include "viewers/picture/imgvar.h"
#include "viewers/picture/minimap4img.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>
#include <QTimer>
#include <QTransform>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QVariantAnimation;

class ImageView : public QGraphicsView {
    Q_OBJECT
public:
    struct ContextData {
        bool isMainWnd = true;
        bool accelerate = true;
        bool showMinimap = true;
        double minimapScale = 1.0;
        double zoomStep = 1.25;
        std::function<bool()> wheelZoomCheck;
        int viewStyle = 0; // 0 "Auto Fit", 1 "Fit Short Side", 2 "Prefer Full Size"
    };
    using ActionProvider = std::function<QAction*(glim_image::Action)>;

    ImageView(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView() override;

    virtual void updateTheme(int theme);
    virtual void updateDPR(double dpr);
    virtual glim_image::ViewType viewType() const = 0;
    virtual void loadSource(const QVariant& source) = 0;
    virtual void copy2Clipboard() = 0;
    virtual void updateActionState() {}
    virtual QPixmap getImg4Minimap() const = 0;
    // The minimap's picture is on its way from another thread; updateMinimap runs again when it is there.
    virtual bool isMinimapPicturePending() const { return false; }
    virtual bool hasAlphaChannel() const { return false; }
    virtual QSize getShowingSize() const { return QSize(); }
    virtual QSize pictureSize() const { return QSize(); }
    virtual bool canWheelZoom() const { return false; }
    virtual void fillContextMenu(QMenu* menu);
    virtual void applyZoomState(bool centerOnItem, const QPointF& anchor);
    virtual QSize imageSize() const { return pictureSize(); }
    virtual double maxZoomRatio() const { return 1.0; }
    virtual bool isFitMode() const { return m_zoomMode <= 2; }

    void setActionProvider(ActionProvider provider) { m_actionProvider = std::move(provider); }
    QAction* actionFor(glim_image::Action id) const { return m_actionProvider ? m_actionProvider(id) : nullptr; }
    void setViewerSize(const QSize& size) { m_viewerSize = size; }
    void applyMinimapSetting() { updateMinimapState(m_data.showMinimap); }
    double zoomRatio() const { return m_zoomRatio; }
    quint8 zoomMode() const { return m_zoomMode; }
    const ContextData& contextData() const { return m_data; }
    int rotation() const { return m_rotation; }
    bool isRotated90() const { return m_rotation == 90 || m_rotation == 270; }
    bool isMinimapShown() const { return m_minimapShown; }
    Minimap4Img* minimap() const { return m_minimap; }
    QTransform currentTransform() const;
    int theme() const { return m_theme; }
    double dpr() const { return m_dpr; }

    void initZoomByViewStyle();
    void setFitMode(int mode);
    void setCustomZoom(double ratio);
    void reapplyZoom(bool centerOnItem);
    double computeFitZoom(int mode) const;
    void setRotation(int degrees);
    void applyTransform();
    void updateMinimap();

    // Zoom step from the stored setting: 1 or less means the default, then bounded to [1.01, 4].
    static double normalizedZoomStep(double stored);

    // Whether an OpenGL context can be made current on an offscreen surface. Probed once per process, on first use
    // (from any thread), then answered from the cache.
    static bool isOpenGLUsable();
    // Test hooks: how often the probe ran, and an answer that stands in for the probe's (nullopt: the probe's).
    static int openGLProbeCount();
    static void setOpenGLUsableOverride(std::optional<bool> answer);
    // The viewport is an OpenGL widget.
    bool isAccelerated() const;

public slots:
    void updateMinimapState(bool show);
    void onFlipH();
    void onFlipV();
    void onRotateRight();
    void onRotateLeft();
    void onChangeView();
    void onActualSize();
    void onFitWindow();
    void onZoomIn();
    void onZoomOut();
    virtual void onFitWidth();
    virtual void onFitHeight();

signals:
    void sigRotated();
    void sigFlipped();
    void sigZoomRatioChanged(double ratio);
    void sigUpdateDefaultViewMode(int v);
    void sigMinimapStateChanged(bool shown);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void setScrollPolicies(int mode);
    void applyItemTransform();
    void onResizeSettled();
    QGraphicsItem* topItem() const;

    ContextData m_data;
    QPointer<Minimap4Img> m_minimap;
    bool m_minimapShown = false;
    int m_theme = 0;
    double m_dpr = 1.0;
    quint8 m_zoomMode = 0;
    double m_zoomRatio = 1.0;
    QGraphicsScene m_scene;
    QSize m_viewerSize;
    bool m_flipH = false;
    bool m_flipV = false;
    int m_rotation = 0;
    QVariantAnimation* m_transformAnimation = nullptr;
    double m_currentAngle = 0;
    double m_currentScaleX = 1;
    double m_currentScaleY = 1;
    double m_startAngle = 0, m_endAngle = 0, m_startScaleX = 1, m_endScaleX = 1, m_startScaleY = 1, m_endScaleY = 1;
    QTimer m_resizeTimer;
    ActionProvider m_actionProvider;
    quint64 m_lastHighResWheelTick = 0;
};
