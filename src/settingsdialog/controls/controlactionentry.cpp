/*
 * Turns extension records, edited custom actions and unresolved registry references into the
 * entries shown on the Controls page. The functions work on their arguments alone and keep no
 * state between calls. controlRecords filters and sorts the records; recordUserActions draws the
 * editable copies from that list, and buildControlEntries lays such copies back over the records
 * and appends those that have no record. The record pointers passed around point into the caller's
 * list, so that list must stay alive and unchanged while they are in use.
 */
#include "settingsdialog/controls/controlactionentry.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitypagehelper.h"

#include "plugins/manifestrules.h"

#include <QFileInfo>

#include <algorithm>

bool operator==(const UserControlAction& a, const UserControlAction& b)
{
    return a.executable == b.executable && a.arguments == b.arguments && a.extensions == b.extensions &&
           a.note == b.note;
}

QString ControlActionEntry::stateText() const
{
    if (kind == Builtin)
        return {};
    // The retained flag is tested before the kind, so an entry of another kind that carries it
    // still reads "Unavailable". Of the four kinds only Canonical gets to the last line.
    if (retained || kind == Retained)
        return pluginTr("Unavailable");
    if (kind == UserAction)
        return pluginTr("Custom");
    return CapabilityListHelper::stateText(true, enabled);
}

