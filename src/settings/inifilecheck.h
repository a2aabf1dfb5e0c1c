#pragma once
// The settings files are opened by the store with a blocking open; a FIFO or device in their place would hold the
// user-interface thread for ever. Such a path is refused before the store sees it.

#include <QString>

// The path itself when it is missing, a regular file or a folder (the store reports those on its own); otherwise,
// after logging it, the path of an empty stand-in file private to this process, so the store starts from defaults.
QString usableIniPath(const QString& path);
