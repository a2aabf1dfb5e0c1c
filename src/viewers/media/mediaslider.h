#pragma once
// The seek slider of the media control bar: chapter marks on the groove, press/drag/release as its own signals with
// the value under the pointer, hover reports with the chapter under the pointer, and an animated handle dot.

#include <QColor>
#include <QMap>
#include <QSlider>
#include <QTimer>

class QVariantAnimation;

class MediaSlider : public QSlider {
    Q_OBJECT
public:
    explicit MediaSlider(QWidget* parent = nullptr);
    ~MediaSlider() override;

    void setChapters(const QMap<double, QString>& marks);
    QMap<double, QString> chapters() const { return m_marks; }
    void setChapterColor(const QColor& colour);
    int valueAtX(int x) const;
    double handleRatio() const { return m_handleRatio; }
    QRect grooveRect() const;

signals:
    void sigChapterHovered(QString title);
    void sigMousePressed(int pos);
    void sigMouseDragging(int pos);
    void sigMouseReleased();
    void sigHoveredPosition(int val, QString chapterTitle);
    void sigHoveredLeave();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private slots:
    void onHoverTimeout();
    void onDragTick();
    void onHandleRatioChanged(const QVariant& value);

private:
    void animateHandle(double target);

    QMap<double, QString> m_marks;
    QString m_hoveredChapter;
    QTimer m_hoverTimer;
    QColor m_markColor = Qt::black;
    QTimer m_dragTimer;
    double m_handleRatio = 0.27;
    QVariantAnimation* m_handleAnimation;
};