namespace glim_settings_plugin::control_entries {

ControlActionEntry makeBuiltinControlEntry(const QString& key, const QString& name, const QString& description,
                                           int glyph, bool enabled)
{
    ControlActionEntry e;
    e.kind = ControlActionEntry::Builtin;
    // Key "open_with_default" gives the id "builtin.control.open_with_default". The list view
    // tells built-in rows by the "builtin." start of their key as well as by their flag.
    e.id = kBuiltinPrefix + key;
    e.builtinKey = key;
    e.enabled = enabled;
    e.metadata = {{QStringLiteral("name"), name},
                  {QStringLiteral("description"), description},
                  {QStringLiteral("builtin_icon"), glyph}};
    return e;
}

QList<ControlActionEntry> builtinControlEntries(bool openWithDefault, bool revealInExplorer, bool sameTypeNavigation)
{
    return {makeBuiltinControlEntry(QStringLiteral("open_with_default"), pluginTr("Open with default application"),
                                    pluginTr("Open the current file with its default registered system application."),
                                    kBuiltinGlyph, openWithDefault),
            makeBuiltinControlEntry(QStringLiteral("reveal_in_explorer"), pluginTr("Display in the file manager"),
                                    pluginTr("Reveal and select the current file in the file manager."), kBuiltinGlyph,
                                    revealInExplorer),
            makeBuiltinControlEntry(QStringLiteral("same_type_navigation"), pluginTr("Enable navigation"),
                                    pluginTr("Navigate between files of the same type in the directory."),
                                    kBuiltinGlyph, sameTypeNavigation)};
}

QString newActionDisplayName(const QString& path)
{
    if (path.isEmpty())
        return pluginTr("(New Action)");
    // "C:/Tools/my.app.exe" shows as "my.app", since only the last suffix goes. ".bat" has an
    // empty base name and shows as ".bat"; a path ending in a slash has neither name and is shown
    // whole.
    const QFileInfo fi(path);
    if (!fi.completeBaseName().isEmpty())
        return fi.completeBaseName();
    if (!fi.fileName().isEmpty())
        return fi.fileName();
    return path;
}

QVariantMap userActionMetadata(const QString& id, const UserControlAction& action)
{
    // Unlike in newActionDisplayName, a program without a base name is shown by its whole path
    // here, and the id stands in when there is no program at all.
    QString name = QFileInfo(action.executable).completeBaseName();
    if (name.isEmpty())
        name = action.executable.isEmpty() ? id : action.executable;
    return {{QStringLiteral("extension_id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("extensions"), action.extensions},
            {QStringLiteral("path"), action.executable},
            {QStringLiteral("arguments"), action.arguments},
            {QStringLiteral("description"), action.note},
            {QStringLiteral("type"), pluginTr("Custom")}};
}

UserControlAction userActionOfRecord(const ExtensionRecord& record)
{
    UserControlAction a;
    // A record without a Control invocation still gives an action, with program and arguments left
    // at their defaults.
    const auto it = record.invocations.constFind(ExtensionCapability::Control);
    if (it != record.invocations.cend()) {
        a.executable = it->command;
        a.arguments = it->arguments;
    }
    a.extensions = record.extensions;
    a.note = record.description;
    return a;
}

bool isUserActionRecord(const ExtensionRecord& record)
{
    // Wider than the test in recordUserActions: a legacy record under another contract counts as a
    // custom action here but is not in that list. buildControlEntries then uses the record's own
    // values unless the caller passes a copy for the id.
    return record.executionContract == ExecutionContract::UserControlV1 ||
           (record.legacyOrigin && record.legacyOrigin->source == LegacySource::ControlsActions);
}

QList<const ExtensionRecord*> controlRecords(const QList<ExtensionRecord>* records)
{
    QList<const ExtensionRecord*> out;
    if (!records)
        return out;
    for (const ExtensionRecord& r : *records)
        if (r.capabilities.contains(ExtensionCapability::Control))
            out << &r;
    // Records of equal ordering keep their stored order: A, B and C with orderings 2, 1 and 1 come
    // out as B, C, A.
    std::stable_sort(out.begin(), out.end(), [](const ExtensionRecord* a, const ExtensionRecord* b) {
        return a->orderingFor(ExtensionCapability::Control) < b->orderingFor(ExtensionCapability::Control);
    });
    return out;
}

const ExtensionRecord* findRecord(const QList<ExtensionRecord>* records, const QString& id)
{
    if (!records)
        return nullptr;
    for (const ExtensionRecord& r : *records)
        if (r.id == id)
            return &r;
    return nullptr;
}

QList<ControlActionPair> recordUserActions(const QList<ExtensionRecord>* records)
{
    QList<ControlActionPair> out;
    for (const ExtensionRecord* r : controlRecords(records))
        if (r->executionContract == ExecutionContract::UserControlV1)
            out.append({r->id, userActionOfRecord(*r)});
    return out;
}

QList<ControlActionEntry> buildControlEntries(const QList<ExtensionRecord>* records,
                                              const QList<ControlActionPair>& userActions,
                                              const QSet<QString>& knownIds)
{
    QList<ControlActionEntry> entries;
    QSet<QString> added;
    auto pairOf = [&userActions](const QString& id) -> const UserControlAction* {
        for (const ControlActionPair& p : userActions)
            if (p.first == id)
                return &p.second;
        return nullptr;
    };
    for (const ExtensionRecord* r : controlRecords(records)) {
        ControlActionEntry e;
        e.id = r->id;
        e.registered = knownIds.contains(r->id);
        e.enabled = r->state.enabled;
        e.closeAfterSuccess = r->effectiveCloseAfterSuccess();
        if (isUserActionRecord(*r)) {
            e.kind = ControlActionEntry::UserAction;
            // The edited copy wins over the record, and the metadata is made from the same copy,
            // so the program, arguments and formats shown match e.action.
            const UserControlAction* edited = pairOf(r->id);
            e.action = edited ? *edited : userActionOfRecord(*r);
            e.metadata = userActionMetadata(r->id, e.action);
            // The resolver names a record without a display name after its id; that is no name to show.
            if (!r->name.isEmpty() && r->name != r->id)
                e.metadata.insert(QStringLiteral("name"), r->name);
            e.metadata.insert(QStringLiteral("enabled"), e.enabled);
        } else {
            e.kind = ControlActionEntry::Canonical;
            e.metadata = CapabilityPageHelper::canonicalItemMap(*r, ExtensionCapability::Control);
        }
        // Only the canonical branch can come out empty, as a custom action's metadata has fixed
        // keys. The id of a skipped record is not put in added.
        if (e.metadata.isEmpty())
            continue;
        added.insert(e.id);
        entries.append(e);
    }
    // The second pass appends the actions without an entry so far, in the order of userActions. A
    // repeated id is dropped once its first pair has been listed.
    for (const ControlActionPair& p : userActions) {
        if (added.contains(p.first))
            continue;
        // One format is enough to be listed: a blank program with the extension "png" stays, while
        // a blank program without formats goes, whatever its arguments or note hold.
        if (p.second.executable.trimmed().isEmpty() && p.second.extensions.isEmpty())
            continue;
        ControlActionEntry e;
        e.id = p.first;
        e.action = p.second;
        // An empty id never counts as registered. Kind and enabled stay at the struct's defaults,
        // UserAction and true.
        e.registered = !p.first.isEmpty() && knownIds.contains(p.first);
        e.metadata = userActionMetadata(p.first, p.second);
        e.metadata.insert(QStringLiteral("enabled"), true);
        added.insert(e.id);
        entries.append(e);
    }
    return entries;
}

ControlActionEntry retainedEntry(const ExtensionRegistryReference& reference)
{
    ControlActionEntry e;
    e.kind = ControlActionEntry::Retained;
    e.id = reference.id;
    // Both the kind and the flag are set, because the list view picks the row type by the flag
    // while its search looks at the kind.
    e.enabled = false;
    e.retained = true;
    e.metadata = {{QStringLiteral("extension_id"), reference.id},
                  {QStringLiteral("name"), reference.displayName.isEmpty() ? reference.id : reference.displayName},
                  {QStringLiteral("type"), pluginTr("Unavailable")},
                  {QStringLiteral("description"), reference.diagnostics.join(QLatin1Char('\n'))},
                  {QStringLiteral("path"), reference.packageRoot}};
    return e;
}

} // namespace glim_settings_plugin::control_entries
