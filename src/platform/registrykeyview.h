#pragma once
// A read-only view of one registry key across the sources of its root. HKCR is the user's classes, then the
// machine's file, then keys made up from the MIME database (suffixes, types, their open commands and thumbnailers).

#include "platform/core/win32error.h"
#include "platform/registry.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace glim::platform::registry_store {

struct SynthKey {
    bool exists = false;
    QList<QPair<QString, RegistryValue>> values;
    QStringList subKeys;
};

// A read-only view of one key across the sources of its root.
struct KeyView {
    quint32 error = win32::kSuccess;
    bool exists = false;
    QString stored;
    QList<QJsonObject> values; // in order of precedence
    QStringList subKeys;
    SynthKey synth;
};

KeyView viewKey(RegistryRoot root, const QString& rawPath);
// Sorts ignoring case and keeps the first spelling of names that differ only in case.
void dedupeNoCase(QStringList* list);
QString classesPath(const QString& path);

} // namespace glim::platform::registry_store
