// What the panel does with the user's edits, what it reports, its checks before saving, and the info rows.
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/readmecontent.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "utilities/utilitiesprj.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// Both the typed line in connectEditing() and the fallback in formats() read their text through
// this function, so the two agree on what counts as a format. Blank text gives an empty list,
// which is a valid result here and not an error.
QStringList parseFormatsText(const QString& text)
{
    // The format grammar's separators (tabs and the other ASCII blanks too) and its one dropped dot. What is left
    // empty or still starts with a dot is no suffix: dropped, so that the list reads back the same from its text.
    QStringList out;
    for (const QString& part : normalizeFormatList({text}))
        if (!part.startsWith(QLatin1Char('.')))
            out << part;
    return out;
}

// Tells whether two lists hold the same formats in whatever order, by sorting copies and comparing
// them. The order is ignored but repeats are not: {"png", "jpg"} equals {"jpg", "png"}, while
// {"png", "png"} differs from {"png"}. The callers use it to decide whether a reset to the
// defaults would change anything.
bool sameFormats(const QStringList& a, const QStringList& b)
{
    QStringList x = a;
    QStringList y = b;
    x.sort(Qt::CaseInsensitive);
    y.sort(Qt::CaseInsensitive);
    return x == y;
}

// Wires the widgets to the panel's signals. The formats exist twice, as tags and as a text line,
// and each handler writes to the other widget and then reports the change once. The slots read
// m_data when they run, so these connections need not be made again when another record is shown.
void SettingsWndPluginsDetail::connectEditing()
{
    // A change of the tags rewrites the line. The line's signals are held back meanwhile, because
    // the text comes from the program and the change is reported by this handler's own emit.
    connect(m_formatEditor, &CapabilityTagEditor::sigValuesEdited, this, [this](const QStringList& values) {
        const bool blocked = m_formatsLine->blockSignals(true);
        m_formatsLine->setText(values.join(QStringLiteral("; ")));
        m_formatsLine->blockSignals(blocked);
        m_resetFormats->setEnabled(!sameFormats(values, m_data.defaultFormats));
        emit sigFormatsEdited(values);
    });
    // While the user types, only the tags are refreshed. The line is left exactly as typed:
    // setText() would move the cursor to the end and swallow a separator that has just been
    // entered.
    connect(m_formatsLine, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QStringList list = parseFormatsText(text);
        m_formatEditor->setValues(list);
        m_resetFormats->setEnabled(!sameFormats(list, m_data.defaultFormats));
        emit sigFormatsEdited(list);
    });
    // Both views get the default list, so the button can be disabled without comparing. Only
    // sigFormatsReset is emitted here, not sigFormatsEdited, so a listener that follows the list
    // has to handle both signals.
    connect(m_resetFormats, &QPushButton::clicked, this, [this] {
        const bool blocked = m_formatsLine->blockSignals(true);
        m_formatsLine->setText(m_data.defaultFormats.join(QStringLiteral("; ")));
        m_formatsLine->blockSignals(blocked);
        m_formatEditor->clearInput();
        m_formatEditor->setValues(m_data.defaultFormats);
        m_resetFormats->setEnabled(false);
        emit sigFormatsReset();
    });
    // The editor may report a list that equals the stored one, for instance when the text changed
    // but not the arguments it stands for; that is not passed on. The reset button is brought up
    // to date in either case, and it is only ever enabled in edit mode 1.
    connect(m_argsEditor, &CapabilityArgumentsEditor::sigArgumentsEdited, this, [this](const QStringList& list) {
        if (list != m_data.arguments) {
            m_data.arguments = list;
            emit sigArgumentsEdited(list);
        }
        m_argsEditor->setResetEnabled(m_data.editMode == 1 && m_data.arguments != m_data.defaultArguments);
    });
    // m_data is set before the editor, so should the editor report the defaults back, the handler
    // above finds no difference and stays quiet. Listeners get both signals, first the reset and
    // then the list that is now in force.
    connect(m_argsEditor, &CapabilityArgumentsEditor::sigResetClicked, this, [this] {
        m_data.arguments = m_data.defaultArguments;
        m_argsEditor->setArguments(m_data.defaultArguments);
        m_argsEditor->setResetEnabled(false);
        emit sigArgumentsReset();
        emit sigArgumentsEdited(m_data.defaultArguments);
    });
    // textEdited is emitted for the user's typing only, so a setText() from code does not start a
    // check or report an edit.
    connect(m_executableLine, &QLineEdit::textEdited, this, &SettingsWndPluginsDetail::onExecutableEdited);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString title = pluginTr("Choose executable");
        const QString current = m_executableLine->text();
        const QString chosen =
            m_chooser ? m_chooser(this, title, current) : QFileDialog::getOpenFileName(this, title, current, QString());
        // An empty answer means that the dialog was cancelled; the present path stays and nothing
        // is reported.
        if (chosen.isEmpty())
            return;
        // setText() does not emit textEdited, so the slot has to be called by hand for a chosen
        // file to be checked and reported like a typed one.
        m_executableLine->setText(chosen);
        onExecutableEdited(chosen);
    });
    // The box acts on whichever arguments editor bindBehaviourEditor() bound last, which may be
    // the panel's own or an attached one. With none bound the click has no effect.
    connect(m_useBackslash, &QCheckBox::toggled, this, [this](bool on) {
        if (m_boundArguments)
            m_boundArguments->setUseBackslash(on);
    });
    // m_data is kept in step because bindBehaviourEditor() sets the box from m_data.noCache again
    // on each binding.
    connect(m_noCache, &QCheckBox::toggled, this, [this](bool on) {
        m_data.noCache = on;
        emit sigNoCacheToggled(on);
    });
    connect(m_closeAfterSuccess, &QCheckBox::toggled, this, &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled);
    connect(m_emptyAction, &QPushButton::clicked, this, [this] { emit sigEmptyStatePrimaryActionRequested(); });
    for (QLabel* l : {m_heroSubtitle, m_description})
        connect(l, &QLabel::linkActivated, this, &SettingsWndPluginsDetail::openLink);
}

