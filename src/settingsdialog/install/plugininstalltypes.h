#pragma once
// The values an installation passes around: the request the tasks page queues, the stages of one installation and
// the record of an added package.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace plugin_install {

enum Stage { Validate = 0, Download = 1, Unzip = 2, Add = 3 };

struct JsonParseRet {
    QString error;     // empty on success
    QStringList lines; // for the installation log
    QVariantMap data;  // the manifest's fields
};

} // namespace plugin_install

// One installation request. A download address must come with the catalog's SHA-256 digest of the package; its
// size, when known, caps the download. A local archive needs neither.
struct PluginInstallRequest {
    QString name;
    QString ext;
    QString url_dl;
    QString sha256;  // hexadecimal; required for a download
    qint64 size = 0; // bytes; 0 when the catalog gives none
};

Q_DECLARE_METATYPE(plugin_install::Stage)
Q_DECLARE_METATYPE(plugin_install::JsonParseRet)
