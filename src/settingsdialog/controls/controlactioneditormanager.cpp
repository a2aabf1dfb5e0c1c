#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QUuid>
#include <QWidget>

namespace {
const QString kNewKey = QStringLiteral("custom:new");

UserControlAction actionOf(const SettingsWndControlsDetail* editor)
{
    return {editor->executable(), editor->arguments(), editor->extensions(), editor->note()};
}
} // namespace

ControlActionEditorManager::ControlActionEditorManager(QObject* parent)
    : QObject(parent), m_parking(new QWidget(qobject_cast<QWidget*>(parent)))
{
    m_parking->setObjectName(QStringLiteral("widget_control_editor_parking"));
    m_parking->hide();
}

ControlActionEditorManager::~ControlActionEditorManager()
{
    m_draft = nullptr;
    for (SettingsWndControlsDetail* editor : liveEditors())
        editor->disconnect(this);
    hideEditor();
    clearEditors();
    delete m_parking.data();
}

void ControlActionEditorManager::init(double ratio)
{
    m_ratio = ratio;
    m_argumentsCompleter = new QCompleter(QStringList{QStringLiteral("${input_file}")}, this);
    m_argumentsCompleter->setCompletionMode(QCompleter::InlineCompletion);
    m_argumentsCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    setActions({});
    if (qApp)
        updateTheme(app_theme::currentTheme());
    updateDPR(ratio);
}

void ControlActionEditorManager::updateDPR(double ratio)
{
    m_ratio = ratio;
    for (SettingsWndControlsDetail* editor : liveEditors())
        editor->updateDPR(ratio);
}

void ControlActionEditorManager::updateTheme(int theme)
{
    m_theme = theme;
    for (SettingsWndControlsDetail* editor : liveEditors())
        editor->updateTheme(theme);
}

QList<SettingsWndControlsDetail*> ControlActionEditorManager::liveEditors() const
{
    QList<SettingsWndControlsDetail*> editors;
    for (const Entry& e : m_entries)
        if (e.editor)
            editors.append(e.editor);
    if (m_newEditor)
        editors.append(m_newEditor);
    return editors;
}

SettingsWndControlsDetail* ControlActionEditorManager::createEditor(const UserControlAction& action)
{
    auto* editor = new SettingsWndControlsDetail(m_argumentsCompleter, m_parking);
    editor->updateDPR(m_ratio);
    editor->updateTheme(m_theme);
    editor->setData(action.executable, action.extensions, action.arguments, action.note);
    connect(editor, &SettingsWndControlsDetail::sigDataChanged, this, [this, editor] { onEditorDataChanged(editor); });
    connect(editor, &SettingsWndControlsDetail::sigRemoveContainer, this,
            [this, editor] { onEditorRemoveRequested(editor); });
    return editor;
}

void ControlActionEditorManager::bindFormats(SettingsWndControlsDetail* editor, const QString& id)
{
    if (m_draft && editor->formatsEditor())
        editor->formatsEditor()->bindDraft(&m_draft->overrides(), id, ExtensionCapability::Control);
}

void ControlActionEditorManager::setActions(const QList<ControlActionPair>& actions)
{
    clearEditors();
    for (const ControlActionPair& p : actions) {
        SettingsWndControlsDetail* editor = createEditor(p.second);
        if (m_draft && editor->formatsEditor()) {
            bindFormats(editor, p.first);
            editor->formatsEditor()->setValues(p.second.extensions);
        }
        m_entries.append({p.first, p.second, editor});
    }
    ensureNewEditor();
}

void ControlActionEditorManager::ensureNewEditor()
{
    if (m_newEditor)
        return;
    m_newEditor = createEditor(UserControlAction());
    if (m_draft) {
        const QSignalBlocker block(m_newEditor.data());
        bindFormats(m_newEditor, kNewKey);
        const UserControlAction& pending = m_draft->newActionDraft();
        m_newEditor->setData(pending.executable, pending.extensions, pending.arguments, pending.note);
    }
}

QList<ControlActionPair> ControlActionEditorManager::actions() const
{
    QList<ControlActionPair> out;
    for (const Entry& e : m_entries)
        out.append({e.id, e.editor ? actionOf(e.editor) : e.action});
    return out;
}