// Plug-in and catalogue texts may link anywhere; only web addresses are handed on (a file: link could start a
// program).
void SettingsWndPluginsDetail::openLink(const QString& link) const
{
    // The address is parsed once, and the same QUrl is checked and then opened, so the two steps
    // cannot read the text differently. The labels have their own link opening switched off, which
    // is why their clicks arrive here.
    const QUrl url(link, QUrl::TolerantMode);
    if (isWebLink(url))
        openUrlWithDefaultApp(url);
}

// An installed revealer replaces the file manager entirely; the default is used only when none was
// set.
void SettingsWndPluginsDetail::revealPath(const QString& path)
{
    if (m_revealer) {
        m_revealer(path);
        return;
    }
    // The file manager is asked over the session bus, which may take seconds to answer.
    revealInExplorerLater(path, this, [](bool) {});
}

// Handles a typed or chosen path in two separate ways: the trimmed path is reported at once, while
// the check for the file runs in the background and only changes the tooltip. A missing file is
// therefore a warning and does not hold the edit back. Blank text is neither checked nor reported.
void SettingsWndPluginsDetail::onExecutableEdited(const QString& text)
{
    const QString path = text.trimmed();
    if (path.isEmpty())
        return;
    // Whether it exists is asked off this thread: a stat can hang on a dead network mount. The newest answer wins.
    const quint64 check = ++m_executableCheck;
    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture(), so that a check which finishes very quickly is not missed. The
    // slot runs on the panel's thread and may touch widgets.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, check] {
        watcher->deleteLater();
        // If "a" starts check 1 and "ab" starts check 2, a late answer for 1 finds the counter at
        // 2 and is dropped, so it can't put a tooltip about "a" on the line that reads "ab".
        if (check != m_executableCheck)
            return;
        m_executableLine->setToolTip(watcher->result() ? QString()
                                                       : pluginTr("[Warning] The executable file does not exist."));
    });
    // The worker gets its own copy of the path and no pointer to the panel, so the panel may be
    // destroyed while the check is still running.
    watcher->setFuture(QtConcurrent::run([path] { return QFileInfo::exists(path); }));
    emit sigLegacyExecutableEdited(path);
}

