/*
 * Edits one action by holding its values in members and mirroring them in widgets. User edits come
 * in through the widget handlers, which compare with the member, store the new value and emit
 * sigDataChanged; setData() and setNote() go the other way, from values to widgets. A change of
 * program passes through setExecutable(), which refreshes the icon, name, path line and argument
 * preview together. Because the handlers compare first, members are set before the widgets that
 * show them, or a value set by code would be reported as a user's edit.
 */
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/elidedlabel.h"
#include "settingsdialog/controls/programicons.h"
#include "ui_settingswndcontrolsdetail.h"

#include "plugins/manifestrules.h"
#include "plugins/processrunner.h"
#include "settingsdialog/settingsstyle.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSizeF>

#include <algorithm>

namespace {
// Cuts off the fraction: 22 at a ratio of 1.25 is 27.5 and gives 27.
int px(double v)
{
    return static_cast<int>(v);
}

// Rounds where px() cuts: a side of 30 at a ratio of 1.25 is 37.5 and gives 38, while px() gives
// 37.
QSize square(double side)
{
    return QSizeF(side, side).toSize();
}

// Looks the text up in the "SettingsWndControls" context, not in one named after this class; a
// text that has no translation there comes back as it is.
QString trControls(const char* text)
{
    return QCoreApplication::translate("SettingsWndControls", text);
}

QFont appFont(int pixelSize, bool bold = false)
{
    QFont f = QApplication::font();
    // QFont accepts only pixel sizes above zero, and px() can give 0 at a very small ratio.
    f.setPixelSize(qMax(1, pixelSize));
    if (bold)
        f.setWeight(QFont::Bold);
    return f;
}

void setTextColor(QWidget* w, const QColor& color)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

QStringList sortedCaseInsensitive(QStringList list)
{
    // Case is ignored for the order but kept in the strings: {"PNG", "bmp"} becomes {"bmp",
    // "PNG"}.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

SettingsWndControlsDetail::ChooseFunction& chooseFunction()
{
    // One function for the process, so a replacement reaches editors that already exist. An empty
    // function means the file dialog is used.
    static SettingsWndControlsDetail::ChooseFunction function;
    return function;
}
} // namespace

QString windowsScriptNotice(const QString& path)
{
    // Only the file name goes into the text: "/opt/tools/run.bat" is shown as "run.bat".
    return pluginTr("\"%1\" is a Windows script (.bat, .cmd or .ps1): this system has no cmd.exe or PowerShell to run "
                    "it. Choose a program instead.")
        .arg(QFileInfo(path).fileName());
}

SettingsWndControlsDetail::SettingsWndControlsDetail(QCompleter* argumentsCompleter, QWidget* parent)
    : QWidget(parent), ui(new Ui::SettingsWndControlsDetail)
{
    ui->setupUi(this);
    // init() needs the widgets made by setupUi(), and it creates m_argumentsEditor, which the
    // completer below is given to.
    init();
    // A program chosen since the read began keeps its own icon (or name).
    connect(ProgramIcons::shared(), &ProgramIcons::iconReady, this, [this](const QString& path, const QIcon& icon) {
        if (path == m_executable && !path.isEmpty())
            showProgramIcon(icon);
    });
    if (m_argumentsEditor && argumentsCompleter)
        m_argumentsEditor->setCompleter(argumentsCompleter);
}

SettingsWndControlsDetail::~SettingsWndControlsDetail()
{
    delete ui;
}

void SettingsWndControlsDetail::setChooseFunction(ChooseFunction function)
{
    chooseFunction() = std::move(function);
}

// Fills in the texts, puts the tag editor and the arguments editor in the places of the form's
// plain line edits, and connects the handlers. It runs once, from the constructor; a second run
// would add the editors and connections again.
void SettingsWndControlsDetail::init()
{
    ui->gridLayout_2->setContentsMargins(0, 0, 0, 0);
    ui->stackedWidget->setCurrentWidget(ui->page_intro);
    ui->pushButton_intro_add->setToolTip(trControls("Select executable file path"));
    ui->pushButton_intro_add->setText(QString(QChar(0xE91C)));
    connect(ui->pushButton_intro_add, &QPushButton::clicked, this, &SettingsWndControlsDetail::onIntroAddBtnClicked);

    ui->page_add->layout()->setContentsMargins(0, 0, 0, 0);
    ui->toolButton_add_icon->setToolTip(trControls("Choose Application"));
    connect(ui->toolButton_add_icon, &QToolButton::clicked, this, &SettingsWndControlsDetail::onAddIconBtnClicked);

    ui->label_status->setText(pluginTr("Custom"));
    ui->label_subtitle->setText(pluginTr("Custom Control"));
    ui->label_title_formats->setText(pluginTr("Formats"));
    ui->label_title_program->setText(pluginTr("Path"));
    ui->label_title_arguments->setText(pluginTr("Arguments"));
    ui->label_title_note->setText(pluginTr("Note"));
    ui->toolButton_browse->setText(QString(QChar(0xE904)));
    ui->toolButton_browse->setToolTip(trControls("Choose Application"));
    connect(ui->toolButton_browse, &QToolButton::clicked, this, &SettingsWndControlsDetail::onAddIconBtnClicked);

    m_pathLabel = new QLabel(ui->widget_program_content);
    m_pathLabel->setObjectName(QStringLiteral("label_detail_command_path"));
    m_pathLabel->setWordWrap(true);
    QSizePolicy policy = m_pathLabel->sizePolicy();
    // With the Ignored policy the label's width hint does not count, so a long path wraps within
    // the width there is instead of widening the page.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    m_pathLabel->setSizePolicy(policy);
    ui->horizontalLayout_program_content->addWidget(m_pathLabel, 0);

    connect(ui->lineEdit_extension, &QLineEdit::textChanged, this,
            &SettingsWndControlsDetail::onExtLineEditTextChanged);

    m_formatsEditor = new CapabilityTagEditor(ui->lineEdit_extension->parentWidget());
    m_formatsEditor->setObjectName(QStringLiteral("formatEditor"));
    m_formatsEditor->setEmptyWarningEnabled(true);
    // The tag editor is inserted at the index of the line edit and so takes its place. The hidden
    // line edit stays in use as a text copy of the formats, and its textChanged handler remains
    // connected.
    ui->verticalLayout_add->insertWidget(ui->verticalLayout_add->indexOf(ui->lineEdit_extension), m_formatsEditor);
    ui->lineEdit_extension->hide();
    connect(m_formatsEditor, &CapabilityTagEditor::sigValuesEdited, this, [this](const QStringList& values) {
        m_extensions = values;
        {
            // Without the blocker the new text would run onExtLineEditTextChanged(), which
            // lower-cases and sorts the list: it could overwrite the values just stored and emit a
            // second sigDataChanged.
            const QSignalBlocker block(ui->lineEdit_extension);
            ui->lineEdit_extension->setText(values.join(QStringLiteral("    ")));
        }
        emit sigDataChanged();
    });

    ui->pushButton_edit->hide();
    ui->pushButton_row_remove->hide();
    ui->label_exe->setElideMode(Qt::ElideMiddle);
    // The spacer is shrunk to nothing but keeps its size policies.
    if (QSpacerItem* spacer = ui->horizontalSpacer_hero)
        spacer->changeSize(0, 0, spacer->sizePolicy().horizontalPolicy(), spacer->sizePolicy().verticalPolicy());

    m_argumentsEditor = new CapabilityArgumentsEditor(ui->widget_header_arguments->parentWidget());
    m_argumentsEditor->setLineEditObjectName(QStringLiteral("lineEdit_args"));
    m_argumentsEditor->setPreviewObjectName(QStringLiteral("label_preview"));
    // The editor starts from the member's default, the single argument ${input_file}, so both
    // agree before setData() is called.
    m_argumentsEditor->setText(CapabilityArgumentsEditor::joinArguments(m_arguments));
    ui->verticalLayout_add->insertWidget(ui->verticalLayout_add->indexOf(ui->widget_header_arguments),
                                         m_argumentsEditor);
    ui->widget_header_arguments->hide();
    ui->lineEdit_args->hide();
    // The new editor has taken over the names "lineEdit_args" and "label_preview". The hidden
    // widgets are renamed so that a lookup by object name finds the new ones.
    ui->lineEdit_args->setObjectName(QStringLiteral("legacy_lineEdit_args"));
    ui->label_preview->setObjectName(QStringLiteral("legacy_label_preview"));
    ui->pushButton_insert_variable->setObjectName(QStringLiteral("legacy_pushButton_insert_variable"));
    connect(m_argumentsEditor, &CapabilityArgumentsEditor::sigArgumentsEdited, this,
            [this](const QStringList& arguments) {
                // An edit that leaves the argument list the same, or text set from m_arguments
                // itself, is not reported as a change.
                if (arguments == m_arguments)
                    return;
                m_arguments = arguments;
                emit sigDataChanged();
            });

    ui->lineEdit_note->setPlaceholderText(pluginTr("Personal note or remarks..."));
    connect(ui->lineEdit_note, &QLineEdit::textChanged, this, &SettingsWndControlsDetail::onNoteLineEditTextChanged);
    // Connected to the editor's own signal during construction, so the preview is refreshed before
    // slots that owners connect later are run.
    connect(this, &SettingsWndControlsDetail::sigDataChanged, this, &SettingsWndControlsDetail::updatePreview);
    updatePathLabel();
    updateTheme(m_theme);
}

void SettingsWndControlsDetail::updateDPR(double r)
{
    m_dpr = r;
    // Lifts any height limits set before, so the layout decides the height again at the new ratio.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    ui->page_intro->layout()->setContentsMargins(0, px(6 * r), 0, px(6 * r));
    ui->pushButton_intro_add->setFont(app_theme::iconFont(px(22 * r)));
    ui->pushButton_intro_add->setFixedSize(square(30 * r));
    ui->verticalLayout_add->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout_add->setSpacing(px(10 * r));
    ui->label_exe->setFont(appFont(px(15 * r), true));
    ui->label_status->setFont(appFont(px(11 * r)));
    ui->label_subtitle->setFont(appFont(px(11 * r)));
    ui->toolButton_add_icon->setFixedSize(square(30 * r));
    ui->toolButton_add_icon->setIconSize(square(22 * r));
    for (QLabel* title :
         {ui->label_title_formats, ui->label_title_program, ui->label_title_arguments, ui->label_title_note})
        title->setFont(appFont(px(12 * r), true));
    ui->toolButton_browse->setFont(app_theme::iconFont(px(22 * r)));
    ui->toolButton_browse->setFixedSize(square(30 * r));
    if (m_pathLabel)
        m_pathLabel->setFont(appFont(px(12 * r)));
    ui->lineEdit_note->setFont(appFont(px(12 * r)));
    ui->lineEdit_note->setFixedHeight(px(30 * r));
    if (m_formatsEditor)
        m_formatsEditor->updateDPR(r);
    if (m_argumentsEditor)
        m_argumentsEditor->updateDPR(r);
}

void SettingsWndControlsDetail::updateTheme(int theme)
{
    // Stored before anything is coloured, because updatePathLabel() below takes its colour from
    // m_theme.
    m_theme = theme;
    setTextColor(ui->label_exe, app_theme::getColorForTheme(3, theme));
    setTextColor(ui->label_subtitle, app_theme::getColorForTheme(4, theme));
    setTextColor(ui->label_status, app_theme::getColorForTheme(1, theme));
    for (QLabel* title :
         {ui->label_title_formats, ui->label_title_program, ui->label_title_arguments, ui->label_title_note})
        setTextColor(title, app_theme::getColorForTheme(3, theme));
    updatePathLabel();
    if (m_formatsEditor)
        m_formatsEditor->updateTheme(theme);
    if (m_argumentsEditor)
        m_argumentsEditor->updateTheme(theme);
}

// Replaces all four values, shows the editing page and emits sigDataChanged even when nothing
// differs. A caller that treats the signal as a user's edit has to allow for that.
void SettingsWndControlsDetail::setData(const QString& executable, const QStringList& extensions,
                                        const QStringList& arguments, const QString& note)
{
    setExecutable(executable);
    // Sorted because onExtLineEditTextChanged() compares with a sorted list. When the line edit is
    // filled below, lower-case formats such as {"png", "bmp"} then match {"bmp", "png"} and raise
    // no extra signal. The widgets still receive the caller's order.
    m_extensions = sortedCaseInsensitive(extensions);
    m_arguments = arguments;
    m_note = note;
    ui->lineEdit_extension->setText(extensions.join(QStringLiteral("    ")));
    if (m_formatsEditor)
        m_formatsEditor->setValues(extensions);
    if (m_argumentsEditor)
        m_argumentsEditor->setText(CapabilityArgumentsEditor::joinArguments(arguments));
    ui->lineEdit_note->setText(note);
    ui->stackedWidget->setCurrentWidget(ui->page_add);
    updatePreview();
    emit sigDataChanged();
}

void SettingsWndControlsDetail::setNote(const QString& note)
{
    if (note == m_note)
        return;
    m_note = note;
    {
        // Blocks onNoteLineEditTextChanged(), so the note is kept as given, without trimming, and
        // the change is reported once, by the emit below.
        const QSignalBlocker block(ui->lineEdit_note);
        ui->lineEdit_note->setText(note);
    }
    emit sigDataChanged();
}

void SettingsWndControlsDetail::setHeroHidden(bool hidden)
{
    // Looked up by object name, so renaming the widget in the form would make this part do
    // nothing.
    if (QWidget* hero = findChild<QWidget*>(QStringLiteral("widget_hero")))
        hero->setVisible(!hidden);
    // With the hero hidden the bottom spacer takes no room, so the editor is only as high as its
    // content. Otherwise it asks for 40 pixels and expands, which takes up the free height below
    // the fields.
    if (hidden)
        ui->verticalSpacer_bottom->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    else
        ui->verticalSpacer_bottom->changeSize(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Qt applies a spacer's changeSize() only after its layout has been invalidated.
    ui->verticalLayout_add->invalidate();
}

void SettingsWndControlsDetail::setFormatValidator(FormatValidator validator)
{
    if (m_formatsEditor)
        m_formatsEditor->setValidator(std::move(validator));
}

void SettingsWndControlsDetail::setVariables(const QStringList& variables)
{
    if (m_argumentsEditor)
        m_argumentsEditor->setVariables(variables);
}

void SettingsWndControlsDetail::setRemoveButtonVisible(bool visible)
{
    ui->pushButton_row_remove->setVisible(visible);
}

bool SettingsWndControlsDetail::isRemoveButtonVisible() const
{
    // Asks whether the button would show if this editor were shown, so the answer does not depend
    // on the editor itself being on screen, as isVisible() would. The cast is needed because
    // isVisibleTo() takes a non-const widget.
    return ui->pushButton_row_remove->isVisibleTo(const_cast<SettingsWndControlsDetail*>(this));
}

void SettingsWndControlsDetail::onIntroAddBtnClicked()
{
    const QString path = chooseProgramPath();
    // An empty path means nothing was chosen, and the intro page stays.
    if (path.isEmpty())
        return;
    // The page changes before the program is applied, so it also changes when applyChosenProgram()
    // turns down a script.
    ui->stackedWidget->setCurrentWidget(ui->page_add);
    applyChosenProgram(path);
}

void SettingsWndControlsDetail::onAddIconBtnClicked()
{
    const QString path = chooseProgramPath();
    if (!path.isEmpty())
        applyChosenProgram(path);
}

void SettingsWndControlsDetail::onExtLineEditTextChanged()
{
    // Any run of spaces separates two formats, which is why text joined with four spaces splits
    // cleanly: "PNG    jpg" becomes {"jpg", "png"} after sorting.
    QStringList list = ui->lineEdit_extension->text().trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    list = sortedCaseInsensitive(list);
    // Both sides are sorted, so typing the same formats in another order is no change.
    if (list == m_extensions)
        return;
    m_extensions = list;
    emit sigDataChanged();
}

void SettingsWndControlsDetail::onEditBtnClicked(bool)
{
    emit sigEditClicked(this);
}

void SettingsWndControlsDetail::onRmBtnClicked()
{
    emit sigRemoveContainer(this);
}

void SettingsWndControlsDetail::onArgsLineEditTextChanged()
{
    if (!m_argumentsEditor)
        return;
    const QStringList list = m_argumentsEditor->arguments();
    if (list == m_arguments)
        return;
    m_arguments = list;
    emit sigDataChanged();
}

void SettingsWndControlsDetail::onNoteLineEditTextChanged()
{
    // Spaces at either end do not count, so typing a space after the last word reports nothing.
    const QString text = ui->lineEdit_note->text().trimmed();
    if (text == m_note)
        return;
    m_note = text;
    emit sigDataChanged();
}

void SettingsWndControlsDetail::updatePreview()
{
    // Passes the whole path in m_executable, not just the file name. The arguments are not passed,
    // as the editor has them already.
    if (m_argumentsEditor)
        m_argumentsEditor->setProgramName(m_executable);
}

QString SettingsWndControlsDetail::chooseProgramPath()
{
    const QString title = trControls("Choose Application");
    // Programs here carry no suffix, and "*.*" would hide every name without a dot.
    const QString filter = trControls("Programs (*)");
    if (chooseFunction())
        return chooseFunction()(this, title, filter);
    return getOpenFileNameInLastDir(this, title, filter);
}

// Takes over a path chosen by the user. A refused script leaves the members untouched and emits
// nothing, so owners never see it.
void SettingsWndControlsDetail::applyChosenProgram(const QString& path)
{
    if (isWindowsScript(path)) {
        // Nothing here runs a batch file or a PowerShell script: the program stays as it was, and the path line
        // says why.
        updatePathLabel();
        if (m_pathLabel) {
            // The notice lasts until updatePathLabel() next runs, for example on a theme change or
            // when another program is set; the label then shows the current program again.
            m_pathLabel->setText(windowsScriptNotice(path));
            m_pathLabel->setToolTip(path);
            setTextColor(m_pathLabel, warningTextColor(m_theme));
        }
        return;
    }
    setExecutable(path);
    // The default is offered only when both the stored list and the typed text are empty, so text
    // that has not yet become an argument is not overwritten.
    if (m_arguments.isEmpty() && m_argumentsEditor && m_argumentsEditor->text().trimmed().isEmpty()) {
        // Stored before the text is set: if the editor reports this same list, the handler finds
        // it equal and stays quiet, leaving one sigDataChanged for the whole choice.
        m_arguments = {QStringLiteral("${input_file}")};
        m_argumentsEditor->setText(QStringLiteral("${input_file}"));
    }
    emit sigDataChanged();
}

void SettingsWndControlsDetail::setExecutable(const QString& path)
{
    // Set first, because the icon, path and preview updates below all read m_executable. It is
    // also what a late iconReady is compared with, so an answer for the earlier program is ignored
    // from here on.
    m_executable = path;
    const QFileInfo fi(path);
    // Until the worker's answer the button names the program; a program without an icon stays named.
    showProgramIcon(ProgramIcons::shared()->icon(path).value_or(QIcon()));
    ui->label_exe->setText(fi.fileName());
    updatePathLabel();
    updatePreview();
}

void SettingsWndControlsDetail::showProgramIcon(const QIcon& icon)
{
    // Drops only the last suffix: "/opt/tool.v2.sh" gives "tool.v2", while label_exe shows the
    // full "tool.v2.sh".
    const QString name = QFileInfo(m_executable).completeBaseName();
    // The button shows either the name or the icon. Each branch clears what the other one sets, or
    // the previous program's icon or name would remain; the tooltip gives the name only when the
    // icon has replaced it.
    if (icon.isNull()) {
        ui->toolButton_add_icon->setText(name);
        ui->toolButton_add_icon->setIcon(QIcon());
        ui->toolButton_add_icon->setToolTip(QString());
    } else {
        ui->toolButton_add_icon->setIcon(icon);
        ui->toolButton_add_icon->setText(QString());
        ui->toolButton_add_icon->setToolTip(name);
    }
}

void SettingsWndControlsDetail::updatePathLabel()
{
    if (!m_pathLabel)
        return;
    if (m_executable.isEmpty()) {
        m_pathLabel->setText(pluginTr("No program selected"));
        m_pathLabel->setToolTip(QString());
        setTextColor(m_pathLabel, app_theme::getColorForTheme(15, m_theme));
    } else {
        // The label gets a converted copy of the path and the tooltip the plain one, so code that
        // needs the path should read executable(), not the label's text.
        m_pathLabel->setText(insertZeroWidthSpaces(m_executable));
        m_pathLabel->setToolTip(m_executable);
        setTextColor(m_pathLabel, app_theme::getColorForTheme(3, m_theme));
    }
}
