/*
 * Makes the page files reachable under ":/" paths. The compiled-in set is initialised first; then
 * the candidate places are tried in order until one library bundle registers, and its path is kept
 * for unregistering. The two globals have no lock, so the calls belong on one thread.
 */
#include "viewers/web/webresources.h"

#include "viewers/web/weblog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

// Stands outside the namespaces because Q_INIT_RESOURCE declares a global function and does not
// work inside one.
static void initOwnPageResources()
{
    Q_INIT_RESOURCE(glim_web_page);
}

namespace glim_web {

namespace {

QString g_librariesFile;
bool g_registered = false;

QStringList candidates()
{
    const QString name = QStringLiteral("glim_weblibs.rcc");
    // For programs in "/opt/x/tests" the places are that folder, "/opt/x/bin" and
    // "/opt/x/share/glim", in this order.
    const QString appDir = QCoreApplication::applicationDirPath();
    // Beside the program; test and benchmark programs sit in sibling folders of the build tree.
    QStringList list{appDir + QLatin1Char('/') + name, appDir + QStringLiteral("/../bin/") + name,
                     appDir + QStringLiteral("/../share/glim/") + name};
    return list;
}

} // namespace

void registerPageResources()
{
    if (g_registered)
        return;
    // Set before the search, so a missing bundle is looked for and warned about once, not on every
    // call.
    g_registered = true;
    initOwnPageResources();
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path))
            continue;
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (QResource::registerResource(clean)) {
            g_librariesFile = clean;
            qCDebug(lcWeb) << "page libraries from" << clean;
            return;
        }
        qCWarning(lcWeb) << "cannot register page libraries" << clean;
    }
    qCWarning(lcWeb) << "page libraries missing; Markdown pages cannot be rendered";
}

void unregisterPageResources()
{
    if (!g_librariesFile.isEmpty())
        QResource::unregisterResource(g_librariesFile);
    g_librariesFile.clear();
    // Lets a later registerPageResources() search again; the compiled-in set stays in place.
    g_registered = false;
}

QString pageLibrariesFile()
{
    return g_librariesFile;
}

bool pageLibrariesAvailable()
{
    return QFile::exists(QStringLiteral(":/marked.min.js")) && QFile::exists(QStringLiteral(":/purify.min.js")) &&
           QFile::exists(QStringLiteral(":/md_preview_heti.html"));
}

} // namespace glim_web
