#include "settingsdialog/keys/keycapdisplay.h"
#include "settingsdialog/keys/keycapanimeffect.h"
#include "settingsdialog/keys/keycaplayout.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>

#include <cmath>

namespace {

struct CapColors {
    QColor legend, separator, border, face, bottom;
};

CapColors colorsFor(bool dark)
{
    CapColors c;
    c.legend = app_theme::getColor(3);
    c.separator = app_theme::getColor(4);
    c.separator.setAlphaF(c.separator.alphaF() * (dark ? 0.94 : 0.82));
    if (dark) {
        c.border = QColor(80, 80, 80, 220);
        c.face = app_theme::getColor(24).lighter(145);
        c.bottom = QColor(0, 0, 0);
    } else {
        c.border = app_theme::getColor(65);
        c.border.setAlpha(130);
        c.face = app_theme::getColor(24).darker(101);
        c.bottom = c.face.darker(120);
    }
    return c;
}

int storedInt(const QLabel* label, const char* name)
{
    bool ok = false;
    const int v = label->property(name).toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QString KeyCapDisplay::normalizeText(const QString& text)
{
    static const QRegularExpression plus(QStringLiteral("\\s*\\+\\s*"));
    static const QRegularExpression slash(QStringLiteral("\\s*/\\s*"));
    QString t = text.trimmed();
    t.replace(plus, QStringLiteral("+"));
    t.replace(slash, QStringLiteral(" / "));
    return t;
}

QPixmap KeyCapDisplay::render(const KeyCapLayout& layout, double dpr, bool dark)
{
    const CapColors colors = colorsFor(dark);
    QPixmap pixmap(qRound(layout.size.width() * dpr), qRound(layout.size.height() * dpr));
    if (pixmap.isNull())
        return pixmap;
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double width = layout.size.width();
    const double height = layout.size.height();

    if (layout.invalid) {
        QFont italic = layout.textFont;
        italic.setItalic(true);
        p.setFont(italic);
        p.setPen(colors.separator);
        p.drawText(QRectF(0, 0, width, height), Qt::AlignLeft | Qt::AlignVCenter, trSettings("Invalid"));
        return pixmap;
    }

    double x = 0;
    for (qsizetype i = 0; i < layout.tokens.size(); ++i) {
        const KeyCapToken& tok = layout.tokens.at(i);
        if (i > 0)
            x += layout.tokenGap;
        if (!tok.isKey) {
            const double w = layout.textMetrics.horizontalAdvance(tok.text);
            p.setFont(layout.textFont);
            p.setPen(colors.separator);
            p.drawText(QRectF(x, 0, w, height), Qt::AlignCenter, tok.text);
            x += w;
            continue;
        }
        const double w = layout.keyWidth(tok.text);
        const double h = layout.keyHeight();
        const double y0 = (height - h) / 2;
        const QRectF face(x, y0, w, h - layout.depth);
        const QRectF bottom = face.translated(0, layout.depth);
        const double r = layout.cornerRadius;
        p.setPen(QPen(colors.bottom, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(colors.bottom);
        p.drawRoundedRect(bottom.adjusted(0.5, 0.5, -0.5, -0.5), r, r, Qt::AbsoluteSize);
        p.setPen(QPen(colors.border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(colors.face);
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), r, r, Qt::AbsoluteSize);
        p.setFont(layout.keyFont);
        p.setPen(colors.legend);
        p.drawText(face.adjusted(0, -layout.borderWidth, 0, 0), Qt::AlignCenter, tok.text);
        x += w;
    }
    return pixmap;
}

void KeyCapDisplay::apply(QLabel* label, const QString& text, bool dark, bool animate, bool keepStoredSize)
{
    if (!label)
        return;
    const QString t = normalizeText(text);
    label->setProperty(kTextProperty, t);
    label->setText(QString());
    label->setToolTip(t);
    const QPixmap pixmap = render(KeyCapLayout(t, label->font()), label->devicePixelRatioF(), dark);
    label->setPixmap(pixmap);
    const QSizeF natural = pixmap.deviceIndependentSize();
    const int storedW = storedInt(label, kWidthProperty);
    const int storedH = storedInt(label, kHeightProperty);
    label->setFixedWidth(keepStoredSize && storedW > 0 ? storedW : int(std::ceil(natural.width())));
    label->setFixedHeight(keepStoredSize && storedH > 0 ? storedH : int(std::ceil(natural.height())));
    if (animate && label->isVisible())
        KeyCapDisplay::animate(label);
}

void KeyCapDisplay::refresh(QLabel* label, bool dark)
{
    if (!label)
        return;
    const QString t = label->property(kTextProperty).toString();
    if (t.isEmpty())
        return;
    apply(label, t, dark, false, storedInt(label, kWidthProperty) > 0);
}

QList<QLabel*> KeyCapDisplay::findFixedLabels(QObject* root)
{
    QList<QLabel*> found;
    if (!root)
        return found;
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        QWidget* contents = area->widget();
        if (!contents)
            continue;
        for (QLabel* label : contents->findChildren<QLabel*>())
            if (label->objectName().startsWith(QLatin1String("label_right"), Qt::CaseInsensitive))
                found.append(label);
    }
    return found;
}

void KeyCapDisplay::animate(QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return;
    if (auto* old = qobject_cast<KeyCapAnimEffect*>(widget->graphicsEffect())) {
        for (QPropertyAnimation* a : old->findChildren<QPropertyAnimation*>()) {
            a->stop();
            delete a;
        }
        widget->setGraphicsEffect(nullptr);
    }
    auto* effect = new KeyCapAnimEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    auto* drop = new QPropertyAnimation(effect, "yOffset", group);
    drop->setDuration(180);
    drop->setStartValue(4.0);
    drop->setEndValue(0.0);
    drop->setEasingCurve(QEasingCurve::OutBack);
    group->addAnimation(fade);
    group->addAnimation(drop);
    QPointer<QWidget> weakWidget(widget);
    QPointer<KeyCapAnimEffect> weakEffect(effect);
    QObject::connect(group, &QAbstractAnimation::finished, effect, [weakWidget, weakEffect] {
        if (!weakWidget)
            return;
        // Removing the effect inside the group's own finished signal would delete the sender; a later pass does it.
        QMetaObject::invokeMethod(
            weakWidget.data(),
            [weakWidget, weakEffect] {
                if (!weakWidget || !weakEffect)
                    return;
                if (weakWidget->graphicsEffect() == weakEffect.data())
                    weakWidget->setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
