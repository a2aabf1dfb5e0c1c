#pragma once
// The resolved extension registry: the in-memory list of records that the extension state service keeps current
// and the viewer framework, the control bar and the runtime publisher read. The stored references live in
// ExtensionReferenceStore.

#include "plugins/extensionrecord.h"
#include "plugins/extensionreferencestore.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QSettings;

class ExtensionRegistry {
public:
    ExtensionRegistry() = default;
    // Older form for callers that still read stored references through the registry; forwards to the store.
    ExtensionRegistry(QSettings* settings, int mode) : m_settings(settings), m_mode(mode) {}
    QList<ExtensionRegistryReference> loadReferences(QStringList* warnings = nullptr) const
    {
        return ExtensionReferenceStore(m_settings, m_mode).loadReferences(warnings);
    }
    bool checkWritable(QString* error = nullptr) const
    {
        return ExtensionReferenceStore(m_settings, m_mode).checkWritable(error);
    }

    // Resolved records.
    static bool validateExtensionRecords(const QList<ExtensionRecord>& records, QStringList* errors = nullptr);
    bool setRecords(const QList<ExtensionRecord>& records, QStringList* errors = nullptr);
    QList<ExtensionRecord> records() const { return m_records; }
    QList<ExtensionRecord> recordsForCapability(ExtensionCapability capability, bool includeDisabled) const;
    // The same records in the same order, without copying them; valid until the content changes.
    QList<const ExtensionRecord*> recordPointersForCapability(ExtensionCapability capability,
                                                              bool includeDisabled) const;
    std::optional<ExtensionRecord> findExtensionRecord(QStringView id) const;
    // Replaces the record with exactly the same id in place, or appends it; refuses an invalid id.
    bool upsertRecord(const ExtensionRecord& record, QString* error = nullptr);

private:
    QSettings* m_settings = nullptr;
    int m_mode = 0;
    QList<ExtensionRecord> m_records;
};

// The package roots of the enabled records, by ascending id, each once.
QStringList enabledPackageRoots(const ExtensionRegistry* registry);
