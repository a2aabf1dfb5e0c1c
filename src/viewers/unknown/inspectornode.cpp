/*
 * Scales pixel lengths, rounding halves up: 7 at 1.5 gives 11.
 */
#include "viewers/unknown/inspectornode.h"

#include <QtGlobal>

int scalePx(int px, double dpr)
{
    return qMax(1, int(px * dpr + 0.5));
}
