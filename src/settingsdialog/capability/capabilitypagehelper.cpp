/*
 * Collects what the capability pages share: list and detail pane set-up, the detail record, format
 * checks, item maps and scaled layout. The central path runs from an extension record, the
 * service's stored values, the override draft and the page's item map into buildCapabilityDetail,
 * which settles which source wins for each field. canonicalItemMap produces maps with the keys
 * that function reads. The functions keep no state of their own apart from two constant variable
 * lists, so pages pass in the draft, ratio and theme on each call.
 */
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/processrunner.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLayout>
#include <QListView>
#include <QWidget>

const QStringList& controlArgumentVariables()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QStringList variables{
        QStringLiteral("${input_file}"), QStringLiteral("${use_backslash}"),  QStringLiteral("${glim_dir}"),
        QStringLiteral("${glim_exe}"),   QStringLiteral("${glimviewer_exe}"), QStringLiteral("${theme}"),
        QStringLiteral("${lang}"),       QStringLiteral("${screenshot}"),
    };
    return variables;
}

namespace CapabilityPageHelper {

namespace {

QString versionLine(const QString& version)
{
    // An empty version gives an empty subtitle instead of the bare word "Version".
    return version.isEmpty() ? QString() : pluginTr("Version %1").arg(version);
}

QList<QPair<QString, QString>> infoRowsFor(const QString& author, const QString& id)
{
    // The id shown here has extra characters put in, so it is for display only; lookups need the
    // plain id.
    return {{pluginTr("Author"), author}, {pluginTr("Plugin ID"), insertZeroWidthSpaces(id)}};
}

// Without a store (pages always give one) nothing is pending: the current value stands.
QStringList effectiveFormats(const CapabilityOverrideDraft* overrides, const QString& id, const QStringList& manifest,
                             const QStringList& current)
{
    // The order matters, as both lists have the same type: the manifest's defaults first, then the
    // value now in force.
    return overrides ? overrides->effectiveExtensions(id, manifest, current) : current;
}

QStringList effectiveArguments(const CapabilityOverrideDraft* overrides, const QString& id,
                               ExtensionCapability capability, const QStringList& manifest, const QStringList& current)
{
    return overrides ? overrides->effectiveCapabilityValue(id, capability, manifest, current) : current;
}

} // namespace

const QStringList& propertyArgumentVariables()
{
    // Unlike the control list, this one offers the output file and directory, and it leaves out
    // the backslash switch and the program paths.
    static const QStringList variables{QStringLiteral("${input_file}"), QStringLiteral("${output_file}"),
                                       QStringLiteral("${output_dir}"), QStringLiteral("${theme}"),
                                       QStringLiteral("${lang}"),       QStringLiteral("${screenshot}")};
    return variables;
}

CapabilityItemDelegate* setUpReorderableList(QListView* list, QAbstractItemModel* model, double ratio, int theme)
{
    list->setModel(model);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    auto* delegate = new CapabilityItemDelegate(list);
    delegate->setDPR(ratio);
    delegate->setTheme(theme);
    list->setItemDelegate(delegate);
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setDefaultDropAction(Qt::MoveAction);
    // Limits drops to moves within this same list.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    return delegate;
}

DetailPane addDetailPane(QWidget* parent, QBoxLayout* layout, double ratio, int theme)
{
    DetailPane pane;
    // The parent owns the panel and the panel owns the footer; the returned struct only carries
    // pointers, which are valid as long as those widgets live.
    pane.panel = new SettingsWndPluginsDetail(parent);
    pane.panel->updateDPR(ratio);
    pane.panel->updateTheme(theme);
    layout->addWidget(pane.panel);
    pane.footer = new CapabilityDetailActionsWgt(pane.panel);
    pane.panel->setFooterWidget(pane.footer);
    return pane;
}

void unbindTagEditors(QWidget* page)
{
    // The search is recursive, so editors at any depth below the page are reached, not just its
    // direct children.
    for (CapabilityTagEditor* editor : page->findChildren<CapabilityTagEditor*>())
        editor->bindDraft(nullptr, QString(), ExtensionCapability(0));
}

QString cannotRunReason(const ExtensionRecord& record, ExtensionCapability capability)
{
    const auto invocation = record.invocations.constFind(capability);
    // A library is loaded rather than run, and without an invocation there is no command to judge:
    // both give an empty reason, which callers read as "can run".
    if (record.backend == ExtensionBackend::Dll || invocation == record.invocations.cend())
        return {};
    // One script is enough. With the command "python" and the entry "run.ps1", the command passes
    // but the entry brings up the reason; an empty entry is not tested.
    if (!isWindowsScript(invocation->command) && (invocation->entry.isEmpty() || !isWindowsScript(invocation->entry)))
        return {};
    return pluginTr("This plug-in runs a Windows script (.bat, .cmd or .ps1), and this system has no cmd.exe or "
                    "PowerShell to run it.");
}

CapabilityDetailData buildCapabilityDetail(const QList<ExtensionRecord>* records, const ExtensionStateService* service,
                                           CapabilityOverrideDraft* overrides, const QString& id,
                                           ExtensionCapability capability, const QVariantMap& item, int theme,
                                           const DetailOptions* options)
{
    // Null options switch both extras off.
    const bool showInfoRows = options && options->showInfoRows;
    const bool showOutputHint = options && options->showOutputHint;
    CapabilityDetailData d;
    d.kind = 0;
    d.overrides = overrides;
    d.id = id;
    d.capability = capability;

    // The first record with exactly this id is used, compared with case. The pointer leads into
    // the caller's list and is used only during this call. With no list or no match the pointer
    // stays null and the lower half builds the record from the item map.
    const ExtensionRecord* record = nullptr;
    if (records) {
        for (const ExtensionRecord& r : *records) {
            if (r.id == id) {
                record = &r;
                break;
            }
        }
    }
    const std::optional<ManifestDefaults> manifest = service ? service->manifestDefaults(id) : std::nullopt;
    // The optional tells "nothing stored" from a stored empty list, which is a real choice of no
    // arguments and must not fall back to the defaults.
    const std::optional<QStringList> storedArguments =
        service ? service->argumentsOverride(id, capability) : std::nullopt;

    if (record) {
        d.available = true;
        // Testing for the key rather than its value lets an explicit false in the item win over an
        // enabled record; the record's state fills in only when the key is missing.
        const bool enabled = item.contains(QStringLiteral("enabled")) ? item.value(QStringLiteral("enabled")).toBool()
                                                                      : record->state.enabled;
        d.stateText = CapabilityListHelper::stateText(true, enabled);
        d.stateColor = app_theme::getColorForTheme(enabled ? 1 : 4, theme);
        d.title = record->name;
        d.subtitle = versionLine(record->version);
        d.description = record->description;
        d.packageDir = record->state.packageRoot;
        d.defaultFormats = record->extensions;
        const auto invocation = record->invocations.constFind(capability);
        const bool hasInvocation = invocation != record->invocations.cend();
        if (hasInvocation) {
            d.executable = invocation->command;
            d.defaultArguments = invocation->arguments;
        }
        // The manifest replaces both defaults taken from the record. If it lists no arguments for
        // this capability, value() returns an empty list and the invocation's arguments no longer
        // count as the default.
        if (manifest) {
            d.defaultFormats = manifest->extensions;
            d.defaultArguments = manifest->arguments.value(capability);
        }
        // The current formats come from the item map, not from the record, whose list serves at
        // most as the default.
        d.formats =
            effectiveFormats(overrides, id, d.defaultFormats, item.value(QStringLiteral("extensions")).toStringList());
        // Arguments in force: the stored override first, then the invocation's own, else none. The
        // draft gets the last word just below.
        QStringList current;
        if (storedArguments)
            current = *storedArguments;
        else if (hasInvocation)
            current = invocation->arguments;
        d.arguments = effectiveArguments(overrides, id, capability, d.defaultArguments, current);
        // Built from d.arguments, so the line follows an edit still pending in the draft. Command
        // "python", entry "main.py" and one argument "${input_file}" give three elements in that
        // order; an empty entry adds none, as it would otherwise show up as an empty argument.
        if (hasInvocation) {
            d.commandLine << invocation->command;
            if (!invocation->entry.isEmpty())
                d.commandLine << invocation->entry;
            d.commandLine << d.arguments;
            // arg() replaces both %1 marks, so the hint names "${output_file}" and
            // "${output_file}.json" with the variable left unexpanded.
            if (showOutputHint && invocation->resultSchema == 1)
                d.outputHint =
                    QStringLiteral("Output base: %1; JSON output: %1.json; required keys: result_schema, data")
                        .arg(QStringLiteral("${output_file}"));
        }
        if (showInfoRows)
            d.infoRows = infoRowsFor(record->author, id);
        // It installed, but it can't run here: said at the top, with the reason first among the rows.
        if (const QString reason = cannotRunReason(*record, capability); !reason.isEmpty()) {
            // Replaces the state text and colour set above, while available stays true. It has to
            // come after the infoRows assignment, which would drop the added row; with
            // showInfoRows off this is the only row.
            d.stateText = pluginTr("Disabled");
            d.stateColor = warningTextColor(theme);
            d.infoRows.prepend({pluginTr("Cannot run here"), reason});
        }
        return d;
    }

    // No installed record from here on: texts come from the item map, and the service may still
    // know the manifest and a stored override.
    d.available = false;
    d.stateText = pluginTr("Unavailable");
    d.stateColor = warningTextColor(theme);
    d.title = item.value(QStringLiteral("name")).toString();
    d.subtitle = versionLine(item.value(QStringLiteral("version")).toString());
    d.description = item.value(QStringLiteral("description")).toString();
    if (manifest) {
        d.defaultFormats = manifest->extensions;
        d.defaultArguments = manifest->arguments.value(capability);
    }
    // A manifest outranks the item's list and then serves as both default and current value.
    // Without one, the item's list takes both roles, so the draft compares like with like.
    const QStringList currentFormats =
        manifest ? manifest->extensions : item.value(QStringLiteral("extensions")).toStringList();
    d.formats = effectiveFormats(overrides, id, manifest ? manifest->extensions : currentFormats, currentFormats);
    // Same order as for an installed extension, with the manifest in place of the invocation and
    // the item's list as the last resort.
    QStringList currentArguments;
    if (storedArguments)
        currentArguments = *storedArguments;
    else if (manifest)
        currentArguments = manifest->arguments.value(capability);
    else
        currentArguments = item.value(QStringLiteral("arguments")).toStringList();
    d.arguments =
        effectiveArguments(overrides, id, capability,
                           manifest ? manifest->arguments.value(capability) : currentArguments, currentArguments);
    // Without a path the command line stays empty, even when there are arguments. For a map from
    // canonicalItemMap the path is the invocation's command.
    const QString path = item.value(QStringLiteral("path")).toString();
    if (!path.isEmpty())
        d.commandLine = QStringList{path} + d.arguments;
    if (showInfoRows)
        d.infoRows = infoRowsFor(item.value(QStringLiteral("author")).toString(), id);
    return d;
}

void configureDetailEditors(SettingsWndPluginsDetail* panel, ExtensionCapability capability,
                            const ExtensionRecord* record)
{
    if (!panel)
        return;
    // Only the Property capability gets the list with output variables; the other capabilities
    // share the control list.
    panel->setArgumentVariables(capability == ExtensionCapability::Property ? propertyArgumentVariables()
                                                                            : controlArgumentVariables());
    // The validator is made from the record's capabilities; without a record the panel gets a
    // default-constructed one, which replaces that of the entry shown before.
    panel->setFormatValidator(record ? glim_settings_plugin::makePluginFormatValidator(record->capabilities)
                                     : FormatValidator());
}

bool validateFormatsInput(CapabilityTagEditor* editor, const SettingsValidationIssue& base,
                          SettingsValidationIssue* issue)
{
    // The order of the tests matters: commitInput acts on the editor's pending text, so it is
    // called only for an editor that exists and is editable. A missing or read-only one counts as
    // valid.
    if (!editor || !editor->isEditable() || editor->commitInput())
        return true;
    // The caller's base issue supplies the remaining members; only field and message are set here.
    // The error text is read after the failed commit. A null issue still yields false.
    if (issue) {
        *issue = base;
        issue->field = 0;
        issue->message = editor->errorText();
    }
    return false;
}

QVariantMap canonicalItemMap(const ExtensionRecord& record, ExtensionCapability capability)
{
    QVariantMap map;
    map.insert(QStringLiteral("extension_id"), record.id);
    map.insert(QStringLiteral("name"), record.name);
    map.insert(QStringLiteral("version"), record.version);
    map.insert(QStringLiteral("author"), record.author);
    QString description = record.description;
    const QString diagnostics = record.diagnostics.join(QLatin1Char('\n'));
    // Diagnostics follow the description after a blank line, or stand alone when there is none.
    // With "Viewer" and the diagnostics "a" and "b", the text is "Viewer", an empty line, "a",
    // "b".
    if (!description.isEmpty() && !diagnostics.isEmpty())
        description += QStringLiteral("\n\n") + diagnostics;
    else if (description.isEmpty())
        description = diagnostics;
    map.insert(QStringLiteral("description"), description);
    map.insert(QStringLiteral("extensions"), record.extensions);
    map.insert(QStringLiteral("type"), QStringLiteral("canonical"));
    map.insert(QStringLiteral("enabled"), record.state.enabled);
    map.insert(QStringLiteral("icon_path"), record.iconPath);
    const auto invocation = record.invocations.constFind(capability);
    if (invocation != record.invocations.cend()) {
        // The entry goes in front of the arguments, so path plus arguments reads as the full
        // command line. Without an invocation neither key exists, and readers get an empty path
        // and list.
        QStringList arguments;
        if (!invocation->entry.isEmpty())
            arguments << invocation->entry;
        arguments << invocation->arguments;
        map.insert(QStringLiteral("arguments"), arguments);
        map.insert(QStringLiteral("path"), invocation->command);
    }
    return map;
}

bool applyOverrideEdits(ExtensionStateService* service, const QSet<QString>& resetFormats,
                        const QHash<QString, QStringList>& formatOverrides,
                        const QHash<QString, QSet<ExtensionCapability>>& resetArguments,
                        const QHash<QString, QHash<ExtensionCapability, QStringList>>& argumentOverrides,
                        const QSet<QString>& pendingDeletions, QString* error)
{
    // Passes everything through unchanged, including the result and the error text.
    return applyCapabilityOverrides(service, resetFormats, formatOverrides, resetArguments, argumentOverrides,
                                    pendingDeletions, error);
}

void applySplitLayout(QWidget* listPane, QWidget* detailPane, QBoxLayout* layout, int listStretch, int detailStretch,
                      double ratio)
{
    const auto px = [ratio](double v) { return int(v * ratio); };
    const auto ignoreWidth = [](QWidget* w, int stretch) {
        // Lifts width limits set earlier, so that the stretch factors can take effect.
        w->setMinimumWidth(0);
        w->setMaximumWidth(16777215);
        QSizePolicy policy = w->sizePolicy();
        // Ignored makes the layout disregard the size hint, so long content can't push the split.
        // Factors 1 and 2 share 900 free pixels as 300 and 600. The policy is a copy and has to be
        // set back; its vertical part is kept.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setHorizontalStretch(stretch);
        w->setSizePolicy(policy);
    };
    if (listPane) {
        ignoreWidth(listPane, listStretch);
        if (QLayout* l = listPane->layout())
            l->setSpacing(px(10));
    }
    if (detailPane) {
        // Only a pane that is a QFrame gets the border; other widgets are just resized.
        if (auto* frame = qobject_cast<QFrame*>(detailPane))
            frame->setFrameStyle(QFrame::StyledPanel);
        ignoreWidth(detailPane, detailStretch);
        if (QLayout* l = detailPane->layout()) {
            // The right margin is zero at any ratio; the others are cut to whole pixels, so 14 at
            // ratio 1.25 becomes 17.
            l->setContentsMargins(px(16), px(14), 0, px(6));
            l->setSpacing(px(18));
        }
    }
    if (layout) {
        // Goes by position: the list pane has to be the layout's first item and the detail pane
        // its second.
        layout->setStretch(0, listStretch);
        layout->setStretch(1, detailStretch);
    }
}

void applyHeaderSizes(QWidget* first, QWidget* second, const QList<QWidget*>& iconButtons, double ratio)
{
    // Headers and icon buttons share this height, which keeps them level in a row: at ratio 1.5 it
    // is 45, with a glyph size of 33. Null entries are skipped in both loops, so a page may leave
    // out a header or button.
    const int h = int(30 * ratio);
    for (QWidget* header : {first, second}) {
        if (header)
            header->setFixedHeight(h);
    }
    for (QWidget* button : iconButtons) {
        if (!button)
            continue;
        button->setFixedSize(h, h);
        button->setFont(app_theme::iconFont(int(22 * ratio)));
    }
}

} // namespace CapabilityPageHelper
