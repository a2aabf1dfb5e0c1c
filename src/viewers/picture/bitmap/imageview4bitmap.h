#pragma once
// Base of the views that show a raster bitmap: the source stays at full resolution and the item shows a copy scaled
// to the zoom ratio in Qt's thread pool. Generation numbers drop results a newer request has overtaken; in serial
// mode one task runs at a time and requests made meanwhile collapse into the newest.

#include "viewers/picture/imageview.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QMetaType>
#include <QMutex>
#include <QRunnable>

#include <atomic>
#include <memory>

class GraphicsPixItemWithBg : public QGraphicsPixmapItem {
public:
    explicit GraphicsPixItemWithBg(const QPixmap& pixmap, QGraphicsItem* parent = nullptr);
    ~GraphicsPixItemWithBg() override = default;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

class ImageView4Bitmap;

struct BitmapScaleState {
    QMutex mutex;
    ImageView4Bitmap* owner = nullptr;
};

class ImageView4Bitmap : public ImageView {
    Q_OBJECT
    friend class BitmapScaleTask;

public:
    struct ScaleContext {
        QSize targetSize;
        quint64 generation = 0;
        double anchorX = 0.5;
        double anchorY = 0.5;
        bool centerOnItem = false;
    };

    ImageView4Bitmap(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView4Bitmap() override;

    QSize getShowingSize() const override;
    bool canWheelZoom() const override { return true; }
    virtual void applyScaledPixmap(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY) = 0;

    GraphicsPixItemWithBg* createPixItem(const QPixmap& pixmap, const QSize& sceneSize);
    QSize zoomedImageSize(const QSize& imageSize) const;
    void requestScaledImage(const QImage& image, const QSize& target, bool centerOnItem, const QPointF& anchor);
    // Shows a pixmap already at the zoomed size at once: a request that overtakes every scaling under way.
    void showReadyPixmap(const QPixmap& pixmap, bool centerOnItem, const QPointF& anchor);
    void cancelScaling();
    void setSerialScaling(bool on) { m_serialScaling = on; }
    void setPixmapKeepAnchor(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY, bool force);
    void detachScaleState();
    GraphicsPixItemWithBg* pixItem() const { return m_pixItem; }
    quint64 appliedGeneration() const { return m_appliedGeneration.load(); }
    bool isScaleBusy() const { return m_scaleBusy; }
    bool hasPendingScale() const { return m_hasPending; }
    // The anchor as a fraction of the item, from a viewport point ((-1, -1): the middle of the viewport).
    QPointF relativeAnchor(const QPointF& anchor) const;

protected slots:
    void onScaleFinished(ImageView4Bitmap::ScaleContext ctx, QImage img);

protected:
    void showPixmapNow(const QPixmap& pixmap, bool centerOnItem, const QPointF& anchor);
    void startScaleTask(quint64 generation, const QImage& image, const QSize& target, bool centerOnItem,
                        const QPointF& anchor);
    void startPendingScale();

    GraphicsPixItemWithBg* m_pixItem = nullptr;
    std::atomic<quint64> m_requestCounter{0};
    std::atomic<quint64> m_appliedGeneration{0};
    std::shared_ptr<std::atomic<quint64>> m_latestGeneration = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<BitmapScaleState> m_scaleState = std::make_shared<BitmapScaleState>();
    QImage m_pendingImage;
    QSize m_pendingSize;
    QPointF m_pendingAnchor{-1, -1};
    quint64 m_pendingGeneration = 0;
    bool m_pendingCenter = false;
    bool m_hasPending = false;
    bool m_scaleBusy = false;
    bool m_serialScaling = false;
};

Q_DECLARE_METATYPE(ImageView4Bitmap::ScaleContext)

class BitmapScaleTask : public QRunnable {
public:
    BitmapScaleTask(const ImageView4Bitmap::ScaleContext& context, const QImage& source,
                    std::shared_ptr<std::atomic<quint64>> latestGeneration, std::shared_ptr<BitmapScaleState> state);
    void run() override;

private:
    ImageView4Bitmap::ScaleContext m_context;
    QImage m_source;
    std::shared_ptr<std::atomic<quint64>> m_latestGeneration;
    std::shared_ptr<BitmapScaleState> m_scaleState;
};
