// The edits' connections, what they report, the behaviour boxes' binding and the checks before saving.
#include "settingsdialog/capability/detailedithandler.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"

#include "plugins/manifestrules.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

QStringList parseFormatsText(const QString& text)
{
    // The format grammar's separators (tabs and the other ASCII blanks too) and its one dropped dot. What is left
    // empty or still starts with a dot is no suffix: dropped, so that the list reads back the same from its text.
    QStringList out;
    // For example "MP3; ..gz, .mp3" gives just "mp3": the second entry still starts with a dot
    // after losing one, and the third repeats the first.
    for (const QString& part : normalizeFormatList({text}))
        if (!part.startsWith(QLatin1Char('.')))
            out << part;
    return out;
}

bool sameFormats(const QStringList& a, const QStringList& b)
{
    // Sorts copies, so the callers' order is kept. The sort ignores case but the comparison does
    // not: "MP3" and "mp3" count as different formats.
    QStringList x = a;
    QStringList y = b;
    x.sort(Qt::CaseInsensitive);
    y.sort(Qt::CaseInsensitive);
    return x == y;
}

// The record is held by reference: what the panel changes in it is seen here at once, and it has
// to outlive the handler.
DetailEditHandler::DetailEditHandler(const DetailEditWidgets& widgets, CapabilityDetailData& data, QWidget* panel)
    : QObject(panel), m_w(widgets), m_data(data), m_panel(panel)
{
    connectEditing();
}

DetailEditHandler::~DetailEditHandler() = default;

void DetailEditHandler::connectEditing()
{
    // The chip editor and the text line mirror each other. The line's signals are blocked while it
    // is filled, so the copied text is not announced as a change of its own.
    connect(m_w.formatEditor, &CapabilityTagEditor::sigValuesEdited, this, [this](const QStringList& values) {
        const bool blocked = m_w.formatsLine->blockSignals(true);
        m_w.formatsLine->setText(values.join(QStringLiteral("; ")));
        m_w.formatsLine->blockSignals(blocked);
        m_w.resetFormats->setEnabled(!sameFormats(values, m_data.defaultFormats));
        emit sigFormatsEdited(values);
    });
    // textEdited comes only from the user's typing, not from setText(), and setValues() emits
    // nothing, so the two mirrors cannot set each other off in a loop.
    connect(m_w.formatsLine, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QStringList list = parseFormatsText(text);
        m_w.formatEditor->setValues(list);
        m_w.resetFormats->setEnabled(!sameFormats(list, m_data.defaultFormats));
        emit sigFormatsEdited(list);
    });
    connect(m_w.resetFormats, &QPushButton::clicked, this, [this] {
        const bool blocked = m_w.formatsLine->blockSignals(true);
        m_w.formatsLine->setText(m_data.defaultFormats.join(QStringLiteral("; ")));
        m_w.formatsLine->blockSignals(blocked);
        // Has to come before setValues(), which puts back the draft's pending text; clearing first
        // makes the draft forget it, so no half-typed format survives the reset.
        m_w.formatEditor->clearInput();
        m_w.formatEditor->setValues(m_data.defaultFormats);
        m_w.resetFormats->setEnabled(false);
        emit sigFormatsReset();
    });
    connect(m_w.argsEditor, &CapabilityArgumentsEditor::sigArgumentsEdited, this, [this](const QStringList& list) {
        // Only a real change is stored and reported, but the reset button is brought up to date
        // either way. It is enabled only in edit mode 1 and while the arguments differ from the
        // defaults.
        if (list != m_data.arguments) {
            m_data.arguments = list;
            emit sigArgumentsEdited(list);
        }
        m_w.argsEditor->setResetEnabled(m_data.editMode == 1 && m_data.arguments != m_data.defaultArguments);
    });
    connect(m_w.argsEditor, &CapabilityArgumentsEditor::sigResetClicked, this, [this] {
        // The record is changed before the editor, so if the editor reports the new list back, the
        // handler above finds it equal and stays quiet. The signals are then sent from here, once
        // each.
        m_data.arguments = m_data.defaultArguments;
        m_w.argsEditor->setArguments(m_data.defaultArguments);
        m_w.argsEditor->setResetEnabled(false);
        emit sigArgumentsReset();
        emit sigArgumentsEdited(m_data.defaultArguments);
    });
    connect(m_w.executableLine, &QLineEdit::textEdited, this, &DetailEditHandler::onExecutableEdited);
    connect(m_w.browse, &QPushButton::clicked, this, [this] {
        const QString title = pluginTr("Choose executable");
        const QString current = m_w.executableLine->text();
        const QString chosen = m_chooser ? m_chooser(m_panel, title, current)
                                         : QFileDialog::getOpenFileName(m_panel, title, current, QString());
        if (chosen.isEmpty())
            return;
        // setText() does not emit textEdited, so the chosen path is passed on by hand to get the
        // same check and report as a typed one.
        m_w.executableLine->setText(chosen);
        onExecutableEdited(chosen);
    });
    connect(m_w.useBackslash, &QCheckBox::toggled, this, [this](bool on) {
        if (m_boundArguments)
            m_boundArguments->setUseBackslash(on);
    });
    connect(m_w.noCache, &QCheckBox::toggled, this, [this](bool on) {
        m_data.noCache = on;
        emit sigNoCacheToggled(on);
    });
    connect(m_w.closeAfterSuccess, &QCheckBox::toggled, this, &DetailEditHandler::sigCloseAfterSuccessToggled);
}

