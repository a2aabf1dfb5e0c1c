#pragma once
// Small pieces of the Properties page that need no widgets: its records in the inspector's order, the arguments as
// shown (the entry script first, as the plug-in is started), and the detail of a retained reference.

#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"

#include "plugins/extensionrecord.h"

#include <QList>

#include <optional>

namespace glim_settings_plugin::property_page {

// Every record with the Property capability, disabled ones too, by their Property ordering (stable).
QList<const ExtensionRecord*> propertyRecords(const QList<ExtensionRecord>& records);
// The Property invocation's entry script (when the record has one), then the arguments.
QStringList shownArguments(const QList<ExtensionRecord>* records, const QString& id, const QStringList& arguments);
QStringList shownArguments(const QString& entry, const QStringList& arguments);
// What the detail panel shows of a retained reference: why it is unavailable, its id and where it was.
CapabilityDetailData retainedDetail(const PropertyEntry& entry, int theme);

} // namespace glim_settings_plugin::property_page
