/*
 * A control state, once present, decides even when its flag is false; orderingFor reads the
 * invocation's ordering and ignores state.ordering.
 */
#include "plugins/extensionrecord.h"

bool ExtensionRecord::effectiveCloseAfterSuccess() const
{
    if (state.controlState)
        return state.controlState->closeAfterSuccess;
    if (closeAfterSuccess)
        return *closeAfterSuccess;
    return true;
}

int ExtensionRecord::orderingFor(ExtensionCapability capability) const
{
    const auto it = invocations.constFind(capability);
    return it == invocations.constEnd() ? 0 : it->ordering;
}
