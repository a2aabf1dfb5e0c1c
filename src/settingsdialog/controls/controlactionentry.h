#pragma once
// The Controls page's record of one control (a built-in switch, a custom action, a plug-in control or a stored
// reference whose package can't be used), and the pure steps that make them: the built-in trio, a custom action's
// shown values, and the entries of the records and the custom actions.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <utility>

using ControlActionPair = std::pair<QString, UserControlAction>;

// The list row of a custom action still being written.
inline const QString kNewControlRow = QStringLiteral("custom:new");

struct ControlActionEntry {
    enum Kind : int { Builtin = 0, UserAction = 1, Canonical = 2, Retained = 3 };

    int kind = UserAction;
    QString id;
    QString builtinKey; // "open_with_default", "reveal_in_explorer" or "same_type_navigation"
    bool enabled = true;
    bool closeAfterSuccess = true;
    bool retained = false;
    bool registered = false; // the id is a stored registry reference
    UserControlAction action;
    QVariantMap state;    // "enabled" and "extensions" as loaded and as routed changes left them
    QVariantMap metadata; // what the list, the detail and the search show

    // Empty for a built-in entry, "Unavailable", "Custom", else "Enabled" or "Disabled".
    QString stateText() const;
};

bool operator==(const UserControlAction& a, const UserControlAction& b);
inline bool operator!=(const UserControlAction& a, const UserControlAction& b)
{
    return !(a == b);
}

namespace glim_settings_plugin::control_entries {

inline constexpr int kBuiltinGlyph = 0xE922;
inline const QString kBuiltinPrefix = QStringLiteral("builtin.control.");

ControlActionEntry makeBuiltinControlEntry(const QString& key, const QString& name, const QString& description,
                                           int glyph, bool enabled);
// The three built-in controls in their fixed order, enabled as the switches say.
QList<ControlActionEntry> builtinControlEntries(bool openWithDefault, bool revealInExplorer, bool sameTypeNavigation);

// "(New Action)" for an empty path, else the program's complete base name, file name or the path.
QString newActionDisplayName(const QString& path);
QVariantMap userActionMetadata(const QString& id, const UserControlAction& action);
// A record's custom action: its Control invocation's program and arguments, its extensions and its description.
UserControlAction userActionOfRecord(const ExtensionRecord& record);
bool isUserActionRecord(const ExtensionRecord& record);

// The Control records, disabled ones included, in their Control order (stable).
QList<const ExtensionRecord*> controlRecords(const QList<ExtensionRecord>* records);
const ExtensionRecord* findRecord(const QList<ExtensionRecord>* records, const QString& id);
// The custom actions the records hold, in that order.
QList<ControlActionPair> recordUserActions(const QList<ExtensionRecord>* records);

// The non-built-in entries: one per Control record (custom actions taking the page's edited copy), then the page's
// custom actions no record holds, unless their program and formats are both blank.
QList<ControlActionEntry> buildControlEntries(const QList<ExtensionRecord>* records,
                                              const QList<ControlActionPair>& userActions,
                                              const QSet<QString>& knownIds);
// The entry of a stored reference that did not resolve.
ControlActionEntry retainedEntry(const ExtensionRegistryReference& reference);

} // namespace glim_settings_plugin::control_entries
