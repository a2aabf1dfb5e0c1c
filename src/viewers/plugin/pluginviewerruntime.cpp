#include "viewers/plugin/pluginviewerruntime.h"

#include "framework/builtinviewers.h"
#include "framework/viewermanager.h"
#include "plugins/dllbackend.h"
#include "plugins/extensionregistry.h"
#include "sdk/previewplugin.h"
#include "sdk/viewerbasev2.h"
#include "viewers/plugin/previewcapabilitybridge.h"
#include "viewers/plugin/viewerplugin4convert.h"
#include "viewers/plugin/viewerv2adapter.h"

QObject* makePluginViewer(QObject* root, int version, QObject* parentObject)
{
    QWidget* parent = qobject_cast<QWidget*>(parentObject);
    if (version == 3) {
        auto* iface = qobject_cast<PreviewPluginInterface*>(root);
        return iface ? iface->create(parent) : nullptr;
    }
    auto* iface = qobject_cast<PreviewPluginInterfaceV2*>(root);
    if (!iface)
        return nullptr;
    QWidget* widget = iface->create(parent);
    if (!widget)
        return nullptr;
    ViewerV2Adapter* adapter = createViewerV2Adapter(widget, parent);
    if (!adapter)
        delete widget;
    return adapter;
}

PluginViewerRuntime::PluginViewerRuntime() : m_dll(std::make_unique<DllBackend>(&makePluginViewer)) {}

PluginViewerRuntime::~PluginViewerRuntime() = default;

bool PluginViewerRuntime::hasLiveViewers() const
{
    return m_dll->hasActiveViewers();
}

bool PluginViewerRuntime::tracksViewer(const QObject* object) const
{
    return m_dll->ownsViewer(object);
}

bool PluginViewerRuntime::unloadAll(QString* error)
{
    return m_dll->unloadAll(error);
}

LoadedPluginViewer PluginViewerRuntime::loadLegacyDescriptor(const LegacyDllDescriptor& d, QWidget* parent)
{
    const DllViewerResult r = m_dll->loadLegacy(d.name, d.dllPath, d.extensions, d.viewerMap, parent);
    return {qobject_cast<ViewerBase*>(r.viewer.data()), r.error};
}

QList<CanonicalPreviewRegistration> PluginViewerRuntime::canonicalPreviewRegistrations(const ExtensionRegistry& registry)
{
    QList<CanonicalPreviewRegistration> out;
    DllBackend* dll = m_dll.get();
    const QList<ExtensionRecord> records = registry.recordsForCapability(ExtensionCapability::Preview, false);
    for (const ExtensionRecord& r : records) {
        if (r.executionContract != ExecutionContract::CanonicalV1)
            continue;
        out << [r, dll](ViewerManager& manager, QString* error) {
            return PreviewCapabilityBridge::registerRecord(r, manager, *dll, error);
        };
    }
    return out;
}

QList<QVariantMap> PluginViewerRuntime::collectLegacyViewers(bool includeDisabled, const ExtensionRegistry* registry)
{
    return registry ? PreviewCapabilityBridge::collectLegacyViewers(includeDisabled, *registry) : QList<QVariantMap>();
}

LegacyDllDescriptor PluginViewerRuntime::registerLegacyViewers(const QVariantMap& viewerMap, const QString& name)
{
    return PreviewCapabilityBridge::describeLegacyDll(viewerMap, name);
}

QStringList PluginViewerRuntime::retainedDllPackages(const ExtensionRegistry* registry)
{
    return enabledPackageRoots(registry);
}

QStringList PluginViewerRuntime::legacyPluginFormats(bool includeDisabled, const ExtensionRegistry* registry)
{
    return ::legacyPluginFormats(includeDisabled, registry);
}

QString PluginViewerRuntime::legacyConverterName(const QFileInfo& file, const ExtensionRegistry* registry)
{
    return legacyPluginsForFile(file, false, registry).value(QStringLiteral("name")).toString();
}

void installPluginViewerFamily()
{
    setPluginRuntimeFactory([] { return std::make_unique<PluginViewerRuntime>(); });
    setConverterViewerFactory([](QWidget* parent, const ExtensionRegistry* registry) -> ViewerBase* {
        return new ViewerPlugin4Convert(parent, registry);
    });
}
