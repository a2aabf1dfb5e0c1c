// A later release than the one built, for the test program that stands for it: its version() wins over the
// library's weak one.
#include "services/buildinfo.h"

namespace glim_core::buildinfo {

QString version()
{
    return QStringLiteral("4.9.0");
}

} // namespace glim_core::buildinfo
