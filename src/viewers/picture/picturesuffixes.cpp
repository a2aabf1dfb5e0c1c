/*
 * Builds the suffix lists that tell which files count as pictures. Qt's formats are gathered once
 * from plug-in metadata and cached. The static list starts from them, takes out the animated, SVG
 * and multi-image suffixes, and adds the raw ones. The full list joins those groups again, sorts
 * the whole and applies the exclusions last.
 */
#include "viewers/picture/picturesuffixes.h"

#include "framework/extensionrules.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/picturelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageIOHandler>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

#include <algorithm>

namespace glim_image {

namespace {

void addPluginKeys(const QJsonObject& meta, QStringList* formats)
{
    // Other libraries can lie in the same folder, and one without plug-in metadata yields an empty
    // object: neither matches the image handler's interface id, so they add nothing.
    if (meta.value(QLatin1String("IID")).toString() != QLatin1String(QImageIOHandlerFactoryInterface_iid))
        return;
    for (const QJsonValue& key :
         meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
        *formats << key.toString().toLower();
}

} // namespace

QStringList readableImageFormats()
{
    // Read from the plug-ins' metadata, never by loading them: QImageReader::supportedImageFormats() loads every
    // image plug-in, and with them libtiff, libwebp, libmng and libjpeg, into a program that only shows text.
    static const QStringList formats = [] {
        // Qt's own readers.
        QStringList list{QStringLiteral("bmp"), QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("png"),
                         QStringLiteral("ppm"), QStringLiteral("xbm"), QStringLiteral("xpm")};
        // This scan runs on the first call only: a library path added to the application later
        // does not change the list.
        for (const QString& root : QCoreApplication::libraryPaths()) {
            const QDir dir(root + QStringLiteral("/imageformats"));
            for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
                if (QLibrary::isLibrary(file.filePath()))
                    addPluginKeys(QPluginLoader(file.filePath()).metaData(), &list);
            }
        }
        for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins())
            addPluginKeys(plugin.metaData(), &list);
        list.removeDuplicates();
        list.sort();
        return list;
    }();
    return formats;
}

QStringList rawSuffixes()
{
    return {"3fr", "arw", "bay", "bmq", "ciff", "cine", "cr2", "cr3", "crw", "cs1", "dc2", "dcr", "dng", "erf",
            "fff", "hdr", "ia",  "iiq", "k25",  "kc2",  "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf",
            "pef", "pxn", "qtk", "raf", "raw",  "rdc",  "rw2", "rwl", "sr2", "srf", "srw", "sti", "x3f"};
}

QStringList staticSuffixes()
{
    QStringList list = readableImageFormats();
    // removeAll compares case-sensitively, which works for the plug-in formats because their keys
    // were lowercased when collected.
    for (const QStringList& removed : {animatedSuffixes(), getSvgExts(), multiImageSuffixes()}) {
        for (const QString& s : removed)
            list.removeAll(s);
    }
    list << rawSuffixes();
    const QStringList extras = handleUserDefinedExt(QStringLiteral("Image/raw_extra_support"), list);
    if (!extras.isEmpty())
        qCDebug(lcImgView) << "handleUserDefinedExt"
                           << "Image/raw_extra_support" << extras;
    // A plug-in may already have named a suffix that the raw list holds too, such as "hdr", so the
    // joined list can carry it twice.
    list.removeDuplicates();
    return list;
}

QStringList supportedSuffixes()
{
    QStringList list = staticSuffixes();
    list << animatedSuffixes() << getSvgExts() << multiImageSuffixes();
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Runs after the groups are joined, so an exclusion can reach animated, SVG and multi-image
    // suffixes as well as static ones.
    handleUserExcludeExt(QStringLiteral("Image/exclude"), list);
    return list;
}

} // namespace glim_image
