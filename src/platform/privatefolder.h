#pragma once
// A folder only this user may enter.

#include <QString>

namespace glim::platform {

// Creates `path` with mode 0700 when missing; true when it is then a real folder (no link) of this user with mode
// 0700 (an existing one is narrowed to it).
bool ensurePrivateFolder(const QString& path);

} // namespace glim::platform
