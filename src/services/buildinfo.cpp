/*
 * Turns the compiler's predefined macros, and a revision that falls back to zeros, into plain
 * values.
 */
#include "services/buildinfo.h"

#ifndef GLIM_SOURCE_REVISION
#define GLIM_SOURCE_REVISION "0000000000000000000000000000000000000000"
#endif

namespace glim_core::buildinfo {

int compilerVersion()
{
#if defined(__clang__)
    // Tested first because Clang defines __GNUC__ too; 17.0 gives 1700.
    return __clang_major__ * 100 + __clang_minor__;
#elif defined(__GNUC__)
    return __GNUC__ * 100 + __GNUC_MINOR__;
#else
    return 0;
#endif
}

long languageLevel()
{
    return __cplusplus;
}

QString timeStamp()
{
    // __DATE__ pads a one-digit day with a second space, which simplified() removes.
    return QStringLiteral("[%1, %2]").arg(QLatin1String(__TIME__), QString::fromLatin1(__DATE__).simplified());
}

QString revision()
{
    return QStringLiteral(GLIM_SOURCE_REVISION);
}

} // namespace glim_core::buildinfo
