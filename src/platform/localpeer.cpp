#include "platform/localpeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace glim::platform {

qint64 localPeerProcessId(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return -1;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    if (cred.uid != ::getuid())
        return -1;
    return cred.pid;
}

} // namespace glim::platform
