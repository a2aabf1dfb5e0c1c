#pragma once
// The extension registry in its two roles. Over a settings store (constructed with QSettings* and a mode) it reads
// the stored references of "Plugins/registry" and keeps no copy: every call reads the settings anew; mode 1 makes it
// read-only. Default-constructed it is the in-memory list of resolved records that the extension state service keeps
// current and the viewer framework, the control bar and the runtime publisher read.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QSettings;

class ExtensionRegistry {
public:
    ExtensionRegistry() = default;
    ExtensionRegistry(QSettings* settings, int mode);

    // Stored references.
    QList<ExtensionRegistryReference> loadReferences(QStringList* warnings = nullptr) const;
    QVariantList rawItems() const;
    bool checkWritable(QString* error = nullptr) const;
    bool isReadOnly() const { return m_readOnly; }

    // Resolved records.
    static bool validateExtensionRecords(const QList<ExtensionRecord>& records, QStringList* errors = nullptr);
    bool setRecords(const QList<ExtensionRecord>& records, QStringList* errors = nullptr);
    QList<ExtensionRecord> records() const { return m_records; }
    QList<ExtensionRecord> recordsForCapability(ExtensionCapability capability, bool includeDisabled) const;
    std::optional<ExtensionRecord> findExtensionRecord(QStringView id) const;

private:
    QSettings* m_settings = nullptr;
    bool m_readOnly = false;
    QList<ExtensionRecord> m_records;
};

using ExtensionReferenceStore = ExtensionRegistry;

// The package roots of the enabled records, by ascending id, each once.
QStringList enabledPackageRoots(const ExtensionRegistry* registry);
