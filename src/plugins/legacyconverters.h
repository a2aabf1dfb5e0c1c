#pragma once
// The lookups over the older converter plug-ins (legacy contract, process back-end, Preview): their maps in the
// registry's Preview order, the suffixes they take, and the one that takes a file. The viewer framework registers
// "Plugin_Convert" from them, the converter viewer picks its converter, and the window reads a converter's stored
// bars and window size.

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class ExtensionRegistry;

QList<QVariantMap> legacyConvertPluginMaps(bool includeDisabled, const ExtensionRegistry* registry);
QStringList legacyPluginFormats(bool includeDisabled, const ExtensionRegistry* registry);
// The first converter whose formats hold the file's suffix (any case); empty for a folder, a file without a suffix,
// a null registry or when none does.
QVariantMap legacyPluginsForFile(const QFileInfo& file, bool includeDisabled, const ExtensionRegistry* registry);
