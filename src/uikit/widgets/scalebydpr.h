#pragma once

// Turns a device-independent length into device pixels: max(1, int(px * dpr + 0.5)). Never below 1, even for 0.
int scaleByDpr(int px, double dpr);
