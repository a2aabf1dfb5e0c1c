#pragma once
// The readers of the file-search tool Everything: "EVERYTHING" through the hook library, "EVERYTHING_(1.5a)" by the
// text of its focused result-list child.

#include "platform/core/windowregistry.h"

#include <QString>

namespace explorers {

QString GetPathEverything(glim::platform::WindowHandle window);
QString GetPathEverything15(glim::platform::WindowHandle window);

} // namespace explorers
