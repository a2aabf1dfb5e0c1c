// Fuzz target of a property plug-in's JSON document: any bytes parsed in both forms against a small request folder
// (a picture, a link out of it) made once.
#include "plugins/propertyresultformat.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString& requestDir()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString r = QFileInfo(dir.path()).canonicalFilePath();
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(Qt::white);
        img.save(r + QStringLiteral("/pic.png"));
        QFile::link(QStringLiteral("/etc/hostname"), r + QStringLiteral("/out.png"));
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int schema : {0, 1}) {
        PropertyScriptResult result;
        parsePropertyDocument(bytes, requestDir(), schema, result);
    }
    return 0;
}
