#pragma once
// What the thumbnailers' entry list and the fetch share: the entry that takes a MIME type.

#include <QString>
#include <QStringList>

namespace glim::platform {

struct Thumbnailer {
    QString exec;
    QString tryExec;
    QStringList mimeTypes;
};

// The entry for the type or its nearest parent.
bool findThumbnailer(const QString& mimeType, Thumbnailer* out);

} // namespace glim::platform
