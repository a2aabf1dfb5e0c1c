/*
 * Draws an icon-font glyph button in one of two ways. Without a remark mark, painting is left
 * wholly to QPushButton; with one, the style draws the button without text and renderGlyphImage()
 * supplies glyph and mark as a separate picture on top. Changing the mark or theme only requests a
 * repaint, because colours and hover progress are read at paint time.
 */
#include "windows/inspectorbutton.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/blendcolor.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// Lies in Unicode's private use area, so it shows as an icon only in a font that defines it. It is
// also the fallback when the button's text is empty.
constexpr char16_t kInfoGlyph = 0xE915;
}

InspectorButton::InspectorButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setText(QString(QChar(kInfoGlyph)));
    updateToolTip();
}

InspectorButton::~InspectorButton() = default;

void InspectorButton::setRemarkMark(bool on)
{
    if (m_remark_mark == on)
        return;
    m_remark_mark = on;
    update();
}

void InspectorButton::updateTheme(int)
{
    // Colours are looked up while painting.
    update();
}

void InspectorButton::updateToolTip()
{
    setToolTip(QCoreApplication::translate("InspectorButton", "Properties"));
}

QImage InspectorButton::renderGlyphImage() const
{
    const double dpr = devicePixelRatioF();
    const int pixelSize = QFontInfo(font()).pixelSize();
    if (pixelSize < 1 || width() < 1 || height() < 1)
        return {};
    // Sized in device pixels: a 40 by 30 button at ratio 1.5 gets a 60 by 45 image. Setting the
    // ratio on the image lets the drawing below keep logical coordinates.
    QImage img(qRound(width() * dpr), qRound(height() * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);

    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QVariant progressValue = property("_btn_hover_progress");
    const double progress = progressValue.isValid() ? progressValue.toDouble() : 0.0;
    QColor glyphColor;
    QColor markColor;
    if (isEnabled()) {
        glyphColor =
            isDown() ? app_theme::getColor(31) : blendColor(app_theme::getColor(30), app_theme::getColor(31), progress);
        markColor = app_theme::getColor(1);
    } else {
        glyphColor = app_theme::getColor(33);
        markColor = app_theme::getColor(33);
    }
    const QString glyph = text().isEmpty() ? QString(QChar(kInfoGlyph)) : text();
    p.setFont(font());
    p.setPen(glyphColor);
    p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter | Qt::TextSingleLine, glyph);

    const QFontMetricsF fm(font());
    const QRectF tight = fm.tightBoundingRect(glyph);
    // The tight rectangle is relative to the baseline, so its centre is added to the baseline of
    // the centred line to find the middle of the ink.
    const QPointF glyphCenter(width() / 2.0, (height() - fm.height()) / 2.0 + fm.ascent() + tight.center().y());
    const double s = pixelSize;
    const double r = 0.16 * s;
    const double ring = r + 0.06 * s;
    const QPointF markCenter = glyphCenter + QPointF(0.36 * s, -0.35 * s);

    // Erases a ring slightly wider than the mark, leaving a clear gap to the glyph: at 20 pixels
    // the radii are 4.4 and 3.2. This needs the separate image, since on the widget it would erase
    // the button's background too.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(Qt::black));
    p.drawEllipse(markCenter, ring, ring);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(QBrush(markColor));
    p.drawEllipse(markCenter, r, r);
    p.end();
    return img;
}

void InspectorButton::paintEvent(QPaintEvent* event)
{
    if (!m_remark_mark) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    const QImage glyph = renderGlyphImage();
    if (!glyph.isNull())
        p.drawImage(option.rect.topLeft(), glyph);
}
