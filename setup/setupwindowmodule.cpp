// The entry of the window module the installer carries inside itself.
#include "setupwindowmain.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const SetupWindowEntry* glim_setup_window_entry()
{
    return &linkedSetupWindowEntry();
}
