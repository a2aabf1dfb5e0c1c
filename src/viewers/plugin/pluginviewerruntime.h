#pragma once
// The plug-in runtime behind ViewerManager: the library back-end with the viewer maker of both interface versions,
// and the preview capability bridge over the extension registry.

#include "framework/viewerpluginruntime.h"

#include <memory>

class DllBackend;

class PluginViewerRuntime : public ViewerPluginRuntime {
public:
    PluginViewerRuntime();
    ~PluginViewerRuntime() override;

    bool hasLiveViewers() const override;
    bool tracksViewer(const QObject* object) const override;
    bool unloadAll(QString* error) override;
    LoadedPluginViewer loadLegacyDescriptor(const LegacyDllDescriptor& descriptor, QWidget* parent) override;
    QList<CanonicalPreviewRegistration> canonicalPreviewRegistrations(const ExtensionRegistry& registry) override;
    QList<QVariantMap> collectLegacyViewers(bool includeDisabled, const ExtensionRegistry* registry) override;
    LegacyDllDescriptor registerLegacyViewers(const QVariantMap& viewerMap, const QString& name) override;
    QStringList retainedDllPackages(const ExtensionRegistry* registry) override;
    QStringList legacyPluginFormats(bool includeDisabled, const ExtensionRegistry* registry) override;
    QString legacyConverterName(const QFileInfo& file, const ExtensionRegistry* registry) override;

    DllBackend& dllBackend() const { return *m_dll; }

private:
    std::unique_ptr<DllBackend> m_dll;
};

// Makes the viewer of a plug-in root object: version 3 through PreviewPluginInterface, version 2 through
// PreviewPluginInterfaceV2 wrapped in a ViewerV2Adapter. Null when the object offers no such viewer.
QObject* makePluginViewer(QObject* root, int version, QObject* parent);

// Installs the runtime for every new ViewerManager and the converter viewer's factory.
void installPluginViewerFamily();
