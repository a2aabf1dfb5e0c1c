#pragma once
// Installs the factories of the viewer families that are built over the stand-ins of the built-in table. Both programs
// call it once at start, before the first viewer registration.

void installBuiltInViewerFamilies();

// Starts, on a worker, the parts of the families' suffix lists that read the disk (the image plug-ins' metadata), so
// the first registration finds them ready. Needs the application object.
void prefetchBuiltInViewerSuffixes();
