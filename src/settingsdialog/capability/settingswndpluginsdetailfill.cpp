// Filling the panel from a record, the header, the command chips, the empty states and the pages' widget slots.
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/detailcommandchips.h"
#include "settingsdialog/capability/detailheader.h"
#include "settingsdialog/capability/detailtextbounds.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Links are only clickable; the panel opens them itself (web addresses only).
void setLinksEnabled(QLabel* label, bool enabled)
{
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(enabled ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                           : Qt::TextSelectableByMouse);
}

} // namespace

// Shows a record, and is the way back from the empty states. It takes the data over, settles the
// effective executable and edit mode, lays out either the program form (modes 1 to 3) or the
// read-only command form, and then binds the behaviour boxes. Everything after the first steps
// reads m_data and not the argument, because m_data holds the adjusted values.
void SettingsWndPluginsDetail::setDetail(const CapabilityDetailData& given)
{
    // A copy, since the next call changes the texts and the caller's record is const.
    CapabilityDetailData data = given;
    glim_settings_plugin::detail_text::boundDetailTexts(data);
    // Has to be worked out before m_data is replaced, or the new record would be compared with
    // itself. Only these five fields decide whether the README starts afresh; a record that
    // differs merely in its formats or arguments leaves an opened README alone.
    const bool changed = data.packageDir != m_data.packageDir || data.id != m_data.id ||
                         data.executable != m_data.executable || data.subtitle != m_data.subtitle ||
                         data.kind != m_data.kind;
    m_data = data;
    if (changed)
        m_readme->reset();
    if (m_data.executable.isEmpty() && !m_data.storedExecutable.isEmpty())
        m_data.executable = m_data.storedExecutable;
    // Mode 0 on an available record is treated as mode 1, the editable one. From here on, mode 0
    // can only mean a record that is not available.
    if (m_data.editMode == 0 && m_data.available)
        m_data.editMode = 1;

    // Takes back what showListState() did: the spare height goes to row 3 again, and the parts
    // hidden there return.
    m_grid->setRowStretch(0, 0);
    m_grid->setRowStretch(3, 1);
    m_emptyState->hide();
    m_header->widget()->show();
    m_info->show();
    m_separator->show();

    // Mode 1 alone offers the reset buttons. Modes 2 and 3 share the program form without them.
    const bool editable = m_data.editMode == 1;
    const bool programLayout = m_data.editMode >= 1 && m_data.editMode <= 3;
    // A heading over nothing says nothing: formats that can't be edited show only when there are some.
    const bool formatsShown = m_data.formatsVisible && (programLayout || !m_data.formats.isEmpty());
    m_formatsHeader->setVisible(formatsShown);
    m_formatsSpacer->setVisible(formatsShown);
    m_resetFormats->setVisible(formatsShown && editable);
    // The tags are what the user sees. The line stays hidden but is still filled below, so that
    // both hold the same formats.
    m_formatsLine->hide();
    m_formatEditor->bindDraft(m_data.overrides, m_data.id, m_data.capability);
    m_formatEditor->setEditable(programLayout);
    m_formatEditor->setValues(m_data.formats);
    m_formatEditor->setVisible(formatsShown);

    if (programLayout) {
        // Without a path its title, button, label and spacer all go, so that no heading stands
        // over an empty place.
        const bool hasPath = !m_data.executable.isEmpty();
        m_commandTitle->setText(pluginTr("Path"));
        for (QWidget* w : {static_cast<QWidget*>(m_commandTitle), m_commandHeader, static_cast<QWidget*>(m_openCommand),
                           static_cast<QWidget*>(m_commandPath), m_commandSpacer})
            w->setVisible(hasPath);
        m_commandChips->widget()->hide();
        // The label gets zero-width spaces so that a long path can wrap. The tooltip and the
        // button's slot keep the plain path, which is the one that names the file.
        m_commandPath->setText(insertZeroWidthSpaces(m_data.executable));
        m_commandPath->setToolTip(m_data.executable);
        // The button is kept from record to record. Its old connection is cut first, otherwise
        // each call would add another and one click would reveal several paths.
        disconnect(m_openCommandConnection);
        const QString path = m_data.executable;
        m_openCommandConnection =
            connect(m_openCommand, &QPushButton::clicked, this, [this, path] { revealPath(path); });
        m_executableHeader->hide();
        // While this line is hidden, validate() does not ask for a program.
        m_executableLine->hide();
        m_executableSpacer->hide();

        // The same order of fallbacks as in refreshArgumentsProgramName(), but starting from the
        // record, as the hidden line may still hold another text.
        QString program = m_data.executable;
        if (program.isEmpty())
            program = m_data.commandLine.isEmpty() ? QStringLiteral("program.exe") : m_data.commandLine.first();
        // Showing a record reports nothing: the boxes take the editor's state when they are bound below.
        const bool blocked = m_argsEditor->blockSignals(true);
        m_argsEditor->setProgramName(program);
        m_argsEditor->setEditable(true);
        m_argsEditor->setArguments(m_data.arguments);
        m_argsEditor->setVariables(m_argumentVariables);
        m_argsEditor->setResetVisible(editable);
        m_argsEditor->setResetEnabled(editable && m_data.arguments != m_data.defaultArguments);
        m_argsEditor->blockSignals(blocked);
        m_argsEditor->setVisible(m_data.argumentsVisible);
        m_argumentsSpacer->setVisible(m_data.argumentsVisible);

        // setText() does not emit textEdited, but it does emit textChanged; blocking keeps that
        // quiet too while a record is being filled in.
        const bool lineBlocked = m_formatsLine->blockSignals(true);
        m_formatsLine->setText(m_data.formats.join(QStringLiteral("; ")));
        m_formatsLine->blockSignals(lineBlocked);
        // The order of the formats does not matter: {"png", "jpg"} against the defaults {"jpg",
        // "png"} leaves the button disabled.
        m_resetFormats->setEnabled(editable && !sameFormats(m_data.formats, m_data.defaultFormats));
    } else {
        // The command form has no editors, so the widgets of the program form that an earlier
        // record may have left visible are put away.
        for (QWidget* w :
             {m_executableHeader, static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_executableLine),
              m_executableSpacer, static_cast<QWidget*>(m_openCommand), static_cast<QWidget*>(m_commandPath),
              static_cast<QWidget*>(m_argsEditor), m_argumentsSpacer})
            w->hide();
        m_commandTitle->setText(pluginTr("Command"));
        rebuildCommandChips();
    }

    // Comes after the arguments editor was shown or hidden, since that decides the binding.
    // isHidden() tells whether the editor itself was hidden, even while the panel is not on
    // screen. The null case covers the command form as well as a program form whose arguments are
    // not to be shown.
    m_edits->bindBehaviourEditor(m_argsEditor->isHidden() ? nullptr : m_argsEditor);

    const bool hasHint = !m_data.outputHint.isEmpty();
    m_propertyResult->setText(m_data.outputHint);
    m_propertyTitle->setVisible(hasHint);
    m_propertyResult->setVisible(hasHint);
    m_propertySpacer->setVisible(hasHint);

    updateInfoRows();
    applyMetrics(false);
    // Only kind 0 has its README loaded. For other kinds the reset above has already removed the
    // former one.
    if (changed && m_data.kind == 0)
        m_readme->load(m_data.packageDir);
    refreshContentWidth();
    refreshHeader();
}