// Makes the two shared check boxes follow the given arguments editor, or none. Null unchecks and
// hides the backslash box, and hides and disables the cache box. No signal of the boxes gets out
// while they are set, since showing an editor's state is not an edit by the user.
void SettingsWndPluginsDetail::bindBehaviourEditor(CapabilityArgumentsEditor* editor)
{
    // The former editor may live on after it is replaced; without these lines it would go on
    // changing the boxes. Before the first binding the handles are empty and disconnect() merely
    // returns false.
    disconnect(m_boundBackslash);
    disconnect(m_boundNoCache);
    m_boundArguments = editor;
    {
        const bool blocked = m_useBackslash->blockSignals(true);
        m_useBackslash->setChecked(editor && editor->useBackslash());
        m_useBackslash->setEnabled(editor && editor->isEditable());
        m_useBackslash->setVisible(editor != nullptr);
        m_useBackslash->blockSignals(blocked);
    }
    {
        const bool blocked = m_noCache->blockSignals(true);
        m_noCache->setChecked(m_data.noCache);
        m_noCache->setEnabled(editor && editor->isEditable());
        // The cache box belongs to edit mode 3 alone; in the other modes it stays hidden even with
        // an editable editor.
        m_noCache->setVisible(editor && m_data.editMode == 3);
        m_noCache->blockSignals(blocked);
    }
    updateBehaviourVisibility();
    if (!editor)
        return;
    // The way back from the editor to the box. Blocking the box keeps its toggled handler from
    // calling setUseBackslash() on the editor that has just reported the change.
    m_boundBackslash = connect(editor, &CapabilityArgumentsEditor::sigBackslashChanged, this, [this](bool on) {
        const bool blocked = m_useBackslash->blockSignals(true);
        m_useBackslash->setChecked(on);
        m_useBackslash->blockSignals(blocked);
    });
    // The editor can only switch the option on, never off. As the box is blocked, its own handler
    // does not run, so m_data and the signal are looked after here; without the block the change
    // would be reported twice.
    m_boundNoCache = connect(editor, &CapabilityArgumentsEditor::sigNoCacheDetected, this, [this] {
        if (m_data.editMode != 3)
            return;
        m_data.noCache = true;
        const bool blocked = m_noCache->blockSignals(true);
        m_noCache->setChecked(true);
        m_noCache->blockSignals(blocked);
        emit sigNoCacheToggled(true);
    });
}

void SettingsWndPluginsDetail::setFormatValidator(const FormatValidator& validator)
{
    m_formatEditor->setValidator(validator);
}

// The list is also kept in the panel, because setDetail() hands it to the arguments editor again
// for each record with a program layout.
void SettingsWndPluginsDetail::setArgumentVariables(const QStringList& variables)
{
    m_argumentVariables = variables;
    m_argsEditor->setVariables(variables);
}

void SettingsWndPluginsDetail::setExecutableChooser(ExecutableChooser chooser)
{
    m_chooser = std::move(chooser);
}

void SettingsWndPluginsDetail::setPathRevealer(PathRevealer revealer)
{
    m_revealer = std::move(revealer);
}

// Returns what is being edited, not what was loaded: handlers for the formats do not write back to
// m_data.formats, so that list may be older than the tags.
QStringList SettingsWndPluginsDetail::formats() const
{
    if (m_formatEditor)
        return m_formatEditor->values();
    if (m_data.editMode >= 1 && m_data.editMode <= 3)
        return parseFormatsText(m_formatsLine->text());
    return m_data.formats;
}

QStringList SettingsWndPluginsDetail::arguments() const
{
    return m_argsEditor ? m_argsEditor->arguments() : m_data.arguments;
}

QString SettingsWndPluginsDetail::argumentsToText(const QStringList& arguments)
{
    return CapabilityArgumentsEditor::joinArguments(arguments);
}

QStringList SettingsWndPluginsDetail::textToArguments(const QString& text)
{
    return CapabilityArgumentsEditor::splitArguments(text);
}

