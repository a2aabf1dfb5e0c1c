#pragma once

#include <QString>
// Installs the factories of the viewer families that are built over the stand-ins of the built-in table. Both programs
// call it once at start, before the first viewer registration.

void installBuiltInViewerFamilies();

// Reads the parts of the families' suffix lists that come from the disk (the image plug-ins' metadata), once per
// process; run on a worker at start-up, the first registration finds them ready (or waits for the worker).
void readBuiltInViewerSuffixSources();

// Loads, on a worker, the module of the family that shows `path` when that is a picture, so that the first viewer finds
// it loaded instead of loading it on the user-interface thread; for an archive, the folder module is loaded there and
// starts the archive's listing, which the archive viewer takes over. Call after the application object exists.
void preloadFamilyModuleFor(const QString& path);
// For a JPEG `path`: loads the picture module on a worker and begins the picture's full decode there, before the
// application object exists; the picture viewer's reader takes it over. dropEarlyPictureDecode() ends one nobody
// took: call it once the pool's workers are done, before main returns.
void startEarlyPictureDecode(const QString& path);
void dropEarlyPictureDecode();