SettingsWndControlsDetail* ControlActionEditorManager::showEditor(QStringView id, QWidget* container)
{
    if (m_shownEditor) {
        for (const Entry& e : std::as_const(m_entries))
            if (e.id == id && e.editor == m_shownEditor)
                return m_shownEditor;
        hideEditor();
    }
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.id != id || !e.editor)
            continue;
        e.editor->setParent(container);
        e.editor->setRemoveButtonVisible(false);
        e.editor->show();
        m_shownEditor = e.editor;
        return e.editor;
    }
    return nullptr;
}

SettingsWndControlsDetail* ControlActionEditorManager::showNewEditor(QWidget* container)
{
    if (m_shownEditor && m_shownEditor == m_newEditor)
        return m_newEditor;
    if (m_shownEditor)
        hideEditor();
    ensureNewEditor();
    m_newEditor->setParent(container);
    m_newEditor->setRemoveButtonVisible(false);
    m_newEditor->show();
    m_shownEditor = m_newEditor;
    return m_newEditor;
}

void ControlActionEditorManager::hideEditor()
{
    if (!m_shownEditor)
        return;
    m_shownEditor->setParent(m_parking);
    m_shownEditor->hide();
    m_shownEditor->setRemoveButtonVisible(true);
    m_shownEditor = nullptr;
}

QString ControlActionEditorManager::currentActionId() const
{
    if (!m_shownEditor)
        return {};
    for (const Entry& e : m_entries)
        if (e.editor == m_shownEditor)
            return e.id;
    return {};
}

void ControlActionEditorManager::onEditorDataChanged(SettingsWndControlsDetail* editor)
{
    bool found = false;
    for (Entry& e : m_entries) {
        if (e.editor == editor) {
            e.action = actionOf(editor);
            found = true;
            break;
        }
    }
    if (!found && editor == m_newEditor) {
        const UserControlAction action = actionOf(editor);
        if (m_draft)
            m_draft->setNewActionDraft(action);
        if (!action.executable.trimmed().isEmpty() && !action.extensions.isEmpty()) {
            const QString id = QStringLiteral("user.control.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_entries.append({id, action, editor});
            if (m_draft) {
                m_draft->promoteNewAction(id);
                bindFormats(editor, id);
            }
            m_newEditor = nullptr;
            ensureNewEditor();
        }
    }
    emit sigActionsChanged();
}

bool ControlActionEditorManager::removeAction(QStringView id)
{
    if (m_shownEditor) {
        for (const Entry& e : std::as_const(m_entries))
            if (e.id == id && e.editor == m_shownEditor) {
                hideEditor();
                break;
            }
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id != id)
            continue;
        const Entry gone = m_entries.takeAt(i);
        delete gone.editor.data();
        emit sigActionsChanged();
        return true;
    }
    return false;
}

void ControlActionEditorManager::onEditorRemoveRequested(SettingsWndControlsDetail* editor)
{
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.editor != editor)
            continue;
        // The editor is still inside its own signal: it goes on the next turn of the event loop.
        const QString id = e.id;
        QMetaObject::invokeMethod(
            this, [this, id] { removeAction(id); }, Qt::QueuedConnection);
        return;
    }
}

bool ControlActionEditorManager::validate(SettingsValidationIssue* issue)
{
    // A check may turn typed formats into chips, and that edit may change the entries (or commit the new action).
    const QList<Entry> snapshot = m_entries;
    auto check = [issue](const QString& id, SettingsWndControlsDetail* editor) {
        if (!editor)
            return true;
        SettingsValidationIssue base;
        base.page = Controls;
        base.extensionId = id;
        base.field = 0;
        base.displayName = QFileInfo(editor->executable()).completeBaseName();
        return CapabilityPageHelper::validateFormatsInput(editor->formatsEditor(), base, issue);
    };
    for (const Entry& e : snapshot)
        if (!check(e.id, e.editor))
            return false;
    return check(kNewKey, m_newEditor);
}

void ControlActionEditorManager::clearEditors()
{
    hideEditor();
    for (const Entry& e : std::as_const(m_entries))
        delete e.editor.data();
    m_entries.clear();
    delete m_newEditor.data();
    m_newEditor = nullptr;
}
