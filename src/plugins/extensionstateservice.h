#pragma once
// The extension state service: the one object through which the program reads and changes the installed plug-ins'
// state. It keeps two resolved views apart: the runtime registry (changed only by refresh and restoreState; its
// address never changes, the windows keep pointers to it) and the settings snapshot that the settings pages show
// and edit. Edits go through the state writer, straight to the store or, while staging is open, into its staged
// list; a rollback restores the settings view saved when staging opened. Mode 1 makes the store read-only (the
// standalone viewer's).

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionsourcecoordinator.h"
#include "plugins/extensionstatewriter.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

class ManifestReloadCache;
class QSettings;
struct PreparedExtensionState;

struct ExtensionRefreshSummary {
    bool ok = false;
    QStringList warnings;
    QStringList errors;
};

class ExtensionStateService : public QObject {
    Q_OBJECT
public:
    ExtensionStateService(QSettings* mainStore, ExtensionServiceContext context, int mode, QObject* parent = nullptr);
    ~ExtensionStateService() override;

    // Resolution.
    void reload(ExtensionServiceContext context);
    // The two halves of reload: the resolution of the given stored references (reads files, no settings object, any
    // thread) and taking its result (on the service's thread).
    static PreparedExtensionState prepareReload(ExtensionServiceContext context,
                                                QList<ExtensionRegistryReference> references,
                                                QStringList referenceWarnings);
    void applyReload(PreparedExtensionState prepared);
    void reloadWithPackageSelection(std::optional<PackageScanResult> selection);
    ExtensionRefreshSummary refresh();
    const ExtensionRegistry* currentState() const { return &m_runtime; }
    void restoreState(const ExtensionRegistry& saved);
    const ExtensionRegistry* currentSnapshot() const { return &m_snapshot; }
    // The last reload's or refresh's whole result, for the settings dialog.
    const ExtensionSourceRefreshResult* snapshotResult() const { return &m_lastResult; }
    const QList<ExtensionRegistryReference>* retainedReferences() const { return &m_retained; }
    QString installRoot() const;
    QString programVersion() const;
    const ExtensionReferenceStore& referenceStore() const { return m_store; }

    // Queries of the settings view.
    QList<ExtensionRegistryReference> retainedReferencesWithCapability(ExtensionCapability capability) const;
    std::optional<ManifestDefaults> manifestDefaults(QStringView id) const;
    std::optional<PropertyDefaults> propertyDefaults(QStringView id) const;
    std::optional<QStringList> argumentsOverride(QStringView id, ExtensionCapability capability) const;
    QList<ExtensionRegistryReference> references() const;
    QSet<QString> referenceIds() const;
    QMap<QString, QVariantMap> legacyPayloadMap() const;
    std::optional<QVariantMap> legacyPayloadData(QStringView id) const;
    void ensureReferencesLoaded() const;
    void invalidateReferences() const { m_referencesCache.reset(); }

    // Edits of stored references (a reference is made on demand for a shown record without one).
    bool setEnabled(QStringView id, bool enabled, QString* error = nullptr);
    bool setOrdering(QStringView id, ExtensionCapability capability, int ordering, QString* error = nullptr);
    bool setPreviewState(QStringView id, const ExtensionPreviewState& state, QString* error = nullptr);
    bool setControlState(QStringView id, const ExtensionControlState& state, QString* error = nullptr);
    bool setExtensionsOverride(QStringView id, const QStringList& extensions, QString* error = nullptr);
    bool resetExtensionsOverride(QStringView id, QString* error = nullptr);
    bool setArgumentsOverride(QStringView id, ExtensionCapability capability, const QStringList& arguments,
                              QString* error = nullptr);
    bool resetArgumentsOverride(QStringView id, ExtensionCapability capability, QString* error = nullptr);
    bool replaceLegacyPayload(QStringView id, const QVariantMap& payload, QString* error = nullptr);
    bool replaceUserControlAction(QStringView id, const UserControlAction& action, QString* error = nullptr);
    bool addUserControlAction(const UserControlAction& action, QString* newId = nullptr, QString* error = nullptr);
    bool addLegacyReference(LegacySource source, const QVariantMap& payload, QString* newId = nullptr,
                            QString* error = nullptr);
    bool removeExtension(QStringView id, QString* error = nullptr);

    // Staging.
    bool isStaging() const { return m_writer.isStaging(); }
    void beginStaging();
    void acceptStaging();
    bool commitStaging(QString* error = nullptr);
    void rollbackStaging();
    std::optional<QVariant> formulateRegistry(QString* error = nullptr) const;
    bool stageCanonicalPackage(const ExtensionRegistryReference& reference, const ExtensionRecord& record,
                               QString* error = nullptr);
    bool stagePackage(const ExtensionRegistryReference& reference, const ExtensionRecord& record,
                      bool keepExistingState, QString* error = nullptr);
    bool stageLegacyReference(const ExtensionRegistryReference& reference, QString* error = nullptr);
    bool ensureReferenceStaged(QStringView id);

    // The service behind a window's extension state object, or null.
    static const ExtensionStateService* fromObject(const QObject* object);

private:
    bool forward(QStringView id, bool ensure, const std::function<bool()>& edit);
    void clearSaved();

    ExtensionRegistry m_runtime;
    ExtensionRegistry m_snapshot;
    QList<ExtensionRegistryReference> m_retained;
    ExtensionReferenceStore m_store;
    ExtensionStateWriter m_writer;
    std::unique_ptr<ExtensionSourceCoordinator> m_coordinator;
    mutable std::optional<QList<ExtensionRegistryReference>> m_referencesCache;
    bool m_staging = false;
    std::unique_ptr<ExtensionRegistry> m_savedSnapshot;
    QList<ExtensionRegistryReference> m_savedRetained;
    QHash<QString, PropertyDefaults> m_propertyDefaults;
    QHash<QString, PropertyDefaults> m_savedPropertyDefaults;
    QHash<QString, ManifestDefaults> m_manifestDefaults;
    QHash<QString, ManifestDefaults> m_savedManifestDefaults;
    ExtensionSourceRefreshResult m_lastResult;
    // What the last applied reload read, for a refresh in the same turn of the event loop.
    std::shared_ptr<ManifestReloadCache> m_reloadRead;
    quint64 m_reloadReadGeneration = 0;
};
