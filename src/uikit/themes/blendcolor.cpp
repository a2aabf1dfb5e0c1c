/*
 * Clamps the factor, treats a fully transparent end as having no colour of its own, and otherwise
 * mixes the four channels separately.
 */
#include "uikit/themes/blendcolor.h"

#include <algorithm>

QColor blendColor(const QColor& from, const QColor& to, double factor)
{
    const double f = std::clamp(factor, 0.0, 1.0);
    if (from.alpha() == 0 && to.alpha() != 0) {
        QColor c = to;
        c.setAlphaF(float(to.alphaF() * f));
        return c;
    }
    if (to.alpha() == 0 && from.alpha() != 0) {
        QColor c = from;
        // At factor 0.25 an opaque colour fading out keeps 0.75 of its alpha.
        c.setAlphaF(float(from.alphaF() * (1.0 - f)));
        return c;
    }
    auto mix = [f](float a, float b) { return float(a + (b - a) * f); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}
