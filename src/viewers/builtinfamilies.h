#pragma once
// Installs the factories of the viewer families that are built over the stand-ins of the built-in table. Both programs
// call it once at start, before the first viewer registration.

void installBuiltInViewerFamilies();
