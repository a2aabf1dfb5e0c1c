#pragma once
// Where the reader's worker publishes what it knows of the window in front (frontFocus() reads it back): the one
// place that knowledge changes, whoever learned it. Off the reader's lock; the listener set with
// setFrontFocusListener is told.

#include "platform/frontfilemanager.h"

namespace glim::platform::filemanagers {

void publishFrontFocus(const FrontFocus& focus);

} // namespace glim::platform::filemanagers
