#pragma once
// Applies the settings pages' plug-in changes to the stored registry references. Direct mode changes one stored
// reference at a time; staging copies the stored references once, changes the copy (remembering which ids were
// stored, changed or removed) and later merges them into the stored list in one write, or drops them.

#include "plugins/extensionreferencestore.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class ExtensionStateWriter {
public:
    using Change = std::function<bool(ExtensionRegistryReference&)>;

    explicit ExtensionStateWriter(ExtensionReferenceStore* store);

    bool isStaging() const { return m_staging; }
    void beginStaging();
    bool commitStaging(QString* error = nullptr);
    void discardStaging();
    void endStaging();
    QList<ExtensionRegistryReference> references() const;
    // The registry list the current state would store; nothing while the store refuses writes.
    std::optional<QVariant> stagedRegistryItems(QString* error = nullptr) const;

    bool storeReference(const ExtensionRegistryReference& reference, QString* error = nullptr);
    bool removeReference(QStringView id, QString* error = nullptr);
    // Runs `change` on the reference with exactly this id; its refusal leaves everything as it was.
    bool updateReference(QStringView id, const Change& change, QString* error = nullptr);

    bool setEnabled(QStringView id, bool enabled, QString* error = nullptr);
    bool setOrdering(QStringView id, ExtensionCapability capability, int ordering, QString* error = nullptr);
    bool setPreviewState(QStringView id, const ExtensionPreviewState& state, QString* error = nullptr);
    bool setControlState(QStringView id, const ExtensionControlState& state, QString* error = nullptr);

    // Overrides: a canonical reference keeps them beside its manifest's values (a reset returns to those); a legacy
    // one keeps them in its payload under its old list's keys and can't be reset.
    bool setExtensionsOverride(QStringView id, const QStringList& extensions, QString* error = nullptr);
    bool resetExtensionsOverride(QStringView id, QString* error = nullptr);
    bool setArgumentsOverride(QStringView id, ExtensionCapability capability, const QStringList& arguments,
                              QString* error = nullptr);
    bool resetArgumentsOverride(QStringView id, ExtensionCapability capability, QString* error = nullptr);
    std::optional<QStringList> argumentsOverride(QStringView id, ExtensionCapability capability) const;

    // References without a package: older plug-in entries and the user's own control actions.
    bool addLegacyReference(LegacySource source, const QVariantMap& payload, QString* newId = nullptr,
                            QString* error = nullptr);
    bool replaceLegacyPayload(QStringView id, const QVariantMap& payload, QString* error = nullptr);
    bool addUserControlAction(const UserControlAction& action, QString* newId = nullptr, QString* error = nullptr);
    bool replaceUserControlAction(QStringView id, const UserControlAction& action, QString* error = nullptr);

private:
    void resetStaging();
    void touch(const QString& id);

    ExtensionReferenceStore* m_store;
    bool m_staging = false;
    QList<ExtensionRegistryReference> m_staged;
    QVariantList m_baseItems;
    QSet<QString> m_touched;
    QSet<QString> m_removed;
};

// The reference's effective extension list is empty (action, override or payload; a canonical reference without an
// override never is).
bool hasEmptyExtensionList(const ExtensionRegistryReference& reference);
void disableIfNoExtensions(ExtensionRegistryReference& reference);
void removeDiagnosticsContaining(ExtensionRegistryReference& reference, QStringView text);
