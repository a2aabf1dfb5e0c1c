#include "plugins/extensioninvocation.h"

ExtensionInvocation findInvocation(const ExtensionInvocationMap& invocations, ExtensionCapability capability)
{
    const auto it = invocations.constFind(capability);
    if (it == invocations.constEnd()) {
        ExtensionInvocation empty;
        empty.successExitCodes.clear();
        return empty;
    }
    return *it;
}
