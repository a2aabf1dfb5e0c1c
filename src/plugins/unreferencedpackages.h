#pragma once
// Package folders of the install root that no stored reference points to: listed for the settings pages as disabled
// records, or, when they can't be loaded, are flagged by the scan or need a newer program, as retained references.
// They never reach the runtime.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/extensionservicecontext.h"

#include <QList>
#include <QStringList>

void addUnreferencedPackages(const ExtensionServiceContext& context, QList<ExtensionRecord>& records,
                             QList<ExtensionRegistryReference>& retained, QStringList& warnings);