// Draws the header, the description and the info rows from m_data, without touching the editors.
// It can therefore run again when only the look or the texts changed, and the user's edits stay.
void SettingsWndPluginsDetail::refreshHeader()
{
    m_header->update(m_data, m_theme, m_dpr);
    setLinksEnabled(m_description, m_data.linksOpenExternally);
    // A description of nothing but blanks counts as none, and its heading and spacer go with it.
    const bool hasDescription = !m_data.description.trimmed().isEmpty();
    m_descriptionTitle->setVisible(hasDescription);
    m_description->setVisible(hasDescription);
    m_descriptionSpacer->setVisible(hasDescription);
    if (hasDescription)
        m_description->setText(m_data.description);
    else
        m_description->clear();

    updateInfoRows();
    refreshContentWidth();
}

// Shows the command line as chips for records without the program form. The old chips are removed
// first, even when there is no new command, so none are left over from the previous record.
void SettingsWndPluginsDetail::rebuildCommandChips()
{
    m_commandChips->clear();
    const bool hasCommand = !m_data.commandLine.isEmpty();
    m_commandTitle->setText(pluginTr("Command"));
    for (QWidget* w :
         {static_cast<QWidget*>(m_commandTitle), m_commandHeader, m_commandChips->widget(), m_commandSpacer})
        w->setVisible(hasCommand);
    // A command line is not a single path, so there is nothing to reveal in the file manager.
    m_openCommand->hide();
    if (!hasCommand)
        return;
    m_commandChips->setParts(m_data.commandLine, m_dpr, m_theme);
}

