#include "plugins/dllbackend.h"

#include "platform/core/locations.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

bool isPathInsideRoot(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    auto norm = [](const QString& p) {
        QString s = QDir::fromNativeSeparators(p);
        while (s.size() >= 2 && s.endsWith(QLatin1Char('/')))
            s.chop(1);
        return s;
    };
    const QString r = norm(root);
    const QString p = norm(path);
    const Qt::CaseSensitivity cs =
        glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (p.compare(r, cs) == 0)
        return true;
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return p.startsWith(prefix, cs);
}

int pluginIidVersion(const QString& iid)
{
    const qsizetype slash = iid.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return -1;
    bool ok = false;
    const int v = iid.mid(slash + 1).toInt(&ok, 10);
    return ok ? v : -1;
}

DllBackend::DllBackend(ViewerMaker maker, QObject* parent) : QObject(parent), m_maker(std::move(maker)) {}

DllBackend::~DllBackend()
{
    QString scratch;
    unloadAll(&scratch);
}

DllViewerResult DllBackend::createViewer(const QString& libraryPath, QObject* parent, int* version)
{
    DllViewerResult result;
    auto loader = std::make_shared<QPluginLoader>(libraryPath);
    if (!loader->load()) {
        result.error = loader->errorString();
        return result;
    }
    QObject* root = loader->instance();
    if (!root) {
        result.error = loader->errorString();
        loader->unload();
        return result;
    }
    const QString iid = loader->metaData().value(QLatin1String("IID")).toString();
    const int v = pluginIidVersion(iid);
    if (version)
        *version = v;
    if (v != 3 && v != 2) {
        loader->unload();
        result.error = QStringLiteral("unsupported plugin IID version %1 for %2").arg(iid, libraryPath);
        return result;
    }
    QObject* viewer = m_maker ? m_maker(root, v, parent) : nullptr;
    if (!viewer) {
        loader->unload();
        result.error = QStringLiteral("failed to create v%1 viewer from %2").arg(v).arg(libraryPath);
        return result;
    }
    m_loaders.append(loader);
    m_viewers.insert(viewer, loader);
    connect(viewer, &QObject::destroyed, this, &DllBackend::onViewerDestroyed);
    result.viewer = viewer;
    return result;
}

DllViewerResult DllBackend::createCanonicalViewer(const ExtensionRecord& record, QObject* parent)
{
    DllViewerResult result;
    if (!record.capabilities.contains(ExtensionCapability::Preview)) {
        result.error = QStringLiteral("DLL backend only supports the Preview capability");
        return result;
    }
    const auto inv = record.invocations.constFind(ExtensionCapability::Preview);
    if (inv == record.invocations.constEnd() || inv->entry.isEmpty()) {
        result.error = QStringLiteral("record '%1' has no Preview invocation with an entry").arg(record.id);
        return result;
    }
    if (record.state.packageRoot.isEmpty()) {
        result.error = QStringLiteral("record '%1' has no installed path for its DLL entry").arg(record.id);
        return result;
    }
    const QString rootDir = QDir(record.state.packageRoot).absolutePath();
    const QString outside = QStringLiteral("DLL entry must stay inside the install directory");
    if (!QDir(rootDir).exists() || QFileInfo(inv->entry).isAbsolute()) {
        result.error = outside;
        return result;
    }
    const QString canonicalRoot = QFileInfo(rootDir).canonicalFilePath();
    const QString libraryPath = QDir(rootDir).absoluteFilePath(inv->entry);
    if (!QFile::exists(libraryPath)) {
        result.error = QStringLiteral("DLL entry not found: %1").arg(libraryPath);
        return result;
    }
    const QString canonicalLibrary = QFileInfo(libraryPath).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalLibrary.isEmpty() || !isPathInsideRoot(canonicalLibrary, canonicalRoot)) {
        result.error = outside;
        return result;
    }
    return createViewer(libraryPath, parent);
}

DllViewerResult DllBackend::loadLegacy(const QString& name, const QString& dllPath, const QStringList& extensions,
                                       const QVariantMap& sourceMap, QObject* parent)
{
    DllViewerResult result;
    if (dllPath.isEmpty() || name.trimmed().isEmpty()) {
        result.error = QStringLiteral("legacy DLL descriptor requires an absolute path and a name");
        return result;
    }
    if (extensions.isEmpty()) {
        result.error = QStringLiteral("legacy DLL '%1' has no extensions").arg(name);
        return result;
    }
    const QFileInfo lib(dllPath);
    if (!lib.exists() || lib.isDir()) {
        result.error = QStringLiteral("legacy DLL not found: %1").arg(dllPath);
        return result;
    }
    const QString dir = sourceMap.value(QStringLiteral("path")).toString();
    if (dir.isEmpty()) {
        result.error = QStringLiteral("legacy DLL '%1' is missing its declared path").arg(name);
        return result;
    }
    const QString canonicalLib = lib.canonicalFilePath();
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    if (canonicalLib.isEmpty() || canonicalDir.isEmpty() || !isPathInsideRoot(canonicalLib, canonicalDir)) {
        result.error = QStringLiteral("legacy DLL resolves outside its plugin directory: %1").arg(dllPath);
        return result;
    }
    int version = 0;
    result = createViewer(dllPath, parent, &version);
    if (result.viewer) {
        result.viewer->setProperty("plugin_meta", sourceMap);
        result.viewer->setProperty("plugin_cmd", sourceMap.value(QStringLiteral("args")));
        result.viewer->setProperty("plugin_version", version);
    }
    return result;
}

bool DllBackend::ownsViewer(const QObject* object) const
{
    return object && m_viewers.contains(const_cast<QObject*>(object));
}

bool DllBackend::unloadAll(QString* error)
{
    if (error)
        error->clear();
    if (hasActiveViewers()) {
        if (error)
            *error = QStringLiteral("cannot unload DLL plugins while active viewers exist");
        return false;
    }
    QList<std::shared_ptr<QPluginLoader>> kept;
    QStringList failed;
    for (const auto& loader : std::as_const(m_loaders)) {
        if (!loader->unload()) {
            kept << loader;
            failed << loader->fileName();
        }
    }
    m_loaders = kept;
    if (failed.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("failed to unload DLL loaders: %1").arg(failed.join(QStringLiteral(", ")));
    return false;
}

void DllBackend::onViewerDestroyed(QObject* viewerObj)
{
    m_viewers.remove(viewerObj);
}
