/*
 * Splits the checking of a manifest into steps that return bool and share the parsed object, the
 * load context and the error list. Most steps also write into the same ExtensionRecord, so it
 * builds up from one call to the next. The steps depend on each other through their parameters,
 * which fixes part of their order. The override checks stand apart: they take lists of strings
 * instead of a manifest.
 */
#pragma once
// The checks of a canonical "plugin.json" (already parsed), each filling its fields of the record and stopping at
// its first error, and the checks of the user's overrides, which apply the same rules to typed or stored lists.

#include "plugins/extensionrecord.h"
#include "plugins/manifestloader.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>

bool validateTopLevelFields(const QJsonObject& manifest, const ManifestLoadContext& context, QStringList& warnings,
                            QStringList& errors);
bool validateManifestIdentity(const QJsonObject& manifest, const ManifestLoadContext& context, ExtensionRecord& record,
                              QStringList& errors);
bool validateBackend(const QJsonObject& manifest, const ManifestLoadContext& context, ExtensionRecord& record,
                     QStringList& errors);
// Has to run before validateInvocations, which reads the `declared` set that is handed out here.
bool validateCapabilities(const QJsonObject& manifest, const ManifestLoadContext& context, ExtensionRecord& record,
                          QSet<QString>& declared, QStringList& warnings, QStringList& errors);
bool validateCloseAfterSuccess(const QJsonObject& manifest, const ManifestLoadContext& context, ExtensionRecord& record,
                               QStringList& errors);
bool validateExtensions(const QJsonObject& manifest, const ManifestLoadContext& context, ExtensionRecord& record,
                        QStringList& errors);
bool validateInvocations(const QJsonObject& manifest, const ManifestLoadContext& context, const QString& packageRoot,
                         const QSet<QString>& declared, ExtensionRecord& record, QStringList& warnings,
                         QStringList& errors);
// Handles a single invocation of one capability and writes to `out`, not to a record. It takes the
// backend as an argument, so the backend must be known by then.
bool parseInvocation(const QJsonObject& invocation, const QJsonObject& root, const ManifestLoadContext& context,
                     const QString& packageRoot, ExtensionBackend backend, ExtensionCapability capability,
                     ExtensionInvocation& out, QStringList& warnings, QStringList& errors);

bool validateExtensionsOverride(const QSet<ExtensionCapability>& capabilities, const QStringList& values,
                                QStringList* normalized = nullptr, QStringList* errors = nullptr);
// The record is const here: an accepted list comes back through `normalized`, and storing it is
// left to the caller.
bool validateArgumentsOverride(const ExtensionRecord& record, ExtensionCapability capability, const QStringList& values,
                               QStringList* normalized = nullptr, QStringList* errors = nullptr);