void DetailEditHandler::onExecutableEdited(const QString& text)
{
    // Blank text is neither checked nor reported; validate() is what refuses it.
    const QString path = text.trimmed();
    if (path.isEmpty())
        return;
    // Whether it exists is asked off this thread: a stat can hang on a dead network mount. The newest answer wins.
    const quint64 check = ++m_executableCheck;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, check] {
        watcher->deleteLater();
        // Typing two paths quickly starts checks 1 and 2. If check 1 ends last, it finds the
        // counter at 2 and leaves the tool tip alone.
        if (check != m_executableCheck)
            return;
        m_w.executableLine->setToolTip(watcher->result() ? QString()
                                                         : pluginTr("[Warning] The executable file does not exist."));
    });
    // The future is set after the connection, so that a quick answer is not missed. The path is
    // captured by value because the worker can outlast this call.
    watcher->setFuture(QtConcurrent::run([path] { return QFileInfo::exists(path); }));
    // Reported without waiting for the answer: a missing file only earns a warning in the tool tip
    // and does not hold back the edit.
    emit sigLegacyExecutableEdited(path);
}

void DetailEditHandler::bindBehaviourEditor(CapabilityArgumentsEditor* editor)
{
    // Cuts the previous editor's connections first; otherwise an editor no longer bound would go
    // on changing the boxes.
    disconnect(m_boundBackslash);
    disconnect(m_boundNoCache);
    m_boundArguments = editor;
    {
        // setChecked() emits toggled, which would write the value back to the editor or, for the
        // cache box below, report an edit the user never made. The earlier blocking state is
        // restored rather than simply switched off.
        const bool blocked = m_w.useBackslash->blockSignals(true);
        m_w.useBackslash->setChecked(editor && editor->useBackslash());
        m_w.useBackslash->setEnabled(editor && editor->isEditable());
        m_w.useBackslash->setVisible(editor != nullptr);
        m_w.useBackslash->blockSignals(blocked);
    }
    {
        const bool blocked = m_w.noCache->blockSignals(true);
        m_w.noCache->setChecked(m_data.noCache);
        m_w.noCache->setEnabled(editor && editor->isEditable());
        m_w.noCache->setVisible(editor && m_data.editMode == 3);
        m_w.noCache->blockSignals(blocked);
    }
    // Runs after both boxes have been shown or hidden, because the group's visibility is worked
    // out from theirs.
    updateBehaviourVisibility();
    if (!editor)
        return;
    m_boundBackslash = connect(editor, &CapabilityArgumentsEditor::sigBackslashChanged, this, [this](bool on) {
        const bool blocked = m_w.useBackslash->blockSignals(true);
        m_w.useBackslash->setChecked(on);
        m_w.useBackslash->blockSignals(blocked);
    });
    // The box is ticked with its signals blocked, so the toggled handler does not run; the record
    // and the report are therefore handled here, exactly once. Outside edit mode 3 the box is
    // hidden and the detection is ignored.
    m_boundNoCache = connect(editor, &CapabilityArgumentsEditor::sigNoCacheDetected, this, [this] {
        if (m_data.editMode != 3)
            return;
        m_data.noCache = true;
        const bool blocked = m_w.noCache->blockSignals(true);
        m_w.noCache->setChecked(true);
        m_w.noCache->blockSignals(blocked);
        emit sigNoCacheToggled(true);
    });
}

void DetailEditHandler::setHasExtras(bool hasExtras)
{
    m_hasExtras = hasExtras;
    updateBehaviourVisibility();
}

void DetailEditHandler::updateBehaviourVisibility()
{
    // isHidden() tells whether a box itself was hidden. isVisible() would also be false for each
    // box inside a hidden group, so the group could not come back on their account.
    const bool show = m_boundArguments || !m_w.closeAfterSuccess->isHidden() || !m_w.useBackslash->isHidden() ||
                      !m_w.noCache->isHidden() || m_hasExtras;
    m_w.behavior->setVisible(show);
}