// Replaces the detail with a short message: 0 when nothing is selected, 1 for an empty list, 2 for
// a search without results. Other values give an empty message. m_data is not cleared here, which
// showEmptyDetail() does; setDetail() brings the normal layout back.
void SettingsWndPluginsDetail::showListState(int state, const QString& actionText)
{
    m_formatEditor->setEditable(false);
    QString text;
    if (state == 0)
        text = QStringLiteral("Select a capability to view its details");
    else if (state == 1)
        text = QStringLiteral("No capabilities");
    else if (state == 2)
        text = QStringLiteral("No results");
    // A page style may have fixed the label to an earlier text's width.
    m_emptyTitle->setMinimumWidth(0);
    m_emptyTitle->setMaximumWidth(16777215);
    m_emptyTitle->setText(text);
    m_emptyAction->setText(actionText);
    // State 0 never shows the button, even when a text for it is given.
    m_emptyAction->setVisible(state != 0 && !actionText.isEmpty());
    m_emptyState->show();
    // The spare height moves from row 3 to row 0; setDetail() turns this round again.
    m_grid->setRowStretch(0, 1);
    m_grid->setRowStretch(3, 0);
    m_header->widget()->hide();
    m_info->hide();
    m_separator->hide();
}

// Forgets the record and empties the widgets before it shows the message for no selection. The
// widgets that pages put into the slots are taken out as well, but not deleted.
void SettingsWndPluginsDetail::showEmptyDetail()
{
    // Cleared before setTrailingWidget(), which binds the behaviour boxes again and reads the edit
    // mode and the cache option from m_data.
    m_data = CapabilityDetailData();
    m_readme->reset();
    setTrailingWidget(nullptr);
    setExtraSection(nullptr);

    m_formatsLine->clear();
    m_formatsLine->hide();
    m_formatEditor->bindDraft(nullptr, QString(), ExtensionCapability::Preview);
    m_formatEditor->setValues({});
    m_formatEditor->hide();
    m_resetFormats->hide();

    m_commandPath->clear();
    m_commandPath->hide();
    m_argsEditor->clear();
    m_argsEditor->hide();
    m_argumentsSpacer->hide();
    m_commandChips->clear();

    m_description->clear();
    m_propertyResult->clear();
    for (QWidget* w :
         {static_cast<QWidget*>(m_descriptionTitle), static_cast<QWidget*>(m_description), m_descriptionSpacer,
          static_cast<QWidget*>(m_commandTitle), m_commandHeader, static_cast<QWidget*>(m_openCommand),
          m_commandChips->widget(), m_commandSpacer, m_executableHeader, static_cast<QWidget*>(m_executableLine),
          m_executableSpacer, static_cast<QWidget*>(m_propertyTitle), static_cast<QWidget*>(m_propertyResult),
          m_propertySpacer})
        w->hide();
    m_infoRows->clear();

    m_header->clear();

    showListState(0, QString());
}

// The new state is also written to m_data, because refreshHeader() draws the header from there and
// would otherwise bring the old state back.
void SettingsWndPluginsDetail::setStatusEnabled(bool enabled)
{
    m_data.stateText = CapabilityListHelper::stateText(true, enabled);
    m_data.stateColor = app_theme::getColorForTheme(enabled ? 1 : 4, m_theme);
    m_header->setStatus(m_data.stateText, m_data.stateColor);
}

