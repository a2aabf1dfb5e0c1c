#pragma once
// What the viewer registry needs of the plug-in runtime: the library back-end that loads plug-in libraries and
// tracks the viewers they create, and the bridge that reads preview plug-ins out of the extension registry. The
// registry holds one; until the plug-in runtime provides its own, NoPluginRuntime stands for "no plug-ins".

#include "framework/viewerbase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ExtensionRegistry;
class QFileInfo;
class QObject;
class QWidget;
class ViewerManager;

// One legacy library viewer, checked and ready to be loaded when its first viewer is made.
struct LegacyDllDescriptor {
    QString extensionId;
    QString name;
    QString dllPath; // absolute
    QStringList extensions;
    QVariantMap viewerMap;
    QString error; // empty when valid
};

struct LoadedPluginViewer {
    QPointer<ViewerBase> viewer;
    QString error;
};

// Registers one canonical preview record with the registry; false with the refusal in *error.
using CanonicalPreviewRegistration = std::function<bool(ViewerManager& manager, QString* error)>;

class ViewerPluginRuntime {
public:
    virtual ~ViewerPluginRuntime() = default;

    // Library back-end.
    virtual bool hasLiveViewers() const = 0;
    virtual bool tracksViewer(const QObject* object) const = 0;
    virtual bool unloadAll(QString* error) = 0;
    virtual LoadedPluginViewer loadLegacyDescriptor(const LegacyDllDescriptor& descriptor, QWidget* parent) = 0;

    // Capability bridge over the extension registry.
    virtual QList<CanonicalPreviewRegistration> canonicalPreviewRegistrations(const ExtensionRegistry& registry) = 0;
    virtual QList<QVariantMap> collectLegacyViewers(bool includeDisabled, const ExtensionRegistry* registry) = 0;
    virtual LegacyDllDescriptor registerLegacyViewers(const QVariantMap& viewerMap, const QString& name) = 0;
    virtual QStringList retainedDllPackages(const ExtensionRegistry* registry) = 0;
    virtual QStringList legacyPluginFormats(bool includeDisabled, const ExtensionRegistry* registry) = 0;
    // The "name" of the enabled legacy converter that takes the file; empty when none does.
    virtual QString legacyConverterName(const QFileInfo& file, const ExtensionRegistry* registry) = 0;
};

// No plug-ins: nothing is tracked, nothing is offered.
class NoPluginRuntime : public ViewerPluginRuntime {
public:
    bool hasLiveViewers() const override { return false; }
    bool tracksViewer(const QObject*) const override { return false; }
    bool unloadAll(QString* error) override
    {
        if (error)
            error->clear();
        return true;
    }
    LoadedPluginViewer loadLegacyDescriptor(const LegacyDllDescriptor& d, QWidget*) override
    {
        return {nullptr, QStringLiteral("legacy DLL not found: %1").arg(d.dllPath)};
    }
    QList<CanonicalPreviewRegistration> canonicalPreviewRegistrations(const ExtensionRegistry&) override { return {}; }
    QList<QVariantMap> collectLegacyViewers(bool, const ExtensionRegistry*) override { return {}; }
    LegacyDllDescriptor registerLegacyViewers(const QVariantMap& viewerMap, const QString& name) override
    {
        LegacyDllDescriptor d;
        d.name = name;
        d.viewerMap = viewerMap;
        d.error = QStringLiteral("legacy DLL '%1' is missing path or entry").arg(name);
        return d;
    }
    QStringList retainedDllPackages(const ExtensionRegistry*) override { return {}; }
    QStringList legacyPluginFormats(bool, const ExtensionRegistry*) override { return {}; }
    QString legacyConverterName(const QFileInfo&, const ExtensionRegistry*) override { return {}; }
};

// The runtime that every new ViewerManager starts with: the plug-in viewer family installs its own at start-up;
// without one a manager starts with NoPluginRuntime.
void setPluginRuntimeFactory(std::function<std::unique_ptr<ViewerPluginRuntime>()> factory);
std::unique_ptr<ViewerPluginRuntime> makePluginRuntime();
