// The window linked into the program itself, for a build of the installer that carries no module (the tests' next
// release).
#include "setupwindowmain.h"

const SetupWindowEntry* setupWindowEntry(QString*)
{
    return &linkedSetupWindowEntry();
}
