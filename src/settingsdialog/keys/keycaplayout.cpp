#include "settingsdialog/keys/keycaplayout.h"
#include "settingsdialog/keys/keycapdisplay.h"
#include "settingsdialog/settingsstyle.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
// Products are rounded (halves away from zero) before the lower bound applies.
double scaled(double floor, double factor, double height)
{
    return std::max(floor, std::round(factor * height));
}
} // namespace

KeyCapLayout::KeyCapLayout(const QString& text, const QFont& font)
    : textFont(font), keyFont(), keyMetrics(font), textMetrics(font)
{
    const QString t = KeyCapDisplay::normalizeText(text);
    invalid = t == trSettings("Invalid");
    keyFont = font;
    keyFont.setWeight(QFont::DemiBold);
    keyMetrics = QFontMetricsF(keyFont);
    textMetrics = QFontMetricsF(textFont);

    if (invalid) {
        QFont italic = textFont;
        italic.setItalic(true);
        const QFontMetricsF im(italic);
        const double hi = im.height();
        const double extra = std::ceil(0.25 * hi) + 2;
        size = QSize(int(std::ceil(im.horizontalAdvance(t) + extra)), int(std::ceil(hi + 2)));
        return;
    }

    const double hk = keyMetrics.height();
    depth = scaled(2, 0.12, hk);
    keyMarginH = scaled(6, 0.42, hk);
    keyMarginV = scaled(2, 0.18, hk);
    cornerRadius = scaled(4, 0.22, hk);
    tokenGap = scaled(6, 0.26, hk);
    borderWidth = 1;

    const QStringList groups = t.split(QStringLiteral(" / "), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QStringList parts = groups.at(g).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        for (qsizetype p = 0; p < parts.size(); ++p) {
            tokens.append({parts.at(p).trimmed(), true});
            if (p + 1 < parts.size())
                tokens.append({QStringLiteral("+"), false});
        }
        if (g + 1 < groups.size())
            tokens.append({QStringLiteral("/"), false});
    }

    double width = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const KeyCapToken& tok = tokens.at(i);
        const double w = tok.isKey ? keyWidth(tok.text) : textMetrics.horizontalAdvance(tok.text);
        const double h = tok.isKey ? keyHeight() : textMetrics.height();
        maxHeight = std::max(maxHeight, h);
        width += w + (i > 0 ? tokenGap : 0);
    }
    size = QSize(int(std::ceil(width)), int(std::ceil(maxHeight + 1)));
}

double KeyCapLayout::keyWidth(const QString& text) const
{
    return keyMetrics.horizontalAdvance(text) + 2 * keyMarginH;
}

double KeyCapLayout::keyHeight() const
{
    return keyMetrics.height() + 2 * keyMarginV + borderWidth + depth;
}
