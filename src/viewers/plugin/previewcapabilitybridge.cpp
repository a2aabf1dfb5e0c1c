#include "viewers/plugin/previewcapabilitybridge.h"

#include "framework/viewermanager.h"
#include "plugins/dllbackend.h"
#include "plugins/extensionregistry.h"
#include "viewers/plugin/pluginviewerlog.h"
#include "viewers/plugin/processpreviewviewer.h"

#include <QDir>
#include <QFileInfo>

bool PreviewCapabilityBridge::registerRecord(const ExtensionRecord& record, ViewerManager& manager,
                                             DllBackend& backend, QString* error)
{
    auto refuse = [&](const QString& text) {
        if (error)
            *error = text.arg(record.id);
        return false;
    };
    if (!record.capabilities.contains(ExtensionCapability::Preview))
        return refuse(QStringLiteral("record '%1' does not declare the Preview capability"));
    if (record.executionContract != ExecutionContract::CanonicalV1)
        return refuse(QStringLiteral(
            "record '%1' uses the legacy execution contract; canonical preview registration is not applicable"));
    if (record.id.trimmed().isEmpty())
        return refuse(QStringLiteral("record '%1' has an empty canonical ID"));
    const bool dll = record.backend == ExtensionBackend::Dll;
    if (!dll && record.backend != ExtensionBackend::Process)
        return refuse(QStringLiteral("record '%1' uses an unsupported backend"));

    QVariantMap meta;
    meta.insert(QStringLiteral("type"), dll ? QStringLiteral("dll") : QStringLiteral("convert"));
    meta.insert(QStringLiteral("roles"), QStringList{QStringLiteral("viewer")});
    if (record.state.previewState) {
        meta.insert(QStringLiteral("title_ctrl_visibility"), record.state.previewState->titleCtrlVisibility);
        meta.insert(QStringLiteral("window_size"), windowSizeToVariant(record.state.previewState->windowSize));
    }
    ViewerDescriptor d;
    d.insert(QStringLiteral("name"), record.id.trimmed());
    d.insert(QStringLiteral("__display_name"), record.name);
    d.insert(QStringLiteral("extensions"), record.extensions);
    d.insert(QStringLiteral("__internal"), false);
    d.insert(QStringLiteral("__priority"), dll ? 10000 : 8000);
    d.insert(QStringLiteral("__plugin_meta"), meta);
    ViewerFactory factory;
    if (dll) {
        DllBackend* b = &backend;
        factory.create = [b, record](QWidget* parent) -> ViewerBase* {
            const DllViewerResult r = b->createCanonicalViewer(record, parent);
            if (!r.error.isEmpty())
                qCDebug(lcPluginViewer) << "dll preview load failed for" << record.id << r.error;
            return qobject_cast<ViewerBase*>(r.viewer.data());
        };
    } else {
        factory.create = [record](QWidget* parent) -> ViewerBase* { return new ProcessPreviewViewer(record, parent); };
    }
    return manager.registerViewer(d, std::move(factory));
}

QList<QVariantMap> PreviewCapabilityBridge::collectLegacyViewers(bool includeDisabled, const ExtensionRegistry& registry)
{
    QList<QVariantMap> maps;
    const QList<ExtensionRecord> records = registry.recordsForCapability(ExtensionCapability::Preview, includeDisabled);
    for (const ExtensionRecord& r : records) {
        if (isLegacyDllPreview(r) && (includeDisabled || r.state.enabled))
            maps << legacyViewerMapFromRecord(r);
    }
    return maps;
}

QStringList PreviewCapabilityBridge::legacyViewerNames(bool includeDisabled, const ExtensionRegistry& registry)
{
    QStringList names;
    for (const QVariantMap& m : collectLegacyViewers(includeDisabled, registry))
        names << m.value(QStringLiteral("name")).toString();
    return names;
}

LegacyDllDescriptor PreviewCapabilityBridge::describeLegacyDll(const QVariantMap& viewerMap, const QString& name)
{
    LegacyDllDescriptor d;
    d.viewerMap = viewerMap;
    const QString path = viewerMap.value(QStringLiteral("path")).toString();
    const QString entry = viewerMap.value(QStringLiteral("entry")).toString();
    const QStringList formats = viewerMap.value(QStringLiteral("formats")).toStringList();
    if (name.trimmed().isEmpty()) {
        d.error = QStringLiteral("legacy DLL has no resolvable name");
        return d;
    }
    if (path.isEmpty() || entry.isEmpty()) {
        d.error = QStringLiteral("legacy DLL '%1' is missing path or entry").arg(name);
        return d;
    }
    if (!QDir::isAbsolutePath(path)) {
        d.error = QStringLiteral("legacy DLL '%1' path is not absolute: %2").arg(name, path);
        return d;
    }
    if (QFileInfo(entry).isAbsolute() || QFileInfo(entry).fileName() != entry || entry == QLatin1String(".") ||
        entry == QLatin1String("..")) {
        d.error = QStringLiteral("legacy DLL '%1' entry must be a filename: %2").arg(name, entry);
        return d;
    }
    if (formats.isEmpty()) {
        d.error = QStringLiteral("legacy DLL '%1' has no formats").arg(name);
        return d;
    }
    d.dllPath = QDir(path).absoluteFilePath(entry);
    const QString canonicalDir = QFileInfo(path).canonicalFilePath();
    const QString canonicalDll = QFileInfo(d.dllPath).canonicalFilePath();
    if (canonicalDir.isEmpty() || canonicalDll.isEmpty() || !isPathInsideRoot(canonicalDll, canonicalDir)) {
        d.error = QStringLiteral("legacy DLL '%1' resolves outside its plugin directory").arg(name);
        return d;
    }
    d.extensionId = viewerMap.value(QStringLiteral("extension_id")).toString();
    d.name = name;
    d.extensions = formats;
    return d;
}
