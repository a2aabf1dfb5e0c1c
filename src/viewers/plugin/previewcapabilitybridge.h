#pragma once
// Turns the Preview capability of extension records into viewer types: canonical records become a library viewer
// (through DllBackend) or a ProcessPreviewViewer each; legacy library plug-ins are described and checked here for
// the framework's own registration.

#include "framework/viewerpluginruntime.h"
#include "plugins/extensionrecord.h"
#include "plugins/extensionrecordhelpers.h"

#include <QList>
#include <QVariantMap>

class DllBackend;
class ExtensionRegistry;
class ViewerManager;

class PreviewCapabilityBridge {
public:
    static bool registerRecord(const ExtensionRecord& record, ViewerManager& manager, DllBackend& backend,
                               QString* error);
    static QList<QVariantMap> collectLegacyViewers(bool includeDisabled, const ExtensionRegistry& registry);
    static QStringList legacyViewerNames(bool includeDisabled, const ExtensionRegistry& registry);
    static LegacyDllDescriptor describeLegacyDll(const QVariantMap& viewerMap, const QString& name);
};
