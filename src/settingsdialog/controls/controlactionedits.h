#pragma once
// An edit of one control on the Controls page: its switch, its close-after-success choice, its formats and its
// arguments, made in the footer or the detail or routed from another page. Each is staged in the page's draft and
// shown on the entry, its row and the detail; telling the other pages is the page's.

#include <QString>
#include <QStringList>

#include <optional>

class CapabilityDetailActionsWgt;
class ControlActionEntries;
class ControlActionListModel;
class ControlActionListView;
class ControlBuiltinSwitches;
class SettingsWndPluginsControl;
class SettingsWndPluginsDetail;
struct ControlActionEntry;
struct OverrideStageResult;

class ControlActionEdits {
public:
    // A switch the other pages are to hear of.
    struct EnabledChange {
        QString id;
        bool enabled = false;
    };

    ControlActionEdits(SettingsWndPluginsControl& page, ControlActionEntries& entries,
                       const ControlActionListView& list, ControlBuiltinSwitches& switches);

    void setParts(ControlActionListModel* listModel, SettingsWndPluginsDetail* detailPanel,
                  CapabilityDetailActionsWgt* footer);

    // Routed from another page; never told back.
    void applyEnabled(const QString& id, bool enabled);
    void applyExtensionsOverride(const QString& id, const QStringList& extensions);
    void applyExtensionsReset(const QString& id);
    void applyReferenceDeleted(const QString& id);

    // The current row's switch and close-after-success choice from the footer and the detail.
    std::optional<EnabledChange> toggleEnabled(bool checked);
    void toggleCloseAfterSuccess(bool checked);
    // What staging the id's formats or arguments left, on its entries.
    void showStaged(const QString& id, const OverrideStageResult& result);
    // The id's arguments back to the manifest's.
    void resetArguments(const QString& id);

private:
    // An entry's switch as it now stands, on the entry and its row.
    void showEnabled(ControlActionEntry& entry, bool value);

    SettingsWndPluginsControl& m_page;
    ControlActionEntries& m_entries;
    const ControlActionListView& m_list;
    ControlBuiltinSwitches& m_switches;
    ControlActionListModel* m_listModel = nullptr;
    SettingsWndPluginsDetail* m_detailPanel = nullptr;
    CapabilityDetailActionsWgt* m_footer = nullptr;
};
