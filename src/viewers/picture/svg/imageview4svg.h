#pragma once
// SVG drawings: the item keeps the drawing's file and has the render helper render it anew at the scale it is
// painted at, up to 8192 pixels on the longer side. Only the part on screen (with a margin) is rendered, from the
// thread pool, one rendering at a time per item: a zoom step never waits for the renderer and never draws more than
// about a viewport of pixels; meanwhile the last rendering is drawn stretched. The minimap's picture and the
// clipboard's copy are rendered that way too: the user-interface thread never renders, nor waits for a rendering.

#include "viewers/picture/imageview.h"
#include "viewers/picture/svg/svgrenderwire.h"

#include <QGraphicsItem>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>

// What an item and its render tasks share; the tasks outlive neither the drawing nor a gone item's notice.
struct SvgRenderShared {
    SvgFile file;          // the drawing's file, which the render helper reads for each rendering
    QString resourcesDir;  // where its relative references resolve; empty for none
    QSizeF size;           // as the renderer reported it
    std::atomic_bool cancel{false}; // set when the item goes: its helpers are killed
    QMutex ownerMutex;        // held only to read or clear `owner`, never during a rendering
    QObject* owner = nullptr; // the item's notifier, cleared when the item goes
};

class GraphicsSvgItemWithBg : public QGraphicsItem {
public:
    explicit GraphicsSvgItemWithBg(QGraphicsItem* parent = nullptr);
    ~GraphicsSvgItemWithBg() override;

    // Takes a drawing the worker parsed and rendered: its file (references resolve beside it), its size and the
    // whole drawing rendered small, shown until the item's own rendering arrives.
    bool setDrawing(const SvgFile& file, const QSizeF& size, const QImage& first);
    bool isValid() const;
    QSize size() const;
    QSizeF sizeF() const;
    QRect rect() const;
    QRectF rectF() const;
    // Renders the whole drawing at `size` in the thread pool, then turned by `transform`; `done` gets the picture on
    // the item's thread, unless the item is gone by then (null when it could not be rendered).
    void renderInPool(const QSize& size, const QTransform& transform, std::function<void(const QImage&)> done);
    void clearCache();
    // Why the last rendering failed; after a failure the item shows what it has and renders no more.
    const QString& renderError() const { return m_renderError; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The pixel size rendered for a painter scale: the drawing's size times the scale, the longer side at most 8192.
    static QSize renderSizeFor(const QSizeF& drawing, double scale);
    double renderedScale() const { return m_renderedScale; }
    bool isRenderBusy() const { return m_busy; }
    const QImage& cachedImage() const { return m_image; }
    // The part of the drawing, in item units, that the cached rendering covers.
    QRectF cachedRect() const { return m_cacheRect; }

private:
    void requestRender(double scale, const QRectF& region);
    void startRender(double scale, const QRectF& region);
    void onRendered(double scale, const QRectF& rect, const QImage& image, const QString& error);

    std::shared_ptr<SvgRenderShared> m_shared;
    bool m_valid = false;
    QString m_renderError;
    std::unique_ptr<QObject> m_notifier;
    QImage m_image;
    QRectF m_cacheRect;
    double m_renderedScale = 0;
    double m_pendingScale = 0;
    QRectF m_pendingRegion;
    bool m_hasPending = false;
    bool m_busy = false;
};

class ImageView4SVG : public ImageView {
    Q_OBJECT
public:
    ImageView4SVG(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView4SVG() override;

    glim_image::ViewType viewType() const override { return glim_image::VT_Svg; }
    void loadSource(const QVariant& source) override;
    void copy2Clipboard() override;
    void updateActionState() override;
    QPixmap getImg4Minimap() const override;
    bool hasAlphaChannel() const override { return true; }
    bool isMinimapPicturePending() const override { return m_minimapPending; }
    QSize getShowingSize() const override;
    QSize pictureSize() const override { return svgSize(); }
    bool canWheelZoom() const override { return true; }
    void fillContextMenu(QMenu* menu) override;
    void applyZoomState(bool centerOnItem, const QPointF& anchor) override;
    QSize imageSize() const override { return svgSize(); }
    double maxZoomRatio() const override { return 20.0; }

    // The drawing's size: the rounded size, else the truncated rectangle, else 512 x 512.
    QSize svgSize() const;
    static QSize svgSizeFallback(const QSize& rounded, const QRect& rect);
    GraphicsSvgItemWithBg* svgItem() const { return m_svgItem; }
    // The size the clipboard's copy is rendered at: the shown size, within 8192 pixels a side; invalid without one.
    QSize clipboardSize() const;
    bool isCopyPending() const { return m_copyPending; }
    // The minimap's picture: the drawing fitted to 400 x 400.
    static QSize minimapSizeFor(const QSize& drawing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void onMinimapPicture(const QImage& image);

    GraphicsSvgItemWithBg* m_svgItem = nullptr;
    QImage m_minimapImage;
    mutable bool m_minimapRequested = false;
    mutable bool m_minimapPending = false;
    bool m_copyPending = false;
};
