#pragma once
// The Preview records as they would be after the settings commit: the current ones, the prepared candidates and the
// references the user switched on, with the draft's edits applied and only the enabled ones kept. Two of them under
// one viewer name would hide each other, so the check before a commit and the commit itself refuse that.

#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagedeployer.h"

#include <QList>

class ExtensionStateService;

// Reads the service (when given, else `records`), loads the candidates' manifests; changes none of its inputs.
QList<ExtensionRecord> effectivePreviewRecords(const ExtensionStateService* service,
                                               const QList<ExtensionRecord>* records,
                                               const QList<ExtensionRegistryReference>* references,
                                               const QList<glim_plugin::PreparedPackage>& candidates,
                                               const ExtensionSettingsDraft& draft);
