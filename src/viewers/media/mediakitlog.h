#pragma once
// The kit's own log: one rotating file for the process ("app_mdk", 10 MiB, one backup), fed by the kit's log handler
// at debug level. The file is made by the first player that asks for it; a failure leaves the kit log off and the
// next player tries again.

#include <QString>

class MediaKitLog {
public:
    // Makes the process-wide logger writing to logFile, unless it exists; false when it could not be made.
    static bool setup(const QString& logFile);
    // An empty name does nothing; otherwise sets up the file, raises the kit's log level and installs the handler.
    static void forward(const QString& logFile);
};
