/*
 * Paints the help picture, a mock file manager window with a preview pane above a line about the
 * space key, and saves it as a JPEG. Everything is drawn in image pixels: each length is scaled by
 * the ratio and held above a minimum, and text is measured first so that the whole block can be
 * centred. Painting goes from back to front, so later steps cover earlier ones, and each step sets
 * the pen, brush and font it needs. Colours come from a fixed dark or light palette, except for
 * two that a replaceable source may supply.
 */
#include "utilities/helpimage.h"
#include "utilities/utilitieslog.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace {

// Built on first use, so it can be set from code that runs before this file's own statics would be
// ready. Empty means the application palette is used.
std::function<QColor(int)>& colorSource()
{
    static std::function<QColor(int)> source;
    return source;
}

std::function<bool()>& win10Source()
{
    static std::function<bool()> source;
    return source;
}

// Id 1 is the highlight colour and, without a source, every other id is the window colour. The
// picture uses 1 for selected icons and 2 for the canvas.
QColor themeColor(int id)
{
    if (colorSource())
        return colorSource()(id);
    const QPalette pal = QGuiApplication::palette();
    return id == 1 ? pal.color(QPalette::Highlight) : pal.color(QPalette::Window);
}

// Gives an opaque colour from 0xRRGGBB: 0x1A1D21 is red 26, green 29, blue 33. Colours that need
// an alpha are built with QColor directly.
QColor rgb(quint32 v)
{
    return QColor::fromRgb(QRgb(0xFF000000u | v));
}

// The translucent ones (accent, shadows, frame, toolbar, haze, hills and some key and rule
// colours) depend on what lies beneath them, so their look changes with the drawing order.
struct Colours {
    QColor windowBase, paneBase, sidebar, border, muted, accent, outerShadow, innerShadow, sidebarHeader, previewHeader,
        headerRule, card, frame, toolbar, sky0, sky34, sky1, haze, hills, titleText, hintText, keyFace, keyBorder,
        keyBottom, keyShadow, keyHighlight, keyText, selectedText, iconGlyph;
};

Colours colours(bool dark)
{
    Colours c;
    // The dark value comes first, the light one second.
    auto pick = [dark](QColor d, QColor l) { return dark ? d : l; };
    c.windowBase = pick(rgb(0x1A1D21), rgb(0xF8FAFC));
    c.paneBase = pick(rgb(0x16191D), rgb(0xFFFFFF));
    c.sidebar = pick(rgb(0x21262C), rgb(0xF3F6F9));
    c.border = pick(rgb(0x30363D), rgb(0xD8DDE4));
    c.muted = pick(rgb(0x97A3B1), rgb(0x758190));
    // At alpha 80 of 255 the selected row tints the sidebar by about 31%, and at 48 by about 19%.
    c.accent = pick(QColor(18, 125, 186, 80), QColor(2, 136, 209, 48));
    c.outerShadow = pick(QColor(0, 0, 0, 22), QColor(18, 45, 74, 10));
    c.innerShadow = pick(QColor(0, 0, 0, 34), QColor(18, 45, 74, 14));
    c.sidebarHeader = pick(rgb(0x1B2026), rgb(0xF1F4F8));
    c.previewHeader = pick(rgb(0x1B2026), rgb(0xF7F9FB));
    c.headerRule = pick(QColor(255, 255, 255, 16), QColor(24, 43, 60, 18));
    c.card = pick(rgb(0x0F1419), rgb(0xF5F8FB));
    c.frame = pick(QColor(20, 26, 33, 208), QColor(255, 255, 255, 165));
    c.toolbar = pick(QColor(255, 255, 255, 9), QColor(255, 255, 255, 150));
    c.sky0 = pick(rgb(0xAAB7C4), rgb(0xF0F6FB));
    c.sky34 = pick(rgb(0x6F90AB), rgb(0xBFD8EA));
    c.sky1 = pick(rgb(0x214C6B), rgb(0x4F96C5));
    c.haze = pick(QColor(222, 232, 240, 42), QColor(255, 244, 230, 124));
    c.hills = pick(QColor(22, 67, 100, 210), QColor(60, 126, 177, 176));
    c.titleText = pick(rgb(0xD5DFE9), rgb(0x324253));
    c.hintText = pick(rgb(0x95A3B2), rgb(0x748291));
    c.keyFace = pick(rgb(0x30343A), rgb(0xFCFCFD));
    c.keyBorder = pick(rgb(0x555B64), rgb(0xC1C8D0));
    c.keyBottom = pick(rgb(0x15191E), rgb(0xD1D8E0));
    c.keyShadow = pick(QColor(0, 0, 0, 16), QColor(18, 34, 52, 6));
    c.keyHighlight = pick(QColor(255, 255, 255, 18), QColor(255, 255, 255, 180));
    c.keyText = pick(rgb(0xF5F5F5), rgb(0x2B2B2B));
    c.selectedText = pick(rgb(0xF3F7FB), rgb(0x15314B));
    c.iconGlyph = pick(rgb(0x0F1419), rgb(0xFFFFFF));
    return c;
}

