#pragma once
// What the Controls and Properties pages share around the capability detail panel: the list and the panel's set-up,
// the record of the selected capability, the panel's editors' set-up, the check of typed formats, the item map of a
// manifest-based extension, the pending overrides written at commit, and the two-pane sizing.

#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/extensionrecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

class CapabilityDetailActionsWgt;
class CapabilityItemDelegate;
class CapabilityTagEditor;
class ExtensionStateService;
class QAbstractItemModel;
class QBoxLayout;
class QListView;
class QWidget;
class SettingsWndPluginsDetail;

// The placeholders offered for the arguments of a control action, in order; built once.
const QStringList& controlArgumentVariables();

namespace CapabilityPageHelper {

struct DetailOptions {
    bool showInfoRows = false;   // the "Author" and "Plugin ID" rows
    bool showOutputHint = false; // the output hint of a property invocation with result_schema 1
};

// The page's list, whose rows are dragged into another order: its model, a capability delegate at the ratio and theme
// (the list's child) and internal moves.
CapabilityItemDelegate* setUpReorderableList(QListView* list, QAbstractItemModel* model, double ratio, int theme);

struct DetailPane {
    SettingsWndPluginsDetail* panel = nullptr;
    CapabilityDetailActionsWgt* footer = nullptr; // the enabled switch and the remove button, under the panel
};
// The detail panel at the ratio and theme, a child of `parent` added to `layout`, with its footer.
DetailPane addDetailPane(QWidget* parent, QBoxLayout* layout, double ratio, int theme);

// The draft may outlive the page: none of the page's tag editors writes into it from here on.
void unbindTagEditors(QWidget* page);

// Why a plug-in whose invocation runs a Windows script (.bat, .cmd, .ps1) can't run here; empty when it can.
QString cannotRunReason(const ExtensionRecord& record, ExtensionCapability capability);

// The placeholders offered for the arguments of a property capability, in order.
const QStringList& propertyArgumentVariables();

CapabilityDetailData buildCapabilityDetail(const QList<ExtensionRecord>* records, const ExtensionStateService* service,
                                           CapabilityOverrideDraft* overrides, const QString& id,
                                           ExtensionCapability capability, const QVariantMap& item, int theme,
                                           const DetailOptions* options);
// The capability's argument variables and the record's format validator (none without a record).
void configureDetailEditors(SettingsWndPluginsDetail* panel, ExtensionCapability capability,
                            const ExtensionRecord* record);
// True with nothing to check or when the typed text commits; false with the issue (when given) a copy of base with
// field 0 and the editor's error text.
bool validateFormatsInput(CapabilityTagEditor* editor, const SettingsValidationIssue& base,
                          SettingsValidationIssue* issue);
QVariantMap canonicalItemMap(const ExtensionRecord& record, ExtensionCapability capability);
// Resets first, then lists, skipping ids pending deletion; stops at the service's first refusal.
bool applyOverrideEdits(ExtensionStateService* service, const QSet<QString>& resetFormats,
                        const QHash<QString, QStringList>& formatOverrides,
                        const QHash<QString, QSet<ExtensionCapability>>& resetArguments,
                        const QHash<QString, QHash<ExtensionCapability, QStringList>>& argumentOverrides,
                        const QSet<QString>& pendingDeletions, QString* error);
void applySplitLayout(QWidget* listPane, QWidget* detailPane, QBoxLayout* layout, int listStretch, int detailStretch,
                      double ratio);
void applyHeaderSizes(QWidget* first, QWidget* second, const QList<QWidget*>& iconButtons, double ratio);

} // namespace CapabilityPageHelper
