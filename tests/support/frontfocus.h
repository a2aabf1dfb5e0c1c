#pragma once
// Tests play the file-manager reader's worker: what it knows of the window in front is published as the worker
// publishes it.

#include "platform/filemanagers/frontfocusboard.h"

namespace glim::platform {

inline void tellFrontFocus(const FrontFocus& focus)
{
    filemanagers::publishFrontFocus(focus);
}

} // namespace glim::platform
