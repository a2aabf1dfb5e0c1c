#include "explorers/accessiblefilemanager.h"

#include "explorers/explorerslog.h"
#include "platform/frontfilemanager.h"

namespace explorers {

QString GetPathAccessibleFileManager()
{
    const auto selection = glim::platform::frontFileManagerSelection();
    if (!selection || selection->editing)
        return {};
    return selection->items.value(0);
}

bool IsAccessibleFileManagerInFront()
{
    return glim::platform::frontFileManagerSelection().has_value();
}

bool IsAccessibleFileManagerEditing()
{
    const auto selection = glim::platform::frontFileManagerSelection();
    return selection && selection->editing;
}

void StartAccessibleFileManagerReader()
{
    glim::platform::startFrontFileManagerReader();
}

void StopAccessibleFileManagerReader()
{
    glim::platform::stopFrontFileManagerReader();
}

} // namespace explorers
