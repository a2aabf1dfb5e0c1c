#pragma once
// The per-extension override edits of the settings draft: text typed into a formats editor but not confirmed, the
// extensions overrides and resets, and the per-capability arguments overrides and their resets. An id is never both
// overridden and reset; no empty inner container is left behind.

#include "plugins/extensionrecord.h"
#include "plugins/extensiontypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ExtensionStateService;

// The answer of staging one override edit.
struct OverrideStageResult {
    bool accepted = false;
    QStringList extensions; // validated
    QStringList arguments;  // validated
    QString entry;          // the invocation's entry for the capability, empty without one
    bool extensionsChanged = false;
    bool extensionsReset = false;
    bool argumentsChanged = false;
    bool argumentsReset = false;
};

using ExtensionRecordLookup = std::function<std::optional<ExtensionRecord>(const QString&)>;

class CapabilityOverrideDraft {
public:
    using CapabilityTexts = QHash<ExtensionCapability, QString>;
    using CapabilityLists = QHash<ExtensionCapability, QStringList>;

    QHash<QString, CapabilityTexts>& pendingInputs() { return m_pendingInputs; }
    const QHash<QString, CapabilityTexts>& pendingInputs() const { return m_pendingInputs; }
    QHash<QString, QStringList>& extensionsOverrides() { return m_extensionsOverrides; }
    const QHash<QString, QStringList>& extensionsOverrides() const { return m_extensionsOverrides; }
    QSet<QString>& extensionsResets() { return m_extensionsResets; }
    const QSet<QString>& extensionsResets() const { return m_extensionsResets; }
    // The arguments overrides per id and capability, and their reset marks (also named argumentsOverrides and
    // argumentsResets).
    QHash<QString, CapabilityLists>& capabilityOverrides() { return m_capabilityOverrides; }
    const QHash<QString, CapabilityLists>& capabilityOverrides() const { return m_capabilityOverrides; }
    QHash<QString, QSet<ExtensionCapability>>& capabilityResets() { return m_capabilityResets; }
    const QHash<QString, QSet<ExtensionCapability>>& capabilityResets() const { return m_capabilityResets; }
    const QHash<QString, CapabilityLists>& argumentsOverrides() const { return m_capabilityOverrides; }
    const QHash<QString, QSet<ExtensionCapability>>& argumentsResets() const { return m_capabilityResets; }

    void setExtensionsOverride(const QString& id, const QStringList& extensions);
    void resetExtensions(const QString& id);
    bool hasExtensionsOverride(const QString& id) const { return m_extensionsOverrides.contains(id); }
    bool isExtensionsReset(const QString& id) const { return m_extensionsResets.contains(id); }
    QStringList extensionsOverride(const QString& id) const { return m_extensionsOverrides.value(id); }
    QString pendingInput(const QString& id, ExtensionCapability capability) const;
    // Ignored for an empty id; blank text removes the entry, other text is kept as typed.
    void setPendingInput(const QString& id, ExtensionCapability capability, const QString& text);
    // The manifest list when the id is reset, else its override, else the current list.
    QStringList effectiveExtensions(const QString& id, const QStringList& manifest, const QStringList& current) const;
    void setCapabilityOverride(const QString& id, ExtensionCapability capability, const QStringList& arguments);
    void resetCapabilityOverride(const QString& id, ExtensionCapability capability);
    bool hasCapabilityOverride(const QString& id, ExtensionCapability capability) const;
    bool isCapabilityReset(const QString& id, ExtensionCapability capability) const;
    QStringList capabilityOverride(const QString& id, ExtensionCapability capability) const;
    QStringList effectiveCapabilityValue(const QString& id, ExtensionCapability capability, const QStringList& manifest,
                                         const QStringList& current) const;

    // Validates one edit of a canonical plug-in's extensions and one capability's arguments against its record and
    // records the difference from the manifest defaults (an override, or a reset when they are equal). A refused
    // list is still recorded as edited, so the page keeps showing it.
    OverrideStageResult stage(const QList<ExtensionRecord>* records, const ExtensionStateService* service,
                              const QString& id, ExtensionCapability capability, const QStringList& extensions,
                              const QStringList& arguments, bool compareRawArguments, QStringList* errorsOut,
                              const ExtensionRecordLookup& recordLookup);
    // Writes the resets and lists of the ids not pending deletion; false with the service's error at the first
    // refused write. True without a service.
    bool applyTo(ExtensionStateService* service, const QSet<QString>& pendingDeletions, QString* error) const;

    // Drops every entry of the id.
    void removeId(const QString& id);
    void clear();

private:
    QHash<QString, CapabilityTexts> m_pendingInputs;
    QHash<QString, QStringList> m_extensionsOverrides;
    QSet<QString> m_extensionsResets;
    QHash<QString, CapabilityLists> m_capabilityOverrides;
    QHash<QString, QSet<ExtensionCapability>> m_capabilityResets;
};

// The four override groups written into the service in order (extension resets, extension lists, argument
// resets, argument lists), skipping ids pending deletion; true without a service.
bool applyCapabilityOverrides(ExtensionStateService* service, const QSet<QString>& extensionsResets,
                              const QHash<QString, QStringList>& extensionsOverrides,
                              const QHash<QString, QSet<ExtensionCapability>>& argumentsResets,
                              const QHash<QString, QHash<ExtensionCapability, QStringList>>& argumentsOverrides,
                              const QSet<QString>& pendingDeletions, QString* error);

// The record with exactly that id in the list, or none.
std::optional<ExtensionRecord> findRecordIn(const QList<ExtensionRecord>* records, const QString& id);
