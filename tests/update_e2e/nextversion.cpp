// The version of the next release, for programs relinked to stand for it.
#include "services/buildinfo.h"

namespace glim_core::buildinfo {

QString version()
{
    return QStringLiteral("4.8.1");
}

} // namespace glim_core::buildinfo
