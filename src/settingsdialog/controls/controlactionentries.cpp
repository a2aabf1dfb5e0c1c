#include "settingsdialog/controls/controlactionentries.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/extensions/settingspluginpage.h"

#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"

#include <QFileInfo>

#include <algorithm>

namespace {

template <class T> void stableSortByOrdering(QList<T>& list, const std::function<std::optional<int>(const T&)>& order)
{
    QList<std::pair<int, T>> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.append({order(list.at(i)).value_or(int(i)), list.at(i)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (const auto& k : keyed)
        list.append(k.second);
}
} // namespace

ControlActionEntries::ControlActionEntries(SettingsPluginPage& page) : m_page(page) {}

void ControlActionEntries::reload(ControlActionEditorManager* editorManager)
{
    if (editorManager) {
        ExtensionSettingsDraft& d = m_page.draft();
        QList<ControlActionPair> pairs = glim_settings_plugin::control_entries::recordUserActions(m_page.records());
        pairs.removeIf([&d](const ControlActionPair& p) { return d.isPendingDeletion(p.first); });
        for (ControlActionPair& p : pairs) {
            const auto edited = d.userControlActions().constFind(p.first);
            if (edited != d.userControlActions().cend())
                p.second = *edited;
        }
        pairs.append(d.newUserControlActions());
        stableSortByOrdering<ControlActionPair>(pairs, [&d](const ControlActionPair& p) {
            return d.orderingOverride(p.first, ExtensionCapability::Control);
        });
        editorManager->setDraft(&d);
        editorManager->setActions(pairs);
        m_userActions = editorManager->actions();
    } else {
        m_userActions = glim_settings_plugin::control_entries::recordUserActions(m_page.records());
    }
    m_knownIds = knownReferenceIds();
    rebuild();
}

void ControlActionEntries::rebuild()
{
    const QList<ExtensionRecord>* records = m_page.records();
    ExtensionStateService* service = m_page.stateService();
    m_knownIds = knownReferenceIds();
    m_entries = glim_settings_plugin::control_entries::buildControlEntries(records, m_userActions, m_knownIds);
    QList<ExtensionRegistryReference> retained;
    if (service)
        retained = service->retainedReferencesWithCapability(ExtensionCapability::Control);
    if (retained.isEmpty() && m_page.references()) {
        for (const ExtensionRegistryReference& ref : *m_page.references())
            if (ref.capabilityHints.contains(ExtensionCapability::Control))
                retained << ref;
    }
    for (const ExtensionRegistryReference& ref : std::as_const(retained))
        if (!entryOf(ref.id))
            m_entries.append(glim_settings_plugin::control_entries::retainedEntry(ref));

    ExtensionSettingsDraft& d = m_page.draft();
    m_entries.removeIf([&d](const ControlActionEntry& e) { return d.isPendingDeletion(e.id); });
    for (ControlActionEntry& e : m_entries) {
        d.overlayPresentation(e.id, ExtensionCapability::Control, e.metadata, records, service);
        e.enabled = e.metadata.value(QStringLiteral("enabled"), e.enabled).toBool();
        e.state.insert(QStringLiteral("enabled"), e.enabled);
        e.state.insert(QStringLiteral("extensions"), e.metadata.value(QStringLiteral("extensions")));
        e.closeAfterSuccess = d.controlBehaviourOverride(e.id).value_or(e.closeAfterSuccess);
    }
    stableSortByOrdering<ControlActionEntry>(m_entries, [&d](const ControlActionEntry& e) {
        return d.orderingOverride(e.id, ExtensionCapability::Control);
    });
}

void ControlActionEntries::commitSucceeded()
{
    const QHash<QString, QString> created = m_page.draft().createdActionIds();
    for (auto it = created.cbegin(); it != created.cend(); ++it) {
        if (ControlActionEntry* e = entryOf(it.key())) {
            e->id = it.value();
            e->registered = true;
            e->metadata.insert(QStringLiteral("extension_id"), it.value());
        }
    }
    if (!m_page.isBound())
        m_page.draft().clear();
    m_knownIds = knownReferenceIds();
}

QSet<QString> ControlActionEntries::knownReferenceIds() const
{
    if (m_page.stateService())
        return m_page.stateService()->referenceIds();
    if (!m_knownIds.isEmpty())
        return m_knownIds;
    QSet<QString> ids;
    const SettingsHelper* s = SettingsHelper::instance();
    if (s->mainStore()) {
        for (const ExtensionRegistryReference& ref : ExtensionRegistry(s->mainStore(), 1).loadReferences())
            ids.insert(ref.id);
    }
    return ids;
}

const ControlActionEntry* ControlActionEntries::entryOf(const QString& id) const
{
    for (const ControlActionEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

ControlActionEntry* ControlActionEntries::entryOf(const QString& id)
{
    for (ControlActionEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

void ControlActionEntries::setMetadata(const QString& id, const QString& key, const QVariant& value)
{
    for (ControlActionEntry& e : m_entries)
        if (e.id == id)
            e.metadata.insert(key, value);
}

void ControlActionEntries::remove(const QString& id)
{
    m_entries.removeIf([&id](const ControlActionEntry& e) { return e.id == id; });
}

void ControlActionEntries::removeAndReorder(const QString& id)
{
    ExtensionSettingsDraft& d = m_page.draft();
    m_entries.removeIf([&id](const ControlActionEntry& e) { return e.id == id; });
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries.at(i).id.isEmpty() && !m_entries.at(i).retained)
            d.setOrdering(m_entries.at(i).id, ExtensionCapability::Control, i);
}

ControlActionEntries::Merge ControlActionEntries::mergeEditorActions(ControlActionEditorManager* editorManager,
                                                                     ControlActionListModel* listModel)
{
    Merge merge;
    ExtensionSettingsDraft& d = m_page.draft();
    // Only actions the manager held can have been removed there; older control actions have no editor.
    QSet<QString> managedBefore;
    for (const ControlActionPair& p : std::as_const(m_userActions))
        managedBefore.insert(p.first);
    m_userActions = editorManager->actions();
    const qsizetype entryCount = m_entries.size();
    const QSet<QString> registeredIds = knownReferenceIds();
    QSet<QString> managerIds;
    for (const ControlActionPair& p : std::as_const(m_userActions))
        if (!p.first.isEmpty())
            managerIds.insert(p.first);
    auto pairOf = [this](const QString& id) -> const UserControlAction* {
        for (const ControlActionPair& p : std::as_const(m_userActions))
            if (p.first == id)
                return &p.second;
        return nullptr;
    };

    for (qsizetype i = 0; i < m_entries.size();) {
        ControlActionEntry& e = m_entries[i];
        if (e.kind != ControlActionEntry::UserAction) {
            ++i;
            continue;
        }
        if (managedBefore.contains(e.id) && !managerIds.contains(e.id)) {
            if ((e.registered || e.retained) && m_page.stateService() && !e.id.isEmpty())
                d.setPendingDeletion(e.id, true);
            d.userControlActions().remove(e.id);
            d.newUserControlActions().removeIf([&e](const auto& p) { return p.first == e.id; });
            m_entries.removeAt(i);
            continue;
        }
        const UserControlAction* action = pairOf(e.id);
        if (action && *action != e.action) {
            const QString oldExecutable = e.action.executable;
            const QString oldName = e.metadata.value(QStringLiteral("name")).toString();
            e.action = *action;
            e.enabled = d.enabledOverride(e.id).value_or(e.enabled);
            if (listModel)
                listModel->setEnabledForKey(e.id, e.enabled);
            e.metadata = glim_settings_plugin::control_entries::userActionMetadata(e.id, e.action);
            // A stored action keeps its shown name while its program keeps its base name.
            if (!oldName.isEmpty() && e.registered &&
                QFileInfo(oldExecutable).completeBaseName() == QFileInfo(e.action.executable).completeBaseName())
                e.metadata.insert(QStringLiteral("name"), oldName);
            e.metadata.insert(QStringLiteral("enabled"), e.enabled);
            if (e.registered) {
                d.userControlActions().insert(e.id, e.action);
            } else {
                for (auto& p : d.newUserControlActions())
                    if (p.first == e.id) {
                        p.second = e.action;
                        break;
                    }
            }
            if (oldExecutable != e.action.executable)
                merge.programChanged = true;
        }
        ++i;
    }

    for (const ControlActionPair& p : std::as_const(m_userActions)) {
        if (p.second.executable.trimmed().isEmpty() && p.second.extensions.isEmpty())
            continue;
        if (entryOf(p.first))
            continue;
        const bool enabled = d.enabledOverride(p.first).value_or(d.newActionEnabled().value_or(true));
        const bool close = d.controlBehaviourOverride(p.first).value_or(d.newActionCloseAfterSuccess().value_or(true));
        d.newActionEnabled().reset();
        d.newActionCloseAfterSuccess().reset();
        d.newActionSourcePath().clear();
        ControlActionEntry e;
        e.kind = ControlActionEntry::UserAction;
        e.id = p.first;
        e.action = p.second;
        e.registered = !p.first.isEmpty() && registeredIds.contains(p.first);
        e.enabled = enabled;
        e.closeAfterSuccess = close;
        e.metadata = glim_settings_plugin::control_entries::userActionMetadata(p.first, p.second);
        e.metadata.insert(QStringLiteral("enabled"), enabled);
        d.setEnabled(p.first, enabled);
        d.setControlBehaviourOverride(p.first, close);
        m_entries.append(e);
        if (!e.registered)
            d.newUserControlActions().append({p.first, p.second});
        merge.newest = p.first;
    }
    merge.countChanged = m_entries.size() != entryCount;
    return merge;
}

void ControlActionEntries::syncOrder(const QList<ControlActionListItem>& rows)
{
    QList<ControlActionEntry> ordered;
    for (const ControlActionListItem& r : rows) {
        if (r.builtin || r.section || r.rowId == kNewControlRow)
            continue;
        if (const ControlActionEntry* e = entryOf(r.key))
            ordered.append(*e);
    }
    m_entries = ordered;
    m_userActions.clear();
    ExtensionSettingsDraft& d = m_page.draft();
    for (int i = 0; i < m_entries.size(); ++i) {
        const ControlActionEntry& e = m_entries.at(i);
        if (!e.id.isEmpty() && !e.retained)
            d.setOrdering(e.id, ExtensionCapability::Control, i);
        if (e.kind == ControlActionEntry::UserAction)
            m_userActions.append({e.id, e.action});
    }
}
