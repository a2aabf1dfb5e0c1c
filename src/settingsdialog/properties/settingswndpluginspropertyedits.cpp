// The Properties page's edits: switching, formats and arguments with their resets, reordering, adding and deleting,
// and the same edits arriving from the other plug-in pages. All of them are pending edits of the draft.
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/propertypagesupport.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "ui_settingswndpluginsproperty.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "settings/settingshelper.h"
#include "uikit/widgets/lastdirdialogs.h"

using namespace CapabilityItemRole;

namespace {
// An entry holds its extensions twice, in its own field and in detailData; both are written
// together so that neither goes stale.
void setEntryExtensions(PropertyEntry& entry, const QStringList& extensions)
{
    entry.extensions = extensions;
    entry.detailData.insert(QStringLiteral("extensions"), extensions);
}
} // namespace

// The entry is found by the id in the row's data, not by row number, because m_entries also holds
// entries that are not installed.
void SettingsWndPluginsProperty::onEnabledToggled(bool checked)
{
    const QModelIndex current = ui->listView_properties->currentIndex();
    if (!current.isValid() || current.data(SectionRole).toBool())
        return;
    const QString id = current.data(ReferenceIdRole).toString();
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&id](const PropertyEntry& e) { return e.isInstalled() && e.id == id; });
    // An entry that already has this value ends the call. That also stops echoes: applyEnabled
    // records the value before it sets the footer, so a toggle reported from there changes nothing
    // and emits nothing.
    if (entry == m_entries.end() || entry->enabled == checked)
        return;
    const bool effective = recordEnabled(id, checked);
    if (m_detail)
        m_detail->setStatusEnabled(effective);
    emit sigEnabledChanged(id, effective);
}

// Writes the switch to the draft and brings the entry, its two data maps and the model in line
// with it. Callers must go on with the returned value, not the one they passed.
bool SettingsWndPluginsProperty::recordEnabled(const QString& id, bool enabled)
{
    draft().setEnabled(id, enabled);
    // The draft is read back because it has the last word. Asked for true while the draft holds an
    // override of false, this gives false; with no override held, it gives true as asked.
    const bool effective = draft().enabledOverride(id).value_or(enabled);
    for (PropertyEntry& entry : m_entries) {
        if (!entry.isInstalled() || entry.id != id)
            continue;
        entry.enabled = effective;
        entry.stateData.insert(QStringLiteral("enabled"), effective);
        entry.detailData.insert(QStringLiteral("enabled"), effective);
        if (m_model)
            m_model->setEnabledForKey(id, effective);
        // Only the first installed entry with this id is updated.
        break;
    }
    return effective;
}

// Takes a switch made on another page. It emits no sigEnabledChanged, so the edit is not sent
// round again; the footer and panel change only when this id is the one on show.
void SettingsWndPluginsProperty::applyEnabled(const QString& id, bool enabled)
{
    if (id.isEmpty())
        return;
    const bool effective = recordEnabled(id, enabled);
    if (currentId() != id)
        return;
    if (m_footer)
        m_footer->setEnabledChecked(effective);
    if (m_detail)
        m_detail->setStatusEnabled(effective);
}

// Stages extensions and arguments in one step. The draft decides what they amount to, and its
// result, not the raw input, is what the entries receive.
void SettingsWndPluginsProperty::stageOverrides(const QString& id, const QStringList& extensions,
                                                const QStringList& arguments)
{
    if (id.isEmpty())
        return;
    // Unbound, no candidate speaks for the id: the installed record alone does.
    ExtensionRecordLookup lookup;
    if (SettingsExtensionCoordinator* c = coordinator())
        lookup = [c](const QString& key) { return c->preparedManifest(key); };
    const OverrideStageResult result = draft().stageOverrides(
        records(), stateService(), id, ExtensionCapability::Property, extensions, arguments, true, nullptr, lookup);
    // A refused edit stops here, before any signal or change to the entries.
    if (!result.accepted)
        return;
    announceExtensionsStaged(id, result);
    // At most one of the two argument signals goes out, and none when the result reports neither a
    // change nor a reset.
    if (result.argumentsChanged)
        emit sigArgumentsOverrideChanged(id, arguments);
    else if (result.argumentsReset)
        emit sigArgumentsOverrideReset(id);
    // The panel already shows the edit; the entries follow it. The entry script leads, as it does on the command
    // line the plug-in is started with.
    const QStringList shown = glim_settings_plugin::property_page::shownArguments(result.entry, result.arguments);
    // The match is by id alone, so an entry that is not installed takes the edit too, unlike in
    // changeInstalledEntry.
    for (PropertyEntry& entry : m_entries) {
        if (entry.id != id)
            continue;
        setEntryExtensions(entry, result.extensions);
        entry.arguments = result.arguments;
        entry.detailData.insert(QStringLiteral("arguments"), shown);
    }
}

