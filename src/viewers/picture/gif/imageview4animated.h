#pragma once
// Animated GIF, APNG and WebP: a player of the decoding layer supplies the frames, the bitmap base shows each one at
// the zoom ratio with serial scaling (the newest frame wins).

#include "viewers/picture/bitmap/imageview4bitmap.h"
#include "viewers/picture/gif/animatedframesource.h"

#include <QPointer>

class ImageView4Animated : public ImageView4Bitmap {
    Q_OBJECT
public:
    ImageView4Animated(const ContextData& data, QWidget* parent = nullptr);
    ~ImageView4Animated() override;

    glim_image::ViewType viewType() const override { return glim_image::VT_Animated; }
    void loadSource(const QVariant& source) override;
    void copy2Clipboard() override;
    void updateActionState() override;
    QPixmap getImg4Minimap() const override;
    bool hasAlphaChannel() const override;
    QSize pictureSize() const override { return m_frameSize; }
    QSize imageSize() const override { return m_frameSize; }
    void fillContextMenu(QMenu* menu) override;
    void applyZoomState(bool centerOnItem, const QPointF& anchor) override;
    double maxZoomRatio() const override;
    void applyScaledPixmap(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY) override;

    // The largest ratio that keeps a zoomed frame within 2^26 pixels, between 1 and 20.
    static double zoomBoundFor(const QSize& frame);
    // Tallest picture handed to the minimap, which shows it 400 pixels high.
    static constexpr int kMinimapSourceHeight = 800;

    bool isPlaying() const;
    void togglePlay();
    void stepForward();
    void stepBackward();
    int frameCount() const;
    int loopCount() const;
    bool isMultiFrame() const;
    AnimatedFrameSource* player() const { return m_player; }
    const QImage& currentFrame() const { return m_currentFrame; }

signals:
    void sigStateChanged(bool playing);
    void sigCurFrameIndex(int index, int count);
    // The first frame is shown (the picture item exists).
    void sigFirstFrame();
    // The player could not load the picture; the view stays empty.
    void sigLoadFailed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void onFrameChanged(QImage frame);
    void onStateChanged(bool playing);
    void onLoadFailed();

private:
    void showFirstFrame();

    QPointer<AnimatedFrameSource> m_player;
    QImage m_currentFrame;
    QSize m_frameSize;
    QString m_path;
};