// Puts a page's own widget into the trailing slot and makes its editors the ones that validate(),
// focusIssue() and the behaviour boxes use.
void SettingsWndPluginsDetail::attachEditors(QWidget* customEditor, CapabilityTagEditor* formatsEditor,
                                             CapabilityArgumentsEditor* argumentsEditor)
{
    // This has to come first. setTrailingWidget() detaches the earlier editors and binds the boxes
    // to the panel's own arguments editor, which would undo the assignments and the binding below.
    setTrailingWidget(customEditor);
    m_attachedCustom = customEditor;
    m_attachedFormats = formatsEditor;
    m_attachedArguments = argumentsEditor;
    bindBehaviourEditor(argumentsEditor);
}

CapabilityTagEditor* SettingsWndPluginsDetail::attachedFormatsEditor() const
{
    return m_attachedFormats;
}

CapabilityArgumentsEditor* SettingsWndPluginsDetail::attachedArgumentsEditor() const
{
    return m_attachedArguments;
}

// The text is read back as a list, and that list is what gets compared and stored. Text that only
// differs in spelling but splits into the same arguments is shown without being reported as an
// edit.
void SettingsWndPluginsDetail::setArgumentsText(const QString& text)
{
    if (!m_argsEditor)
        return;
    m_argsEditor->setText(text);
    const QStringList list = m_argsEditor->arguments();
    m_argsEditor->setResetEnabled(m_data.editMode == 1 && list != m_data.defaultArguments);
    if (list != m_data.arguments) {
        m_data.arguments = list;
        emit sigArgumentsEdited(list);
    }
}

// The name is taken from the executable line, then from the first part of the command line, and
// last from a fixed fallback, so the editor always has something to show.
void SettingsWndPluginsDetail::refreshArgumentsProgramName()
{
    if (!m_argsEditor)
        return;
    QString program = m_executableLine->text();
    if (program.isEmpty())
        program = m_data.commandLine.isEmpty() ? QStringLiteral("program.exe") : m_data.commandLine.first();
    m_argsEditor->setProgramName(program);
}

// Checks the formats first and stops at the first problem. When a formats editor is attached it is
// checked in place of the panel's own. A null issue is allowed for the program check: the result
// is then the return value alone.
bool SettingsWndPluginsDetail::validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue)
{
    CapabilityTagEditor* editor = m_attachedFormats ? m_attachedFormats.data() : m_formatEditor;
    if (!CapabilityPageHelper::validateFormatsInput(editor, context, issue))
        return false;
    // An empty program only counts when the user could fill it in here: with a custom widget
    // attached or the line hidden, the check is passed over. isHidden() is used since isVisible()
    // would also be false while the whole page is off screen.
    if (!m_attachedCustom && !m_executableLine->isHidden() && m_executableLine->text().trimmed().isEmpty()) {
        if (issue) {
            *issue = context;
            issue->field = 1;
            issue->message = pluginTr("Plugin executable cannot be empty.");
        }
        return false;
    }
    return true;
}

// Turns an issue's field number into a widget: 0 for the formats, 1 for the program, 2 for the
// arguments. An attached editor goes before the panel's own, as in validate(), so the focus lands
// on the widget that was checked. Other numbers are ignored.
void SettingsWndPluginsDetail::focusIssue(const SettingsValidationIssue& issue)
{
    switch (issue.field) {
    case 0: {
        CapabilityTagEditor* editor = m_attachedFormats ? m_attachedFormats.data() : m_formatEditor;
        editor->setFocus();
        if (!issue.message.isEmpty())
            editor->setErrorText(issue.message);
        break;
    }
    case 1:
        if (m_attachedCustom)
            m_attachedCustom->setFocus();
        else
            m_executableLine->setFocus();
        break;
    case 2:
        if (m_attachedArguments)
            m_attachedArguments->setFocus();
        else
            m_argsEditor->setFocus();
        break;
    default:
        break;
    }
}

