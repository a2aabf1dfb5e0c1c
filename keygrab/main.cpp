// glimkeygrab: holds the trigger grab for Glim in a process that Glim's being stopped does not stop.
#include "platform/triggergrabholder.h"

#include <QLoggingCategory>

int main()
{
    // Glim logs what became of each press; the holder's own lines would only land in Glim's terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return glim::platform::runTriggerGrabHolder(3);
}
