#pragma once
// The registry of viewer types: name -> descriptor and factory. One instance serves the process; the static
// operations answer with fixed defaults while none exists. Candidates for a file rank by descending "__priority",
// then by registration order.

#include "framework/viewerfactory.h"
#include "framework/viewerpluginruntime.h"

#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class ExtensionRegistry;
class ViewerBase;

struct ViewerEntry {
    ViewerDescriptor descriptor;
    ViewerFactory factory;
    // "extensions" in lower case and sorted, for the per-file lookups. The text family's 700 suffixes come sorted
    // and in lower case already, so they are taken as they are instead of hashed one by one at start.
    QStringList lowerExtensions;
    bool takesSuffix(const QString& lowerSuffix) const;
};

// Registers one built-in row through ViewerManager::registerViewerStatic. A stand-in's descriptor says so
// ("__stand_in"), so that nothing offers a switch to a viewer that isn't there.
bool registerInternalViewer(const QString& name, const QStringList& suffixes, int priority, ViewerFactory::Match match,
                            ViewerFactory::Create create, bool standIn = false);

class ViewerManager : public QObject {
    Q_OBJECT
public:
    explicit ViewerManager(QObject* parent = nullptr);
    ~ViewerManager() override;

    static ViewerManager* instance();

    // Static front over the process-wide instance.
    static bool hasViewer(const QString& name);
    static QString getPreferredViewer(const QFileInfo& file);
    static QString getDisplayName(const QString& name, const QFileInfo& file);
    static QStringList getViewersForFile(const QFileInfo& file);
    static QStringList getViewersForExt(const QString& suffix);
    static QList<ViewerDescriptor> getAllDescriptors();
    static const ViewerDescriptor& getDescriptor(const QString& name);
    static QStringList getExtensions(const QString& name);
    static int getPriority(const QString& name);
    static ViewerBase* createInstanceByName(const QString& name, QWidget* parent);
    static bool registerViewerStatic(const ViewerDescriptor& descriptor, ViewerFactory factory);
    static void unregisterViewer(const QString& name);
    static void clearViewers();

    bool registerViewer(const ViewerDescriptor& descriptor, ViewerFactory factory);
    void clearViewersImpl();

    // Loading (each empties the registry first; refused while a plug-in library viewer lives).
    bool load();
    bool loadBuiltInOnly(const ExtensionRegistry* registry);
    bool reload(const ExtensionRegistry* registry);
    bool rebuild(const ExtensionRegistry* registry, bool withPlugins);
    void loadPluginAdaptersOnly();
    bool hasActiveDllViewers() const;
    bool isDllViewer(QObject* root) const;
    void clearSystemViewerCache();

    // The plug-in runtime behind the plug-in viewers (NoPluginRuntime until one is set).
    void setPluginRuntime(std::unique_ptr<ViewerPluginRuntime> runtime);
    ViewerPluginRuntime& pluginRuntime() const { return *m_runtime; }
    const ExtensionRegistry* extensionRegistry() const { return m_extensionRegistry; }

    // Receives the plug-in package folders and the data folder for the syntax repository at every rebuild.
    using SyntaxRootsHandler = std::function<void(const QStringList& extraRoots, const QString& dataDir)>;
    void setSyntaxRootsHandler(SyntaxRootsHandler handler) { m_syntaxRootsHandler = std::move(handler); }
    QStringList syntaxRoots() const { return m_syntaxRoots; }
    // Process-wide receiver of the same roots, installed by the family that owns the syntax repository.
    static void setSyntaxRootsSink(SyntaxRootsHandler sink);

private:
    bool hasViewerImpl(const QString& name) const;
    QString getPreferredViewerImpl(const QFileInfo& file) const;
    QString getDisplayNameImpl(const QString& name, const QFileInfo& file) const;
    QStringList getViewersForFileImpl(const QFileInfo& file) const;
    QStringList getViewersForExtImpl(const QString& suffix) const;
    QList<ViewerDescriptor> getAllDescriptorsImpl() const;
    const ViewerDescriptor& getDescriptorImpl(const QString& name) const;
    QStringList getExtensionsImpl(const QString& name) const;
    int getPriorityImpl(const QString& name) const;
    ViewerBase* createInstance(const QString& name, QWidget* parent) const;
    void unregisterViewerImpl(const QString& name);

    void loadInternal(bool withPlugins);
    void loadDllPlugins();

    QHash<QString, ViewerEntry> m_registry;
    const ExtensionRegistry* m_extensionRegistry = nullptr;
    std::unique_ptr<ViewerPluginRuntime> m_runtime;
    quint64 m_registrationCounter = 0;
    static SyntaxRootsHandler& syntaxRootsSink();
    SyntaxRootsHandler m_syntaxRootsHandler;
    QStringList m_syntaxRoots;
};