// Makes the widget the only content of the slot, or empties and hides the slot for null. The slot
// must already have a layout.
void SettingsWndPluginsDetail::placeInSlot(QWidget* slot, QWidget* widget)
{
    QLayout* layout = slot->layout();
    // The widget is already in place, so it is only shown. Taking it out and putting it back would
    // hide it for a moment and could cost it the keyboard focus.
    if (widget && layout->count() == 1 && layout->itemAt(0)->widget() == widget) {
        widget->show();
        slot->show();
        return;
    }
    // takeAt() hands the layout item over to the caller, who must delete it. Deleting the item
    // does not delete the widget in it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // If the slot held A and now gets B, A is hidden and left without a parent. The slot no
        // longer owns it then, so whoever supplied A has to keep or delete it. The requested
        // widget itself is spared.
        if (QWidget* old = item->widget(); old && old != widget) {
            old->hide();
            old->setParent(nullptr);
        }
        delete item;
    }
    if (!widget) {
        slot->hide();
        return;
    }
    if (widget->parentWidget() != slot)
        widget->setParent(slot);
    layout->addWidget(widget);
    // setParent() hides a widget, so it has to be shown explicitly after the move.
    widget->show();
    slot->show();
}

// Also ends the use of attached editors, so validation and the behaviour boxes go back to the
// panel's own. attachEditors() relies on this and names its new editors only after the call.
void SettingsWndPluginsDetail::setTrailingWidget(QWidget* widget)
{
    m_edits->detachEditors();
    m_edits->bindBehaviourEditor(m_argsEditor->isHidden() ? nullptr : m_argsEditor);
    placeInSlot(m_trailing, widget);
}

void SettingsWndPluginsDetail::setExtraSection(QWidget* widget)
{
    placeInSlot(m_behaviorExtras, widget);
    m_edits->setHasExtras(widget != nullptr);
}

// Changes the wording only, for starting a program or for running a control; the box keeps its
// state.
void SettingsWndPluginsDetail::setCloseAfterSuccessText(bool launch)
{
    if (launch) {
        m_closeAfterSuccess->setText(pluginTr("Close preview after successful launch"));
        m_closeAfterSuccess->setToolTip(
            pluginTr("Close the preview after this program starts successfully.\n"
                     "Glim does not wait for it to finish or check its exit result.\n"
                     "If launch fails, or you have switched to another preview, that preview stays open."));
    } else {
        m_closeAfterSuccess->setText(pluginTr("Close preview after successful execution"));
        m_closeAfterSuccess->setToolTip(
            pluginTr("Close the preview after this control finishes successfully.\n"
                     "If execution fails, or you have switched to another preview, that preview stays open.\n"
                     "When unchecked, the preview stays open."));
    }
}

// The visibility of the behaviour part is worked out again after the box has changed, in the same
// order as in bindBehaviourEditor().
void SettingsWndPluginsDetail::setCloseAfterSuccessVisible(bool visible)
{
    m_closeAfterSuccess->setVisible(visible);
    m_edits->updateBehaviourVisibility();
}

void SettingsWndPluginsDetail::setCloseAfterSuccessEnabled(bool enabled)
{
    m_closeAfterSuccess->setEnabled(enabled);
}

// The box's toggled signal is passed straight on as sigCloseAfterSuccessToggled. Blocking it keeps
// a value set by the program from being reported as the user's choice.
void SettingsWndPluginsDetail::setCloseAfterSuccessChecked(bool checked)
{
    const bool blocked = m_closeAfterSuccess->blockSignals(true);
    m_closeAfterSuccess->setChecked(checked);
    m_closeAfterSuccess->blockSignals(blocked);
}

bool SettingsWndPluginsDetail::isCloseAfterSuccessChecked() const
{
    return m_closeAfterSuccess->isChecked();
}

// With the box blocked, its handler does not store the value, so m_data is set here. Otherwise the
// next bindBehaviourEditor() would put the old value back.
void SettingsWndPluginsDetail::setNoCacheChecked(bool checked)
{
    m_data.noCache = checked;
    const bool blocked = m_noCache->blockSignals(true);
    m_noCache->setChecked(checked);
    m_noCache->blockSignals(blocked);
}

bool SettingsWndPluginsDetail::isNoCacheChecked() const
{
    return m_noCache->isChecked();
}

// This holds until the next binding: bindBehaviourEditor() sets the visibility from the editor and
// the edit mode again.
void SettingsWndPluginsDetail::setNoCacheVisible(bool visible)
{
    m_noCache->setVisible(visible);
    m_edits->updateBehaviourVisibility();
}

void SettingsWndPluginsDetail::setNoCacheEnabled(bool enabled)
{
    m_noCache->setEnabled(enabled);
}
