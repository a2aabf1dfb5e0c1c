#pragma once
// The Controls page's entries: made from the records, the stored references and the draft, the custom actions of
// the editors merged in as they change, their order after a drag, and the ids a commit gave the new actions. The
// page's draft, records and state service are read through the page.

#include "settingsdialog/controls/controlactionentry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

class ControlActionEditorManager;
class ControlActionListModel;
struct ControlActionListItem;
class SettingsPluginPage;

class ControlActionEntries {
public:
    // What merging the editors' actions did.
    struct Merge {
        bool countChanged = false;
        bool programChanged = false;
        QString newest; // the action taken in last, if any
    };

    explicit ControlActionEntries(SettingsPluginPage& page);

    const QList<ControlActionEntry>& entries() const { return m_entries; }
    const QList<ControlActionPair>& userActions() const { return m_userActions; }
    const ControlActionEntry* entryOf(const QString& id) const;
    ControlActionEntry* entryOf(const QString& id);

    // The custom actions from the records with the draft's edits, in the draft's order, handed to the manager
    // (none: taken as the records hold them); then the entries again.
    void reload(ControlActionEditorManager* editorManager);
    // The entries from the records, the custom actions and the retained references, with the draft laid over them.
    void rebuild();
    // The new actions take the ids the commit gave them; unbound, the own draft is cleared.
    void commitSucceeded();
    QSet<QString> knownReferenceIds() const;

    // Sets one shown value on every entry of the id.
    void setMetadata(const QString& id, const QString& key, const QVariant& value);
    void remove(const QString& id);
    // Removes the id's entry and stages the order of those left.
    void removeAndReorder(const QString& id);
    // Takes the manager's actions: removed ones leave, edited ones change (their rows' switches too), new ones come
    // in at the end.
    Merge mergeEditorActions(ControlActionEditorManager* editorManager, ControlActionListModel* listModel);
    // The order of the rows after a drag, staged in the draft.
    void syncOrder(const QList<ControlActionListItem>& rows);

private:
    SettingsPluginPage& m_page;
    QList<ControlActionPair> m_userActions;
    QList<ControlActionEntry> m_entries;
    QSet<QString> m_knownIds;
};
