#include "platform/helperplacement.h"

#include <sched.h>

namespace glim::platform {

int currentProcessor()
{
    return sched_getcpu();
}

void leaveProcessor(int starter)
{
    if (starter < 0 || sched_getcpu() != starter)
        return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(starter, &allowed))
        return;
    cpu_set_t others = allowed;
    CPU_CLR(starter, &others);
    if (CPU_COUNT(&others) == 0)
        return;
    // Narrowing the set moves the running thread before the call returns; widening it again leaves it where it is.
    if (sched_setaffinity(0, sizeof others, &others) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}

} // namespace glim::platform
