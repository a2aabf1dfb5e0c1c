#include "plugins/extensioninvocation.h"

ExtensionInvocation findInvocation(const ExtensionInvocationMap& invocations, ExtensionCapability capability)
{
    const auto it = invocations.constFind(capability);
    // A capability without an invocation reads as a default one, which accepts exit code 0.
    return it == invocations.constEnd() ? ExtensionInvocation() : *it;
}
