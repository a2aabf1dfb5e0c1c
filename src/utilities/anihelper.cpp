#include "utilities/anihelper.h"

#include "utilities/utilitieslog.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimeLine>
#include <QWidget>

namespace {

QGraphicsOpacityEffect* opacityEffect(QWidget* w)
{
    return qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
}

QPropertyAnimation* fadeAnimation(QObject* effect)
{
    return effect ? effect->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void repaintWithViewport(QWidget* w)
{
    w->update();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        if (area->viewport())
            area->viewport()->update();
}

} // namespace

// ---- ShakeEffect -------------------------------------------------------------------------------------------------

ShakeEffect::ShakeEffect(QObject* parent) : QGraphicsEffect(parent) {}

ShakeEffect::~ShakeEffect() = default;

void ShakeEffect::setXOffset(int offset)
{
    if (offset == m_xOffset)
        return;
    m_xOffset = offset;
    update();
}

void ShakeEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    painter->save();
    painter->translate(m_xOffset, 0);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

// ---- Fades -------------------------------------------------------------------------------------------------------

namespace Ani {

void FadeIn(QWidget* widget, int ms)
{
    if (!widget || ms == 0) {
        GLIM_ERROR(lcUtilities) << widget << ms;
        return;
    }
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    if (effect) {
        QPropertyAnimation* running = fadeAnimation(effect);
        if (!running || running->state() != QAbstractAnimation::Running) {
            widget->setGraphicsEffect(nullptr);
            effect = nullptr;
        }
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0);
        widget->setGraphicsEffect(effect);
    }
    const double from = effect->opacity();
    if (qFuzzyCompare(from, 1.0)) {
        GLIM_ERROR(lcUtilities) << widget << ms;
        return;
    }
    QPropertyAnimation* anim = fadeAnimation(effect);
    if (anim) {
        anim->stop();
        QObject::disconnect(anim, &QAbstractAnimation::finished, nullptr, nullptr);
    } else {
        anim = new QPropertyAnimation(effect, "opacity", effect);
    }
    QPointer<QWidget> w(widget);
    QPointer<QGraphicsOpacityEffect> e(effect);
    QObject::connect(anim, &QAbstractAnimation::finished, effect, [w, e] {
        if (!w) {
            GLIM_ERROR(lcUtilities);
            return;
        }
        QMetaObject::invokeMethod(
            w,
            [w, e] {
                if (!w || !e || w->graphicsEffect() != e)
                    return;
                w->setGraphicsEffect(nullptr);
                repaintWithViewport(w);
            },
            Qt::QueuedConnection);
    });
    anim->setDuration(ms);
    anim->setStartValue(from);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->start(QAbstractAnimation::KeepWhenStopped);
}

void FadeOut(QWidget* widget, int ms)
{
    if (!widget)
        return;
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(1);
    widget->setVisible(true);
    QPropertyAnimation* anim = fadeAnimation(effect);
    if (anim)
        anim->stop();
    else
        anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutQuad);
    QObject::disconnect(anim, &QAbstractAnimation::finished, nullptr, nullptr);
    QPointer<QWidget> w(widget);
    QPointer<QGraphicsOpacityEffect> e(effect);
    QObject::connect(anim, &QAbstractAnimation::finished, effect, [w, e] {
        if (!w)
            return;
        w->setVisible(false);
        QMetaObject::invokeMethod(
            w,
            [w, e] {
                if (w && e && w->graphicsEffect() == e)
                    w->setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
    });
    anim->start(QAbstractAnimation::KeepWhenStopped);
}

void FadeVisible(QWidget* widget, bool visible, int ms)
{
    if (!visible) {
        FadeOut(widget, ms);
        return;
    }
    if (widget)
        widget->setVisible(true);
    FadeIn(widget, ms);
}

void FadeOutClose(QWidget* widget, int ms, QPropertyAnimation* animation)
{
    if (!widget->isVisible())
        return;
    if (!animation)
        animation = new QPropertyAnimation;
    QObject::connect(animation, SIGNAL(finished()), widget, SLOT(close()));
    animation->setTargetObject(widget);
    animation->setPropertyName("windowOpacity");
    animation->setStartValue(widget->windowOpacity());
    animation->setEndValue(0);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::InCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShowWithOpacity(QWidget* widget, double end, double start, int ms, QPropertyAnimation* animation)
{
    if (widget->isVisible())
        return;
    if (!animation)
        animation = new QPropertyAnimation;
    animation->setTargetObject(widget);
    animation->setPropertyName("windowOpacity");
    animation->setStartValue(start);
    animation->setEndValue(end);
    animation->setDuration(ms);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FadeOutByTimeLine(QWidget* widget, int ms, QTimeLine* timeline)
{
    const bool own = !timeline;
    if (own)
        timeline = new QTimeLine(1000);
    timeline->setDuration(ms);
    timeline->setFrameRange(0, 100);
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1);
    widget->setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> e(effect);
    QPointer<QWidget> w(widget);
    QObject::connect(timeline, &QTimeLine::valueChanged, widget, [e](qreal v) {
        if (e)
            e->setOpacity(1.0 - v);
    });
    QObject::connect(timeline, &QTimeLine::finished, widget, [w, e, timeline, own] {
        if (w) {
            w->hide();
            if (e && w->graphicsEffect() == e)
                w->setGraphicsEffect(nullptr);
        }
        if (own)
            timeline->deleteLater();
    });
    if (own)
        timeline->start();
}

// ---- Shakes ------------------------------------------------------------------------------------------------------

void ShakeWindow(QWidget* widget, int ms)
{
    if (!widget || !widget->isVisible())
        return;
    auto* anim = new QPropertyAnimation(widget, "pos", widget);
    const QPoint p = widget->pos();
    constexpr int a = 25;
    anim->setKeyValueAt(0, p);
    anim->setKeyValueAt(0.166, QPoint(p.x() - a, p.y()));
    anim->setKeyValueAt(0.498, QPoint(p.x() + a, p.y()));
    anim->setKeyValueAt(0.83, QPoint(p.x() - a, p.y()));
    anim->setKeyValueAt(1, p);
    anim->setDuration(ms);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

int shakeAmplitude(int width)
{
    return qMax(8, qMin(20, width / 15));
}

void ShakeByEffect(QWidget* widget, int ms)
{
    if (!widget || !widget->isVisible())
        return;
    auto* effect = qobject_cast<ShakeEffect*>(widget->graphicsEffect());
    if (effect) {
        const auto running = effect->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        for (QPropertyAnimation* a : running) {
            a->stop();
            delete a;
        }
    } else {
        effect = new ShakeEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setXOffset(0);
    auto* anim = new QPropertyAnimation(effect, "xOffset", effect);
    anim->setDuration(ms);
    anim->setStartValue(0);
    anim->setEndValue(0);
    const int a = shakeAmplitude(widget->width());
    anim->setKeyValueAt(0.125, -a);
    anim->setKeyValueAt(0.25, a);
    anim->setKeyValueAt(0.375, -qRound(0.6 * a));
    anim->setKeyValueAt(0.5, qRound(0.6 * a));
    anim->setKeyValueAt(0.625, -qRound(0.3 * a));
    anim->setKeyValueAt(0.75, qRound(0.3 * a));
    anim->setEasingCurve(QEasingCurve::Linear);
    QPointer<QWidget> w(widget);
    QPointer<ShakeEffect> e(effect);
    QObject::connect(anim, &QAbstractAnimation::finished, effect, [w, e] {
        if (!w)
            return;
        QMetaObject::invokeMethod(
            w,
            [w, e] {
                if (!w || !e || w->graphicsEffect() != e)
                    return;
                const auto anims = e->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
                for (QPropertyAnimation* a : anims)
                    if (a->state() == QAbstractAnimation::Running)
                        return;
                w->setGraphicsEffect(nullptr);
                repaintWithViewport(w);
            },
            Qt::QueuedConnection);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace Ani