void DetailEditHandler::setFormatValidator(const FormatValidator& validator)
{
    m_w.formatEditor->setValidator(validator);
}

void DetailEditHandler::setExecutableChooser(ExecutableChooser chooser)
{
    m_chooser = std::move(chooser);
}

// The chip editor's committed values come first. Without that editor, the text line is parsed in
// edit modes 1 to 3, and in other modes the record's own list is returned.
QStringList DetailEditHandler::formats() const
{
    if (m_w.formatEditor)
        return m_w.formatEditor->values();
    if (m_data.editMode >= 1 && m_data.editMode <= 3)
        return parseFormatsText(m_w.formatsLine->text());
    return m_data.formats;
}

QStringList DetailEditHandler::arguments() const
{
    return m_w.argsEditor ? m_w.argsEditor->arguments() : m_data.arguments;
}

void DetailEditHandler::attachEditors(QWidget* customEditor, CapabilityTagEditor* formatsEditor,
                                      CapabilityArgumentsEditor* argumentsEditor)
{
    // These are guarded pointers: when a page deletes its editor they turn null, and validate()
    // and focusIssue() fall back to the panel's own widgets.
    m_attachedCustom = customEditor;
    m_attachedFormats = formatsEditor;
    m_attachedArguments = argumentsEditor;
    bindBehaviourEditor(argumentsEditor);
}

void DetailEditHandler::detachEditors()
{
    m_attachedFormats = nullptr;
    m_attachedArguments = nullptr;
    m_attachedCustom = nullptr;
}

QWidget* DetailEditHandler::attachedCustomEditor() const
{
    return m_attachedCustom;
}

CapabilityTagEditor* DetailEditHandler::attachedFormatsEditor() const
{
    return m_attachedFormats;
}

CapabilityArgumentsEditor* DetailEditHandler::attachedArgumentsEditor() const
{
    return m_attachedArguments;
}

void DetailEditHandler::setArgumentsText(const QString& text)
{
    if (!m_w.argsEditor)
        return;
    m_w.argsEditor->setText(text);
    // The list is read back from the editor, which does the splitting. If setText() has already
    // reported the edit, the record equals the list by now and no second signal is sent.
    const QStringList list = m_w.argsEditor->arguments();
    m_w.argsEditor->setResetEnabled(m_data.editMode == 1 && list != m_data.defaultArguments);
    if (list != m_data.arguments) {
        m_data.arguments = list;
        emit sigArgumentsEdited(list);
    }
}

void DetailEditHandler::refreshArgumentsProgramName()
{
    if (!m_w.argsEditor)
        return;
    // Falls back in steps: the executable typed in the line, then the first token of the record's
    // command line, then a made-up name, so the editor is not given an empty one.
    QString program = m_w.executableLine->text();
    if (program.isEmpty())
        program = m_data.commandLine.isEmpty() ? QStringLiteral("program.exe") : m_data.commandLine.first();
    m_w.argsEditor->setProgramName(program);
}

bool DetailEditHandler::validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue)
{
    CapabilityTagEditor* editor = m_attachedFormats ? m_attachedFormats.data() : m_w.formatEditor;
    if (!CapabilityPageHelper::validateFormatsInput(editor, context, issue))
        return false;
    // An executable is required only while its line is shown and no custom editor takes its place.
    // Text of blanks alone counts as empty.
    if (!m_attachedCustom && !m_w.executableLine->isHidden() && m_w.executableLine->text().trimmed().isEmpty()) {
        // issue may be null when the caller wants only the verdict. The context is copied first,
        // so the field and message set afterwards are not overwritten.
        if (issue) {
            *issue = context;
            issue->field = 1;
            issue->message = pluginTr("Plugin executable cannot be empty.");
        }
        return false;
    }
    return true;
}

void DetailEditHandler::focusIssue(const SettingsValidationIssue& issue)
{
    // The field numbers are shared with validate(): 0 is the formats, 1 the executable, 2 the
    // arguments. An attached editor gets the focus before the panel's own; other numbers do
    // nothing.
    switch (issue.field) {
    case 0: {
        CapabilityTagEditor* editor = m_attachedFormats ? m_attachedFormats.data() : m_w.formatEditor;
        editor->setFocus();
        if (!issue.message.isEmpty())
            editor->setErrorText(issue.message);
        break;
    }
    case 1:
        if (m_attachedCustom)
            m_attachedCustom->setFocus();
        else
            m_w.executableLine->setFocus();
        break;
    case 2:
        if (m_attachedArguments)
            m_attachedArguments->setFocus();
        else
            m_w.argsEditor->setFocus();
        break;
    default:
        break;
    }
}
