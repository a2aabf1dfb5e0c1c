#include "settingsdialog/extensions/capabilityoverridedraft.h"

void CapabilityOverrideDraft::setExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_extensionsOverrides.insert(id, extensions);
    m_extensionsResets.remove(id);
}

void CapabilityOverrideDraft::resetExtensions(const QString& id)
{
    m_extensionsOverrides.remove(id);
    m_extensionsResets.insert(id);
}

QString CapabilityOverrideDraft::pendingInput(const QString& id, ExtensionCapability capability) const
{
    return m_pendingInputs.value(id).value(capability);
}

void CapabilityOverrideDraft::setPendingInput(const QString& id, ExtensionCapability capability, const QString& text)
{
    if (id.isEmpty())
        return;
    if (text.trimmed().isEmpty()) {
        auto it = m_pendingInputs.find(id);
        if (it == m_pendingInputs.end())
            return;
        it->remove(capability);
        if (it->isEmpty())
            m_pendingInputs.erase(it);
        return;
    }
    m_pendingInputs[id].insert(capability, text);
}

QStringList CapabilityOverrideDraft::effectiveExtensions(const QString& id, const QStringList& manifest,
                                                         const QStringList& current) const
{
    if (m_extensionsResets.contains(id))
        return manifest;
    const auto it = m_extensionsOverrides.constFind(id);
    return it != m_extensionsOverrides.cend() ? *it : current;
}

void CapabilityOverrideDraft::setCapabilityOverride(const QString& id, ExtensionCapability capability,
                                                    const QStringList& arguments)
{
    m_capabilityOverrides[id].insert(capability, arguments);
    auto it = m_capabilityResets.find(id);
    if (it != m_capabilityResets.end()) {
        it->remove(capability);
        if (it->isEmpty())
            m_capabilityResets.erase(it);
    }
}

void CapabilityOverrideDraft::resetCapabilityOverride(const QString& id, ExtensionCapability capability)
{
    auto it = m_capabilityOverrides.find(id);
    if (it != m_capabilityOverrides.end()) {
        it->remove(capability);
        if (it->isEmpty())
            m_capabilityOverrides.erase(it);
    }
    m_capabilityResets[id].insert(capability);
}

bool CapabilityOverrideDraft::hasCapabilityOverride(const QString& id, ExtensionCapability capability) const
{
    const auto it = m_capabilityOverrides.constFind(id);
    return it != m_capabilityOverrides.cend() && it->contains(capability);
}

QStringList CapabilityOverrideDraft::capabilityOverride(const QString& id, ExtensionCapability capability) const
{
    return m_capabilityOverrides.value(id).value(capability);
}

void CapabilityOverrideDraft::removeId(const QString& id)
{
    m_pendingInputs.remove(id);
    m_extensionsOverrides.remove(id);
    m_extensionsResets.remove(id);
    m_capabilityOverrides.remove(id);
    m_capabilityResets.remove(id);
}

void CapabilityOverrideDraft::clear()
{
    m_pendingInputs.clear();
    m_extensionsOverrides.clear();
    m_extensionsResets.clear();
    m_capabilityOverrides.clear();
    m_capabilityResets.clear();
}