// Square caps lengthen a line by half its width at both ends, which is why lines near an edge are
// pulled in or clipped.
QPen pen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Leaves the painter without a pen and with this brush; an outline drawn next has to set a pen and
// clear the brush. A radius of 0 gives a plain rectangle.
void fillRounded(QPainter& p, const QRectF& r, double radius, const QBrush& brush)
{
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(r, radius, radius);
}

} // namespace

// Replaces both sources together. An empty one restores its default: the palette for colours, and
// "no" for the Windows 10 look.
void setHelpImgThemeSource(std::function<QColor(int)> getColor, std::function<bool()> isWin10)
{
    colorSource() = std::move(getColor);
    win10Source() = std::move(isWin10);
}

// Any theme other than 0 is dark. Returns whether the image was written.
bool generateHelpImg(double ratio, int theme, const QString& path)
{
    const double r = ratio;
    // Scales a by the ratio but never goes below m, which is in final pixels and isn't scaled.
    // s(19, 17) is 19 at ratio 1 and 28.5 at 1.5, but 17 at 0.75, where 14.25 would be too small.
    auto s = [r](double a, double m) { return std::max(a * r, m); };
    const bool dark = theme != 0;
    const Colours c = colours(dark);
    const bool win10 = win10Source() && win10Source()();

    // 1. Canvas.
    const int W = int(std::floor(880 * r + 0.5));
    // Rounds halves up: at ratio 1.25 the canvas is 1100 wide, and 662.5 becomes 663 high.
    const int H = int(std::floor(530 * r + 0.5));
    QImage canvas(W, H, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the drawing below leaves the margins bare, so the
    // whole canvas is filled first.
    canvas.fill(themeColor(2));
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    // 2. Fonts.
    auto font = [&s](double a, double m, int weight) {
        QFont f;
        f.setFamily(QStringLiteral("Segoe UI"));
        f.setItalic(false);
        // The fraction is cut off: 19 at ratio 1.25 is 23.75 and gives 23 pixels. The smallest
        // minimum, 4.2, still gives 4, so the size never reaches 0, which Qt rejects.
        f.setPixelSize(int(s(a, m)));
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const QFont titleFont = font(19, 17, 400), hintFont = font(13, 12, 400), keyFont = font(15, 14, 500),
                labelFont = font(11, 10, 600), badgePFont = font(4.8, 4.4, 700), badgePsFont = font(4.6, 4.2, 700);
    // Measured with the same fonts that draw the text, so the layout still fits when the system
    // substitutes another family.
    const QFontMetricsF titleFm(titleFont), hintFm(hintFont), keyFm(keyFont);

    // 3. Corners.
    const double corner = win10 ? s(3, 2) : s(16, 12);
    // With 0 the panes are square, and the curves in the header path below shrink to plain
    // corners.
    const double paneCorner = win10 ? 0 : s(10, 8);

    // 4. Vertical block.
    const double winW = s(430, 360), winH = s(244, 208), gapA = s(22, 18), gapB = s(10, 8);
    const double titleH = titleFm.height(), hintH = hintFm.height();
    const double blockH = winH + gapA + titleH + gapB + hintH;
    // Centres window and texts as one block. At ratio 1 the left edge is (880 - 430) / 2 = 225;
    // with text heights of 25 and 17 the block is 244 + 22 + 25 + 10 + 17 = 318 high and starts at
    // 106.
    const QRectF win((W - winW) / 2, (H - blockH) / 2, winW, winH);

    // 5. Shadows and body.
    fillRounded(p,
                QRectF(QPointF(win.left() - s(8, 6), win.top() + s(10, 8)),
                       QPointF(win.right() + s(8, 6), win.bottom() + s(14, 10))),
                corner + s(8, 6), c.outerShadow);
    // The second shadow is smaller and stronger and lies on the first. Both are shifted down, so
    // more shows below the window than above it, and each radius grows by the sideways outset to
    // keep the curves parallel.
    fillRounded(p,
                QRectF(QPointF(win.left() - s(3, 2), win.top() + s(6, 5)),
                       QPointF(win.right() + s(3, 2), win.bottom() + s(9, 7))),
                corner + s(3, 2), c.innerShadow);
    QLinearGradient body(win.topLeft(), win.bottomRight());
    // lighter(110) brightens by 10%, and darker(112) divides the brightness by 1.12. The light
    // theme takes weaker steps from its near-white base.
    body.setColorAt(0, c.windowBase.lighter(dark ? 110 : 101));
    body.setColorAt(1, c.windowBase.darker(dark ? 112 : 104));
    fillRounded(p, win, corner, body);
    p.setPen(pen(c.border, s(1.1, 1)));
    // Without this the outline would be filled with the brush left by fillRounded and cover the
    // gradient.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(win, corner, corner);

    // 6. Panes.
    const double inset = s(16, 12);
    const QRectF content = win.adjusted(inset, inset, -inset, -inset);
    const double sideW = content.width() * 0.34, paneGap = s(14, 12);
    const QRectF sidebar(content.left(), content.top(), sideW, content.height());
    // The preview takes what the sidebar and the gap leave: at ratio 1, 398 - 135.32 - 14 = 248.68
    // pixels.
    const QRectF preview(sidebar.right() + paneGap, content.top(), content.width() - sideW - paneGap, content.height());
    fillRounded(p, sidebar, paneCorner, c.sidebar);
    fillRounded(p, preview, paneCorner, c.paneBase);
    p.setPen(pen(c.border, s(1, 1)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(sidebar, paneCorner, paneCorner);
    p.drawRoundedRect(preview, paneCorner, paneCorner);

    // 7. Pane headers.
    const double headerH = s(30, 26);
    // Draws a band whose top corners follow the pane and whose bottom is straight, with a rule
    // along it. The clip cuts off the rule's square caps at the pane's sides, and restore() lifts
    // it again. Returns the band for placing the label and the rows.
    auto header = [&](const QRectF& pane, const QColor& color) {
        const QRectF h(pane.left(), pane.top(), pane.width(), headerH);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(pane, paneCorner, paneCorner);
        p.setClipPath(clip);
        QPainterPath path;
        path.moveTo(h.left(), h.bottom());
        path.lineTo(h.left(), h.top() + paneCorner);
        path.quadTo(h.left(), h.top(), h.left() + paneCorner, h.top());
        path.lineTo(h.right() - paneCorner, h.top());
        path.quadTo(h.right(), h.top(), h.right(), h.top() + paneCorner);
        path.lineTo(h.right(), h.bottom());
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.fillPath(path, color);
        p.setPen(pen(c.headerRule, s(1, 1)));
        p.drawLine(QPointF(h.left(), h.bottom()), QPointF(h.right(), h.bottom()));
        p.restore();
        return h;
    };
    const QRectF sideHeader = header(sidebar, c.sidebarHeader);
    const QRectF previewHeader = header(preview, c.previewHeader);
    p.setFont(labelFont);
    p.setPen(c.muted);
    p.drawText(sideHeader, Qt::AlignCenter, QStringLiteral("Files"));
    p.drawText(previewHeader, Qt::AlignCenter, QStringLiteral("hero.psd"));

    // 8, 9. File rows.
    const double rowH = s(34, 28), rowGap = s(8, 6), rowX = sidebar.left() + s(10, 8),
                 rowW = sidebar.width() - s(20, 16);
    // At ratio 1 the rows step by 34 + 8 = 42 pixels. Header, gap and four rows take 30 + 12 + 160
    // = 202 of the 212 available, so a fifth row would not fit.
    const double rowY0 = sideHeader.bottom() + s(12, 10);
    // Draws one row: background, page icon, the glyph for the file type, then the name. n counts
    // from 0, and the type is read from the name alone.
    auto row = [&](int n, const QString& name, bool selected) {
        const QRectF rr(rowX, rowY0 + n * (rowH + rowGap), rowW, rowH);
        fillRounded(p, rr, s(12, 10), selected ? QBrush(c.accent) : QBrush(Qt::transparent));
        // The offset is half the icon's height for both the scaled and the minimum values (8 of
        // 16, 7 of 14), which centres the icon in the row.
        const QRectF I(rr.left() + s(10, 8), rr.center().y() - s(8, 7), s(14, 12), s(16, 14));
        const QString type = name.section(QLatin1Char('.'), -1).toLower();
        QColor iconColor, glyphColor = selected ? rgb(0xF3F7FB) : c.iconGlyph;
        enum { Picture, BadgeP, BadgePs, Lines, None } glyph = None;
        if (QStringList{"png", "jpg", "jpeg", "webp", "bmp"}.contains(type)) {
            iconColor = selected ? themeColor(1) : rgb(0x5EA2D6);
            glyph = Picture;
        } else if (type == QLatin1String("pdf")) {
            iconColor = selected ? rgb(0x0C87D2) : rgb(0xD85B57);
            glyph = BadgeP;
        } else if (type == QLatin1String("psd")) {
            iconColor = selected ? rgb(0x1390DE) : rgb(0x2D8FD6);
            glyphColor = selected ? rgb(0xE8F6FF) : rgb(0xD8EFFF);
            glyph = BadgePs;
        } else if (QStringList{"txt", "md", "log"}.contains(type)) {
            iconColor = selected ? themeColor(1) : rgb(0x8F9CAF);
            glyph = Lines;
        } else {
            iconColor = selected ? themeColor(1) : c.muted.lighter(115);
        }
        // A page with its top right corner cut away, 4 across and 5 down at ratio 1, and a smaller
        // cut at the top left.
        QPainterPath page;
        page.moveTo(I.left(), I.top() + s(2, 2));
        page.lineTo(I.left(), I.bottom());
        page.lineTo(I.right(), I.bottom());
        page.lineTo(I.right(), I.top() + s(5, 4));
        page.lineTo(I.right() - s(4, 4), I.top());
        page.lineTo(I.left() + s(3, 3), I.top());
        page.closeSubpath();
        p.setPen(Qt::NoPen);
        p.fillPath(page, iconColor);
        // Serves the shapes drawn with the brush below; fillPath takes its colour directly and
        // leaves the painter's brush alone.
        p.setBrush(glyphColor);
        switch (glyph) {
        case Picture: {
            p.drawEllipse(QRectF(I.left() + s(2.2, 1.8), I.top() + s(2.4, 2.2), s(2.6, 2.2), s(2.6, 2.2)));
            const QRectF in(I.left() + s(1.8, 1.5), I.top() + s(5.6, 4.8), I.width() - s(3.6, 3),
                            I.height() - s(7.6, 6.5));
            QPainterPath m;
            m.moveTo(in.left(), in.bottom());
            m.lineTo(in.left(), in.top() + in.height() * 0.52);
            m.lineTo(in.left() + in.width() * 0.36, in.top());
            m.lineTo(in.left() + in.width() * 0.58, in.top() + in.height() * 0.26);
            m.lineTo(in.right(), in.bottom());
            m.closeSubpath();
            p.fillPath(m, glyphColor);
            break;
        }
        case BadgeP:
        case BadgePs: {
            const bool ps = glyph == BadgePs;
            // "Ps" gets a tall badge hung from the icon's top, "P" a thin strip measured from its
            // bottom. At ratio 1 they cover 5.2 to 14 and 10.6 to 13.8 of the 16 pixels.
            const QRectF b =
                ps ? QRectF(I.left() + s(1.8, 1.5), I.top() + s(5.2, 4.4), I.width() - s(3.6, 3),
                            I.height() - s(7.2, 6.2))
                   : QRectF(I.left() + s(1.8, 1.5), I.bottom() - s(5.4, 4.8), I.width() - s(3.6, 3), s(3.2, 2.8));
            const double radius = ps ? s(1.6, 1.4) : s(1.2, 1);
            p.drawRoundedRect(b, radius, radius);
            p.setFont(ps ? badgePsFont : badgePFont);
            // Text is drawn with the pen: a darker shade of the icon's colour stands out from the
            // pale badge.
            p.setPen(iconColor.darker(selected ? 105 : 120));
            p.drawText(b, Qt::AlignCenter, ps ? QStringLiteral("Ps") : QStringLiteral("P"));
            p.setPen(Qt::NoPen);
            break;
        }
        case Lines: {
            const double x = I.left() + s(2, 1.6), h = s(1.5, 1.3), gap = s(1.8, 1.5), radius = s(0.8, 0.8);
            double y = I.top() + s(5.2, 4.6);
            // Each bar is shorter than the one above. At ratio 1 they are 9.8, 8.6 and 7.4 wide
            // and start at 5.2, 8.5 and 11.8, so the last ends at 13.3 inside the 16 pixel icon.
            const double widths[] = {I.width() - s(4.2, 3.6), I.width() - s(5.4, 4.6), I.width() - s(6.6, 5.6)};
            for (double w : widths) {
                p.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
                y += h + gap;
            }
            break;
        }
        case None:
            break;
        }
        // Set again for each row, as a badge leaves its own tiny font behind.
        p.setFont(labelFont);
        p.setPen(selected ? c.selectedText : c.muted);
        // The name starts 10 + 14 + 8 = 32 pixels into the row at ratio 1. Taking 42 off the width
        // leaves 10 free at the right, as at the left.
        p.drawText(QRectF(I.right() + s(8, 6), rr.top(), rr.width() - s(42, 34), rr.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    };
    row(0, QStringLiteral("cover.png"), false);
    row(1, QStringLiteral("spec.pdf"), false);
    // The selected row names the same file as the preview header; change the two together.
    row(2, QStringLiteral("hero.psd"), true);
    row(3, QStringLiteral("notes.txt"), false);

    // 10. Preview card.
    const QRectF card(QPointF(preview.left() + s(14, 12), preview.top() + headerH + s(14, 12)),
                      QPointF(preview.right() - s(14, 12), preview.bottom() - s(14, 12)));
    fillRounded(p, card, s(16, 12), c.card);
    // At ratio 1 the card is 154 high and the frame 122. The bar's 24, a gap of 12 and the image's
    // 0.64 * 122 = 78.08 end at 114.08, so the image stays inside the frame.
    const QRectF frame(card.left() + s(16, 12), card.top() + s(16, 12), card.width() - s(32, 24),
                       card.height() - s(32, 24));
    fillRounded(p, frame, s(14, 10), c.frame);
    const QRectF bar(frame.left(), frame.top(), frame.width(), s(24, 20));
    // Dark shows a slim pill inside the bar, light the bar itself.
    if (dark) {
        fillRounded(p,
                    QRectF(bar.left() + s(14, 12), bar.center().y() - s(5.5, 4.5), bar.width() - s(28, 24), s(11, 9)),
                    s(5.5, 4.5), c.toolbar);
    } else {
        fillRounded(p, bar, s(14, 10), c.toolbar);
        // Squares off the bar's lower corners. The colour is translucent, so the lower half,
        // painted twice, goes from about 59% to 83% cover.
        p.fillRect(QRectF(bar.left(), bar.center().y(), bar.width(), bar.height() / 2), c.toolbar);
    }
    const QRectF image(frame.left() + s(14, 10), bar.bottom() + s(12, 10), frame.width() - s(28, 20),
                       frame.height() * 0.64);
    p.save();
    QPainterPath imageClip;
    imageClip.addRoundedRect(image, s(10, 8), s(10, 8));
    // The haze and the hills reach into the image's square corners; the clip rounds them like the
    // sky.
    p.setClipPath(imageClip);
    QLinearGradient sky(image.topLeft(), image.bottomLeft());
    sky.setColorAt(0, c.sky0);
    sky.setColorAt(0.34, c.sky34);
    sky.setColorAt(1, c.sky1);
    fillRounded(p, image, s(10, 8), sky);
    p.fillRect(QRectF(image.left(), image.top(), image.width(), image.height() * 0.28), c.haze);
    // y grows downwards, so the control points with a minus rise above this line and the others
    // dip below it. The two curves meet at 52% of the width.
    const double y0 = image.top() + image.height() * 0.56;
    QPainterPath hills;
    hills.moveTo(image.left(), image.bottom());
    hills.lineTo(image.left(), y0);
    hills.cubicTo(image.left() + image.width() * 0.18, y0 - s(8, 6), image.left() + image.width() * 0.34, y0 + s(12, 8),
                  image.left() + image.width() * 0.52, y0 + s(4, 3));
    hills.cubicTo(image.left() + image.width() * 0.70, y0 - s(8, 6), image.left() + image.width() * 0.84, y0 + s(10, 7),
                  image.right(), y0 - s(2, 2));
    hills.lineTo(image.right(), image.bottom());
    hills.closeSubpath();
    p.fillPath(hills, c.hills);
    // Lifts the image's clip, which would hide everything drawn below the window.
    p.restore();

    // 11. Key line.
    const double wordGap = s(11, 9), padX = s(33, 27), padY = s(3.5, 3), keyCorner = s(3, 2.5);
    const double keyH = keyFm.height() + 2 * padY;
    // The taller of text and key sets the line's height, so the hint placed under it clears the
    // key.
    const double lineH = std::max(titleH, keyH);
    const QString press = QStringLiteral("Press"), space = QStringLiteral("SPACE"),
                  toPreview = QStringLiteral("to preview");
    const double advPress = titleFm.horizontalAdvance(press), advSpace = keyFm.horizontalAdvance(space),
                 advTo = titleFm.horizontalAdvance(toPreview);
    // Has to add up the same pieces that x steps through below: word, gap, key with padding on
    // both sides, gap, words. A change to only one of the two puts the line off centre.
    const double total = advPress + wordGap + advSpace + 2 * padX + wordGap + advTo;
    const QRectF line(0, win.bottom() + gapA, W, lineH);
    double x = (W - total) / 2;
    p.setFont(titleFont);
    p.setPen(c.titleText);
    p.drawText(QRectF(x, line.top(), advPress, line.height()), Qt::AlignLeft | Qt::AlignVCenter, press);
    x += advPress + wordGap;
    const QRectF key(x, line.center().y() - keyH / 2, advSpace + 2 * padX, keyH);
    // The key is built up in order: a thin shadow at its foot, the face with its border, then a
    // light line over the top edge and a dark one just above the bottom, which make it look
    // raised.
    fillRounded(p, QRectF(key.left() + s(1, 0.8), key.bottom() - s(0.4, 0.4), key.width() - s(2, 1.6), s(1.2, 1)),
                s(1, 0.9), c.keyShadow);
    p.setPen(pen(c.keyBorder, s(1, 1)));
    p.setBrush(c.keyFace);
    p.drawRoundedRect(key, keyCorner, keyCorner);
    p.setPen(pen(c.keyHighlight, s(1, 1)));
    p.drawLine(QPointF(key.left() + s(1.6, 1.4), key.top()), QPointF(key.right() - s(1.6, 1.4), key.top()));
    p.setPen(pen(c.keyBottom, s(1, 1)));
    p.drawLine(QPointF(key.left() + s(1.8, 1.6), key.bottom() - s(1, 0.8)),
               QPointF(key.right() - s(1.8, 1.6), key.bottom() - s(1, 0.8)));
    p.setFont(keyFont);
    p.setPen(c.keyText);
    p.drawText(key, Qt::AlignCenter, space);
    x = key.right() + wordGap;
    p.setFont(titleFont);
    p.setPen(c.titleText);
    p.drawText(QRectF(x, line.top(), advTo, line.height()), Qt::AlignLeft | Qt::AlignVCenter, toPreview);

    // 12. Hint.
    p.setFont(hintFont);
    p.setPen(c.hintText);
    // The box spans the full canvas, so the hint is centred on its own, whatever the width of the
    // key line.
    p.drawText(QRectF(0, line.bottom() + gapB, W, hintH), Qt::AlignCenter,
               QStringLiteral("Select a file in the file manager first"));
    // Ends painting before the image is read for saving.
    p.end();

    // 13. Saving: JPEG whatever the suffix.
    const bool saved = canvas.save(path, "jpg", 100);
    // A failed save shows only as "false" here and in the return value.
    qCDebug(lcUtilities).noquote() << "generate help img" << ('"' + path + '"') << (saved ? "true" : "false")
                                   << "ratio:" << ratio << "theme:" << theme;
    return saved;
}
