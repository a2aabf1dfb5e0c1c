#pragma once
// Draws its widget at an animatable opacity, shifted down by an animatable offset: the key caps' drop-in.

#include <QGraphicsEffect>

class KeyCapAnimEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(qreal yOffset READ yOffset WRITE setYOffset)
public:
    explicit KeyCapAnimEffect(QObject* parent = nullptr);
    ~KeyCapAnimEffect() override;

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal value);
    qreal yOffset() const { return m_yOffset; }
    void setYOffset(qreal value);

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 0.0;
    qreal m_yOffset = 4.0;
};