void SettingsWndPluginsProperty::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    draft().setExtensionsOverride(id, extensions);
    changeInstalledEntry(id, [&](PropertyEntry& entry) { setEntryExtensions(entry, extensions); });
}

// Shared last step of the override and reset methods. The change runs before this returns, so
// callers may capture locals by reference. The rows are rebuilt before the detail is refreshed,
// and both happen even when no entry matched.
void SettingsWndPluginsProperty::changeInstalledEntry(const QString& id,
                                                      const std::function<void(PropertyEntry&)>& change)
{
    for (PropertyEntry& entry : m_entries)
        if (entry.isInstalled() && entry.id == id)
            change(entry);
    rebuildItems();
    refreshCurrentDetail();
}

// Drops the draft's override, then works out which extensions apply without it, since the entry
// still carries the overridden list.
void SettingsWndPluginsProperty::applyExtensionsReset(const QString& id)
{
    draft().overrides().resetExtensions(id);
    QStringList defaults;
    const ExtensionStateService* service = stateService();
    // Defaults staged in the service win over the installed record. The test is whether they
    // exist, not whether they hold anything: a staged empty list gives an empty list even if the
    // record names extensions. With neither source the list is empty too.
    if (const std::optional<PropertyDefaults> staged = service ? service->propertyDefaults(id) : std::nullopt)
        defaults = staged->extensions;
    else if (const std::optional<ExtensionRecord> record = findRecordIn(records(), id))
        defaults = record->extensions;
    changeInstalledEntry(id, [&](PropertyEntry& entry) { setEntryExtensions(entry, defaults); });
}

// Works like the extensions reset, but builds two lists: the plain arguments for the entry and the
// shown form, which also needs the entry script.
void SettingsWndPluginsProperty::applyArgumentsReset(const QString& id)
{
    draft().overrides().resetCapabilityOverride(id, ExtensionCapability::Property);
    QString entryScript;
    QStringList defaults;
    if (const std::optional<ExtensionRecord> record = findRecordIn(records(), id)) {
        const auto invocation = record->invocations.constFind(ExtensionCapability::Property);
        if (invocation != record->invocations.constEnd()) {
            entryScript = invocation->entry;
            defaults = invocation->arguments;
        }
    }
    const ExtensionStateService* service = stateService();
    const std::optional<PropertyDefaults> staged = service ? service->propertyDefaults(id) : std::nullopt;
    // Staged defaults replace only the arguments; the entry script still comes from the record.
    // With ["-a"] in the record and ["-b"] staged, the entry gets ["-b"].
    const QStringList effective = staged ? staged->arguments : defaults;
    const QStringList shown = glim_settings_plugin::property_page::shownArguments(entryScript, effective);
    changeInstalledEntry(id, [&](PropertyEntry& entry) {
        entry.arguments = effective;
        entry.detailData.insert(QStringLiteral("arguments"), shown);
    });
}

