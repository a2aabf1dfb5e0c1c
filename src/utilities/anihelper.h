#pragma once
// Window and widget animations: fades through an opacity effect or the window opacity, and two shakes (the window's
// position, or a content offset through ShakeEffect). User-interface thread only.

#include <QGraphicsEffect>

class QPropertyAnimation;
class QTimeLine;
class QWidget;

class ShakeEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(int xOffset READ xOffset WRITE setXOffset)
public:
    explicit ShakeEffect(QObject* parent = nullptr);
    ~ShakeEffect() override;
    int xOffset() const { return m_xOffset; }
    void setXOffset(int offset);

protected:
    void draw(QPainter* painter) override;

private:
    int m_xOffset = 0;
};

namespace Ani {

void FadeIn(QWidget* widget, int ms);
void FadeOut(QWidget* widget, int ms);
// Shows the widget and fades it in, or fades it out and hides it.
void FadeVisible(QWidget* widget, bool visible, int ms);
void FadeOutClose(QWidget* widget, int ms, QPropertyAnimation* animation = nullptr);
void ShowWithOpacity(QWidget* widget, double end, double start, int ms, QPropertyAnimation* animation = nullptr);
void FadeOutByTimeLine(QWidget* widget, int ms, QTimeLine* timeline = nullptr);
void ShakeWindow(QWidget* widget, int ms);
void ShakeByEffect(QWidget* widget, int ms);
// The shake's amplitude for a widget width: width / 15, at least 8 and at most 20 pixels.
int shakeAmplitude(int width);

} // namespace Ani
