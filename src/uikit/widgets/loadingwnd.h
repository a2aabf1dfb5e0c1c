#pragma once
// The animated loading indicator: a row of dots drifting one cell to the right, again and again, like a conveyor.

#include <QColor>
#include <QList>
#include <QSequentialAnimationGroup>
#include <QWidget>

class QPropertyAnimation;
class QParallelAnimationGroup;

// One dot of the indicator; its "color" property is what the fades drive.
class LoadingItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ getColor WRITE setColor)
public:
    explicit LoadingItem(const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QColor getColor() const { return color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color;
};

class LoadingWnd : public QWidget {
    Q_OBJECT
public:
    LoadingWnd(quint8 dotCount, const QColor& dotColor, QWidget* parent = nullptr);

    void start();
    void stop();
    void updateDPR(double ratio);
    void updateTheme();
    QList<QWidget*> widgets() const;

    // Rest position of cell k (k may be one past the last cell).
    QPoint cellPos(int k) const;
    bool isRunning() const { return group.state() == QAbstractAnimation::Running; }
    const QList<LoadingItem*>& dots() const { return dotItems; }
    QWidget* dotContainer() const { return container; }
    const QSequentialAnimationGroup& animationGroup() const { return group; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void layoutItems();
    QParallelAnimationGroup* makeCycle();
    int dotDiameter() const;

    QSequentialAnimationGroup group;
    QList<LoadingItem*> dotItems;
    QList<QPropertyAnimation*> posAnimations;
    double dpr = 1.0;
    QWidget* container = nullptr;
    QColor dotColor;
    QSize baseSize{180, 180};
    quint16 baseDuration = 300;
    quint8 dotCount = 0;
};
