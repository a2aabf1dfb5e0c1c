#pragma once
// The per-extension override edits of the settings draft: text typed into a formats editor but not confirmed, the
// extensions overrides and resets, and the per-capability arguments overrides and their resets.

#include "plugins/extensiontypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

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
    QHash<QString, CapabilityLists>& capabilityOverrides() { return m_capabilityOverrides; }
    const QHash<QString, CapabilityLists>& capabilityOverrides() const { return m_capabilityOverrides; }
    QHash<QString, QSet<ExtensionCapability>>& capabilityResets() { return m_capabilityResets; }
    const QHash<QString, QSet<ExtensionCapability>>& capabilityResets() const { return m_capabilityResets; }

    void setExtensionsOverride(const QString& id, const QStringList& extensions);
    void resetExtensions(const QString& id);
    QStringList extensionsOverride(const QString& id) const { return m_extensionsOverrides.value(id); }
    QString pendingInput(const QString& id, ExtensionCapability capability) const;
    void setPendingInput(const QString& id, ExtensionCapability capability, const QString& text);
    QStringList effectiveExtensions(const QString& id, const QStringList& manifest, const QStringList& current) const;
    void setCapabilityOverride(const QString& id, ExtensionCapability capability, const QStringList& arguments);
    void resetCapabilityOverride(const QString& id, ExtensionCapability capability);
    bool hasCapabilityOverride(const QString& id, ExtensionCapability capability) const;
    QStringList capabilityOverride(const QString& id, ExtensionCapability capability) const;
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
