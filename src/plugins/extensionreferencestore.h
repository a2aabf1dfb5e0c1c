#pragma once
// The settings-backed store of extension registry references ("Plugins/registry" in the main store). It keeps no
// copy: every call reads the settings anew, so two stores over one settings object always agree. Writes are refused
// while a package transaction is pending, a write of exactly what is stored sets and flushes nothing, and a write the
// settings cannot flush is undone. Mode 1 is read-only: the final write step reports success without touching the
// settings.

#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// How the registry code flushes a settings object and learns whether that worked. Replaceable so that a failing
// flush can be shown where file modes can't stop a write (a process running as root).
using RegistryPersistFn = std::function<QSettings::Status(QSettings&)>;
QSettings::Status persistRegistrySettings(QSettings& settings);
// Installs a replacement (an empty function puts the plain sync back); returns the previous one.
RegistryPersistFn setRegistryPersistFn(RegistryPersistFn fn);

class ExtensionReferenceStore {
public:
    ExtensionReferenceStore(QSettings* settings, int mode);

    bool isReadOnly() const { return m_readOnly; }
    QSettings* settings() const { return m_settings; }

    QList<ExtensionRegistryReference> loadReferences(QStringList* warnings = nullptr) const;
    QVariantList rawItems() const;

    static std::optional<QVariantList> serializeReferences(const QList<ExtensionRegistryReference>& references,
                                                           QString* error = nullptr);
    static std::optional<QVariantList> mergeReferences(const QVariantList& raw,
                                                       const QList<ExtensionRegistryReference>& references,
                                                       const QSet<QString>& removedIds, QString* error = nullptr);

    bool checkWritable(QString* error = nullptr) const;
    bool replaceAll(const QList<ExtensionRegistryReference>& references, QString* error = nullptr);
    bool upsertReference(const ExtensionRegistryReference& reference, QString* error = nullptr);
    bool upsertReferences(const QList<ExtensionRegistryReference>& references, QString* error = nullptr);
    bool removeReference(QStringView id, QString* error = nullptr);
    // The write step of every writing operation: the gate, the write, the flush, the undo on failure.
    bool saveRawItems(const QVariantList& items, QString* error = nullptr);

private:
    QSettings* m_settings = nullptr;
    bool m_readOnly = false;
};
