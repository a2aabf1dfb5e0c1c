#pragma once
// Turns the Preview capability of extension records into viewer types: canonical records become a library viewer
// (through DllBackend) or a ProcessPreviewViewer each; legacy library plug-ins are described and checked here for
// the framework's own registration.

#include "framework/viewerpluginruntime.h"
#include "plugins/extensionrecord.h"

#include <QList>
#include <QVariantMap>

class DllBackend;
class ExtensionRegistry;
class ViewerManager;

bool isLegacyDllPreview(const ExtensionRecord& record);
bool isLegacyConvertPreview(const ExtensionRecord& record);
// The older description of a legacy plug-in viewer ("name", "type", "path", "entry", "formats", "args", ...).
QVariantMap legacyViewerMapFromRecord(const ExtensionRecord& record);

class PreviewCapabilityBridge {
public:
    static bool registerRecord(const ExtensionRecord& record, ViewerManager& manager, DllBackend& backend,
                               QString* error);
    static QList<QVariantMap> collectLegacyViewers(bool includeDisabled, const ExtensionRegistry& registry);
    static QStringList legacyViewerNames(bool includeDisabled, const ExtensionRegistry& registry);
    static LegacyDllDescriptor describeLegacyDll(const QVariantMap& viewerMap, const QString& name);
};
