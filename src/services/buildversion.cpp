// The version, alone in its file. Weak, so that a program linked with a definition of its own (a later release made
// for tests) takes that one instead.
#include "services/buildinfo.h"

#ifndef GLIM_VERSION
#define GLIM_VERSION "0.0.0"
#endif

namespace glim_core::buildinfo {

__attribute__((weak)) QString version()
{
    return QStringLiteral(GLIM_VERSION);
}

} // namespace glim_core::buildinfo
