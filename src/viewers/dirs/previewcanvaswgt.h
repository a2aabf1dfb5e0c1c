#pragma once
// The picture page of the preview pane. Fit mode draws pictures that already arrive at the pane's pixel size; icon
// mode draws an icon at a bounded size in the middle with an optional caption below (the folder summary). Every
// resize is reported, which drives the pane's growth reload.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class PreviewCanvasWgt : public QWidget {
    Q_OBJECT
public:
    enum Mode { Fit = 0, Icon = 1 };

    explicit PreviewCanvasWgt(QWidget* parent = nullptr);

    // Clears the caption: callers set it after the image.
    void setImage(const QImage& image, int mode);
    void setCaption(const QString& caption);

    const QImage& image() const { return m_image; }
    QString caption() const { return m_caption; }
    int mode() const { return m_mode; }
    // Device-pixel size the cached icon was scaled to; invalid when nothing is cached.
    QSize cachedSize() const { return m_cachedSize; }

signals:
    void sigResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFit(QPainter& painter);
    void paintIcon(QPainter& painter);

    QImage m_image;
    QString m_caption;
    int m_mode = Fit;
    QPixmap m_cached;
    QSize m_cachedSize;
};
