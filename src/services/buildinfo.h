#pragma once
// Facts fixed when the program is built, for the start-up report.

#include <QString>

namespace glim_core::buildinfo {
QString version();     // "4.8.0": the only place the version is compiled in
int compilerVersion(); // major * 100 + minor
long languageLevel();  // __cplusplus
QString timeStamp();   // "[hh:mm:ss, Mmm dd yyyy]"
QString revision();    // 40 hexadecimal digits, or 40 zeros outside a git checkout
} // namespace glim_core::buildinfo