// Both indexes count installed entries only, so they are first translated to positions in
// m_entries. With A, x, B, C where x is not installed, moving 0 to 2 gives source 0 and target 3;
// the list becomes x, B, C, A.
void SettingsWndPluginsProperty::onPropertiesReordered(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex == toIndex)
        return;
    // The model moved its row already; the entries follow, counted among the installed ones.
    qsizetype source = -1;
    qsizetype target = -1;
    int ordinal = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!m_entries.at(i).isInstalled())
            continue;
        if (ordinal == fromIndex)
            source = i;
        if (ordinal == toIndex)
            target = i;
        ++ordinal;
    }
    if (source >= 0 && target >= 0 && source != target)
        m_entries.move(source, target);
    // Every installed entry is renumbered from 0 without gaps, not just the moved one, because a
    // move shifts its neighbours as well. In the example above B, C and A get 0, 1 and 2.
    int order = 0;
    for (PropertyEntry& entry : m_entries) {
        if (!entry.isInstalled())
            continue;
        entry.ordering = order;
        draft().setOrdering(entry.id, ExtensionCapability::Property, order);
        ++order;
    }
}

void SettingsWndPluginsProperty::onAddClicked()
{
    // A running import blocks a second one before the file dialog opens.
    if (isImporting())
        return;
    const QString path = getOpenFileNameInLastDir(this, pluginTr("Choose Property Plugin"),
                                                  QStringLiteral("Glim plugin (*.json *.zip);;All Files (*.*)"), {});
    if (!path.isEmpty())
        addFromPath(path);
}

// Sorts by file ending, ignoring case. A .zip needs a coordinator; without one it falls through to
// the message and false, like any other ending.
bool SettingsWndPluginsProperty::addFromPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) && coordinator())
        return beginImport(path);
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return importManifest(path);
    emit sigImportMessage(pluginTr("Please select a plugin.json manifest file."), 10000);
    return false;
}

bool SettingsWndPluginsProperty::importManifest(const QString& path)
{
    return beginImport(path);
}

// The reload comes first, so that a newly prepared plug-in has a row to select.
void SettingsWndPluginsProperty::showPrepared(const QString& id)
{
    reloadFromService();
    selectProperty(id);
}

void SettingsWndPluginsProperty::onDeleteClicked()
{
    QListView* list = ui->listView_properties;
    const QModelIndex current = list->currentIndex();
    const QString id = current.isValid() ? current.data(ReferenceIdRole).toString() : QString();
    if (id.isEmpty())
        return;
    const auto entry =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [&id](const PropertyEntry& e) { return e.id == id; });
    if (entry == m_entries.cend())
        return;
    // The row number is copied now because rebuilding the items may invalidate the index; it later
    // decides which neighbour gets the selection.
    const int row = current.row();
    draft().setPendingDeletion(id, true);

    QString directory;
    if (const std::optional<ExtensionRecord> record = findRecordIn(records(), id))
        directory = record->state.packageRoot;
    // Without a package root in the record, the service's references are searched for one,
    // ignoring case, and the first match is taken.
    if (directory.isEmpty()) {
        if (const ExtensionStateService* service = stateService()) {
            for (const ExtensionRegistryReference& ref : service->references()) {
                if (ref.id.compare(id, Qt::CaseInsensitive) == 0) {
                    directory = glim_plugin::referencePackageRoot(ref);
                    break;
                }
            }
        }
    }
    const QString root = installRoot();
    // The folder is only queued in the draft, and only when it passes the check against the
    // install root. Otherwise the plug-in still leaves the list and its folder is not queued.
    if (!directory.isEmpty() && !root.isEmpty() && glim_plugin::validateManagedPluginDirectory(directory, root))
        draft().addPackageDeletion(glim_plugin::PackagePath::withFields(root, directory));

    m_entries.removeIf([&id](const PropertyEntry& e) { return e.id == id; });
    rebuildItems();
    selectPropertyAfterRemoval(row);
    emit sigReferenceDeleted(id);
}

// Takes a deletion made on another page: no signal is emitted and no package folder is queued
// here. The deletion is recorded even when this page lists no such id; the rows are rebuilt only
// if an entry went.
void SettingsWndPluginsProperty::applyReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    draft().setPendingDeletion(id, true);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&id](const PropertyEntry& e) { return e.id == id; });
    if (m_entries.size() != before)
        rebuildItems();
}
