#include "platform/websandbox.h"

#include <QList>
#include <QtGlobal>

#include <unistd.h>

namespace glim::platform {

bool webEngineSandboxEndsProcess(bool runsAsRoot, bool disableSandboxSet, const QByteArray& chromiumFlags)
{
    if (!runsAsRoot || disableSandboxSet)
        return false;
    // The engine splits its flags at white space; only the whole word turns the sandbox off.
    return !chromiumFlags.simplified().split(' ').contains(QByteArrayLiteral("--no-sandbox"));
}

bool webEngineSandboxEndsProcess()
{
    return webEngineSandboxEndsProcess(::getuid() == 0 || ::geteuid() == 0,
                                       qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                                       qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
}

} // namespace glim::platform
