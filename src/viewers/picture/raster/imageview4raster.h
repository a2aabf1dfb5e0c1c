#pragma once
// Still raster pictures: the preview of the first pass at once, the full image of the second pass as the source of
// every later rendering; pinch zoom and "Expand".

#include "viewers/picture/bitmap/imageview4bitmap.h"

class ImageView4Raster : public ImageView4Bitmap {
    Q_OBJECT
public:
    ImageView4Raster(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView4Raster() override;

    glim_image::ViewType viewType() const override { return glim_image::VT_Raster; }
    void loadSource(const QVariant& source) override;
    void copy2Clipboard() override;
    void updateActionState() override;
    QPixmap getImg4Minimap() const override;
    bool hasAlphaChannel() const override;
    QSize pictureSize() const override;
    QSize imageSize() const override;
    void fillContextMenu(QMenu* menu) override;
    void applyZoomState(bool centerOnItem, const QPointF& anchor) override;
    void applyScaledPixmap(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY) override;

    void setFullImage(const QImage& full);
    bool isFullLoaded() const { return m_fullState != 0; }
    const QImage& fullImage() const { return m_fullImage; }
    void fitSide(bool byWidth);
    // The window size "Expand" asks for: the shorter side near its natural size within the available area.
    static QSize expandSize(const QSize& image, const QSize& avail, int vBarWidth, int hBarHeight, bool* byWidth);

public slots:
    void onFitWidth() override;
    void onFitHeight() override;
    void onExpand();

signals:
    void sigDoubleClicked();
    void sigRequestResizeWnd(QSize sz);
    void sigIsWndMaximized(bool& ret);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_previewImage;
    QPixmap m_previewPixmap;
    QImage m_fullImage;
    quint8 m_fullState = 0;
};
