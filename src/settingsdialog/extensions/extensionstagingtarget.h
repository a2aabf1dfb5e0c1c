#pragma once
// What the settings commit needs of the extension state while it stages a transaction: open staging (saving the
// state for a rollback), stage references, formulate the registry value of the staged references, then either end
// staging after the registry was written by other means or restore the saved state.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class ExtensionStagingTarget {
public:
    virtual ~ExtensionStagingTarget() = default;

    // Opening twice keeps what is staged.
    virtual void beginStaging() = 0;
    virtual bool isStaging() const = 0;
    // Restores the state saved when staging opened; nothing when it is not open.
    virtual void discardStaging() = 0;
    // Ends staging after the registry was written; the next read takes the stored registry.
    virtual void commitStaging() = 0;
    // The staged references while staging is open, else the current ones.
    virtual QList<ExtensionRegistryReference> stagedRegistryItems() const = 0;
    // The value of "Plugins/registry" for the staged references; none with the error when it cannot be formed.
    virtual std::optional<QVariantList> formulateRegistry(QString* error) const = 0;
    virtual bool stageCanonicalPackage(const ExtensionRegistryReference& reference, const ExtensionRecord& record,
                                       QString* error) = 0;
    virtual bool stageLegacyReference(const ExtensionRegistryReference& reference, QString* error) = 0;
    // Adds or replaces the staged reference of that id.
    virtual bool storeReference(const ExtensionRegistryReference& reference, QString* error) = 0;
    virtual bool removeReference(const QString& id, QString* error) = 0;
};
