#pragma once
// SVG drawings: the item keeps the parsed drawing and renders it anew at the scale it is painted at, up to 8192
// pixels on the longer side. Only the part on screen (with a margin) is rendered, in the thread pool, one rendering
// at a time per item: a zoom step never waits for the renderer and never draws more than about a viewport of pixels;
// meanwhile the last rendering is drawn stretched. The minimap's picture and the clipboard's copy are rendered in the
// pool too: the user-interface thread never renders, nor waits for a rendering.

#include "viewers/picture/imageview.h"
#include "viewers/picture/svg/svgdocument.h"

#include <QGraphicsItem>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QTransform>

#include <functional>
#include <memory>

// What an item and its render tasks share; the tasks outlive neither the document nor a gone item's notice.
struct SvgRenderShared {
    QMutex mutex; // one renderer call at a time on the document, taken by the render tasks only
    SvgDocument document;
    QMutex ownerMutex;        // held only to read or clear `owner`, never during a rendering
    QObject* owner = nullptr; // the item's notifier, cleared when the item goes
};

class GraphicsSvgItemWithBg : public QGraphicsItem {
public:
    explicit GraphicsSvgItemWithBg(QGraphicsItem* parent = nullptr);
    GraphicsSvgItemWithBg(const QString& path, QGraphicsItem* parent = nullptr);
    ~GraphicsSvgItemWithBg() override;

    bool loadData(const QByteArray& data, const QString& path);
    // Takes a drawing parsed elsewhere (left empty); `path` sets the folder references resolve against.
    bool adoptDocument(SvgDocument* parsed, const QString& path);
    bool loadFile(const QString& path);
    bool isValid() const;
    QSize size() const;
    QSizeF sizeF() const;
    QRect rect() const;
    QRectF rectF() const;
    // Renders on the calling thread, waiting for a rendering in progress: never on the user-interface thread.
    QImage renderImage(const QSize& size) const;
    // Renders the whole drawing at `size` in the thread pool, then turned by `transform`; `done` gets the picture on
    // the item's thread, unless the item is gone by then.
    void renderInPool(const QSize& size, const QTransform& transform, std::function<void(const QImage&)> done);
    void clearCache();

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
    void onRendered(double scale, const QRectF& rect, const QImage& image);

    SvgOptionsPtr m_options;
    std::shared_ptr<SvgRenderShared> m_shared;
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
