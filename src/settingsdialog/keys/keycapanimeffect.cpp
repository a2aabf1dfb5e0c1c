#include "settingsdialog/keys/keycapanimeffect.h"

#include <QPainter>

KeyCapAnimEffect::KeyCapAnimEffect(QObject* parent) : QGraphicsEffect(parent) {}

KeyCapAnimEffect::~KeyCapAnimEffect() = default;

void KeyCapAnimEffect::setOpacity(qreal value)
{
    if (qFuzzyCompare(m_opacity, value))
        return;
    m_opacity = value;
    update();
}

void KeyCapAnimEffect::setYOffset(qreal value)
{
    if (qFuzzyCompare(m_yOffset, value))
        return;
    m_yOffset = value;
    update();
}

void KeyCapAnimEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(m_opacity);
    painter->translate(0, m_yOffset);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
