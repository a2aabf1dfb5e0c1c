#include "explorers/accessiblefilemanager.h"

#include "explorers/explorerslog.h"
#include "platform/frontfilemanager.h"

namespace explorers {

QString GetPathAccessibleFileManager()
{
    const auto selection = glim::platform::frontFileManagerSelection();
    if (!selection)
        return {};
    if (selection->editing || selection->items.isEmpty()) {
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << "file manager in front:" << selection->folder
                                << (selection->editing ? "a text field has the focus" : "nothing selected");
        return {};
    }
    return selection->items.first();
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
