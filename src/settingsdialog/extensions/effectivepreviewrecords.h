#pragma once
// The Preview records as they would be after the settings commit: the current ones, the prepared candidates and the
// references the user switched on, with the draft's edits applied and only the enabled ones kept. Two of them under
// one viewer name would hide each other, so the check before a commit and the commit itself refuse that.

#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagedeployer.h"

#include <QList>

#include <functional>
#include <optional>

class ExtensionStateService;

// The manifest of a canonical reference (a candidate's or a stored one); empty when it has none.
using ReferencedManifest = std::function<std::optional<ExtensionRecord>(const ExtensionRegistryReference&)>;

// Reads the service (when given, else `records`) and takes the canonical manifests from manifestOf; changes none of
// its inputs and reads no file itself.
QList<ExtensionRecord> effectivePreviewRecords(const ExtensionStateService* service,
                                               const QList<ExtensionRecord>* records,
                                               const QList<ExtensionRegistryReference>* references,
                                               const QList<glim_plugin::PreparedPackage>& candidates,
                                               const ExtensionSettingsDraft& draft,
                                               const ReferencedManifest& manifestOf);

// The canonical references whose manifests effectivePreviewRecords asks for: the candidates' and those of the stored
// references the draft switches on (none pending deletion).
QList<ExtensionRegistryReference> referencesWithManifests(const ExtensionStateService* service,
                                                          const QList<ExtensionRegistryReference>* references,
                                                          const QList<glim_plugin::PreparedPackage>& candidates,
                                                          const ExtensionSettingsDraft& draft);

// Reads the manifest a canonical reference names (its package root and relative path); for a worker.
std::optional<ExtensionRecord> loadReferencedManifest(const ExtensionRegistryReference& ref);
