#pragma once
// Installs the factories of the viewer families that are built over the stand-ins of the built-in table. Both programs
// call it once at start, before the first viewer registration.

void installBuiltInViewerFamilies();

// Reads the parts of the families' suffix lists that come from the disk (the image plug-ins' metadata), once per
// process; run on a worker at start-up, the first registration finds them ready (or waits for the worker).
void readBuiltInViewerSuffixSources();
