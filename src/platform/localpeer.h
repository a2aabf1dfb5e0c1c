#pragma once
// Who is at the other end of a connected local socket.

#include <QtGlobal>

namespace glim::platform {

// The process id of the peer of a connected local (AF_UNIX) socket, or -1 when it cannot be told or the peer runs
// as another user.
qint64 localPeerProcessId(qintptr socketDescriptor);

} // namespace glim::platform