// Builds one empty row; updateInfoRows() fills it and uses it again for later records. The row's
// widgets belong to the given parent, while the returned struct only holds pointers to them.
DetailInfoRow SettingsWndPluginsDetail::createInfoRow(QWidget* parent)
{
    DetailInfoRow row;
    row.container = new QWidget(parent);
    auto* column = new QVBoxLayout(row.container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QWidget(row.container);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    row.titleLabel = new QLabel(header);
    row.titleLabel->setObjectName(QStringLiteral("label_title"));
    row.openPathButton = new QPushButton(QString(QChar(char16_t(0xF003))), header);
    row.openPathButton->setObjectName(QStringLiteral("pushButton_open_path"));
    row.openPathButton->setFlat(true);
    row.openPathButton->setToolTip(pluginTr("Display in the file manager"));
    // Hidden until updateInfoRows() finds that the row holds a path.
    row.openPathButton->hide();
    line->addWidget(row.titleLabel);
    line->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    line->addWidget(row.openPathButton);
    row.detailLabel = new QLabel(row.container);
    row.detailLabel->setObjectName(QStringLiteral("label_detail"));
    row.detailLabel->setWordWrap(true);
    // With this off, QLabel emits linkActivated instead of opening the address itself, which
    // leaves the choice to openLink().
    row.detailLabel->setOpenExternalLinks(false);
    row.detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(row.detailLabel, &QLabel::linkActivated, this, &SettingsWndPluginsDetail::openLink);
    column->addWidget(header);
    column->addWidget(row.detailLabel);
    // Styled like the panel's other icon buttons from the start.
    row.openPathButton->setFont(app_theme::iconFont(int(22 * m_dpr)));
    // At a ratio of 1.5 the button is 45 by 45 pixels and its icon font gets size 33.
    row.openPathButton->setFixedSize(qRound(30 * m_dpr), qRound(30 * m_dpr));
    QPalette pal = row.openPathButton->palette();
    pal.setColor(QPalette::ButtonText, app_theme::getColorForTheme(4, m_theme));
    row.openPathButton->setPalette(pal);
    return row;
}

// Rows are kept and only ever added. If one record has five sections and the next has two, the
// last three rows get empty texts and are hidden, ready for the next longer record.
void SettingsWndPluginsDetail::updateInfoRows()
{
    const QList<QPair<QString, QString>>& sections = m_data.infoRows;
    bool created = false;
    while (m_infoRows.size() < sections.size()) {
        const DetailInfoRow row = createInfoRow(m_infoRowsBox);
        m_infoRowsLayout->addWidget(row.container);
        m_infoRows << row;
        created = true;
    }
    if (created) {
        // createInfoRow() starts with an unscaled gap of 5. The scaled value is cut down to a
        // whole number, so a ratio of 1.5 gives 7.
        for (const DetailInfoRow& row : std::as_const(m_infoRows))
            row.container->layout()->setSpacing(int(5 * m_dpr));
    }
    const QString pathTitle = pluginTr("Path");
    for (int i = 0; i < m_infoRows.size(); ++i) {
        const DetailInfoRow& row = m_infoRows[i];
        const QString title = i < sections.size() ? sections[i].first : QString();
        const QString value = i < sections.size() ? sections[i].second : QString();
        // A title without a value, or the other way round, hides the whole row; blanks count as
        // empty.
        const bool visible = !title.trimmed().isEmpty() && !value.trimmed().isEmpty();
        row.container->setVisible(visible);
        row.titleLabel->setText(title);
        row.detailLabel->setText(value);
        row.detailLabel->setOpenExternalLinks(false);
        // Without LinksAccessibleByMouse a click on a link emits nothing, so openLink() is never
        // reached.
        row.detailLabel->setTextInteractionFlags(m_data.linksOpenExternally
                                                     ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                                     : Qt::TextSelectableByMouse);
        // A path row is known only by its title, which has to match the translated word exactly.
        const bool pathRow = title == pathTitle;
        row.openPathButton->setVisible(visible && pathRow);
        if (visible && pathRow) {
            // The shown value may carry zero-width spaces that let a long path wrap. They are no
            // part of the file's name and have to go before the path is used.
            const QString path = removeZeroWidthSpaces(value);
            // The button outlives the record. Without this, one click would also reveal the paths
            // of the records shown before.
            disconnect(row.openPathButton, nullptr, nullptr, nullptr);
            connect(row.openPathButton, &QPushButton::clicked, this, [this, path] { revealPath(path); });
        }
    }
}
