/*
 * Edits a command's argument list as one line of text, with a command preview in a tool tip and a
 * menu that inserts placeholder variables. Switch tokens are kept apart from the line:
 * setArguments() and the edit handler take them out, turn the backslash switch into m_useBackslash
 * and announce the no-cache one by signal. arguments() builds the list again from line and flag.
 * m_lastArguments is the list that edits are compared with, so sigArgumentsEdited goes out only
 * when the parsed list has changed.
 */
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/argumentvariables.h"

#include "plugins/manifestrules.h"
#include "services/placeholders.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/tooltipmenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kUseBackslash = QStringLiteral("${use_backslash}");
const QString kNoCache = QStringLiteral("${no_cache}");
// Older spelling of the no-cache switch; it is recognised on input like the current one, and
// arguments() returns neither.
const QString kOldNoCache = QStringLiteral("*GLIM_NO_CACHE*");

// The filter for lists coming in, going out and offered in the menu. A further switch also needs
// its own handling in setArguments() and onLineEditTextEdited().
bool isSwitch(const QString& arg)
{
    return arg == kUseBackslash || arg == kNoCache || arg == kOldNoCache;
}

QString glyph(char16_t code)
{
    return QString(QChar(code));
}

// Works on a copy of the widget's palette, so its other colour roles are kept.
void setTextColor(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
}

} // namespace

// Members are initialised in the order of their declaration, so m_header, m_inputBox and m_insert
// must be declared before the members that take them as parent.
CapabilityArgumentsEditor::CapabilityArgumentsEditor(QWidget* parent)
    : QWidget(parent), m_box(new QVBoxLayout(this)), m_header(new QWidget(this)),
      m_headerRow(new QHBoxLayout(m_header)), m_title(new QLabel(pluginTr("Arguments"), m_header)),
      m_preview(new QLabel(glyph(0xE92E), m_header)), m_reset(new QPushButton(glyph(0xE916), m_header)),
      m_inputBox(new QWidget(this)), m_inputRow(new QHBoxLayout(m_inputBox)), m_line(new QLineEdit(m_inputBox)),
      m_insert(new QPushButton(pluginTr("+ Variable"), m_inputBox)), m_menu(new TooltipMenu(m_insert))
{
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(4);
    m_header->setObjectName(QStringLiteral("widget_header_arguments"));
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->setSpacing(6);
    m_title->setObjectName(QStringLiteral("label_title_arguments"));
    m_preview->setObjectName(QStringLiteral("label_preview_command"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setProperty("tooltip_instant", true);
    m_reset->setObjectName(QStringLiteral("pushButton_reset_arguments"));
    m_reset->setFlat(true);
    m_reset->setToolTip(pluginTr("Reset arguments to Manifest default"));
    m_reset->hide();
    m_headerRow->addWidget(m_title);
    m_headerRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_headerRow->addWidget(m_preview);
    m_headerRow->addWidget(m_reset);

    m_inputBox->setObjectName(QStringLiteral("widget_arguments_input_container"));
    m_inputRow->setContentsMargins(0, 0, 0, 0);
    m_inputRow->setSpacing(6);
    m_line->setObjectName(QStringLiteral("lineEdit_arguments"));
    m_line->setPlaceholderText(QStringLiteral("e.g.: \"${input_file}\""));
    setFocusProxy(m_line);
    m_insert->setObjectName(QStringLiteral("pushButton_insert_variable"));
    m_insert->setToolTip(pluginTr("Insert variable"));
    m_insert->setMenu(m_menu);
    m_insert->hide();
    m_inputRow->addWidget(m_line);
    m_inputRow->addWidget(m_insert);

    m_box->addWidget(m_header);
    m_box->addWidget(m_inputBox);

    // textEdited reports the user's typing but not setText(), so text set by code does not come
    // back as an edit.
    connect(m_line, &QLineEdit::textEdited, this, &CapabilityArgumentsEditor::onLineEditTextEdited);
    connect(m_reset, &QPushButton::clicked, this, [this] { emit sigResetClicked(); });
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
        if (!m_line || !action)
            return;
        const QString token = action->text();
        QString text = m_line->text();
        // The position is read before setText(), which moves the cursor to the end. With the
        // cursor at 2, inserting "${lang}" (7 characters) leaves it at 9.
        const int at = m_line->cursorPosition();
        text.insert(at, token);
        m_line->setText(text);
        m_line->setCursorPosition(at + int(token.size()));
        // Called by hand, because setText() emits no textEdited and the insertion has to count as
        // an edit.
        onLineEditTextEdited(m_line->text());
    });
    refreshPreview();
}

CapabilityArgumentsEditor::~CapabilityArgumentsEditor() = default;

// While the line has the focus, its text stays as the user typed it and only the flag and
// m_lastArguments take the new list. sigBackslashChanged goes out on each call, whether or not the
// flag changed.
void CapabilityArgumentsEditor::setArguments(const QStringList& arguments)
{
    QStringList shown = arguments;
    const bool backslash = shown.contains(kUseBackslash);
    const bool noCache = shown.contains(kNoCache) || shown.contains(kOldNoCache);
    shown.removeIf(isSwitch);
    m_lastArguments = arguments;
    m_useBackslash = backslash;
    if (m_line && !m_line->hasFocus()) {
        // The earlier blocking state is restored afterwards, so a block set by the caller outlives
        // this one.
        const bool blocked = m_line->blockSignals(true);
        m_line->setText(joinArguments(shown));
        // A line longer than the box shows its start (the program's first arguments), not its end.
        m_line->setCursorPosition(0);
        m_line->blockSignals(blocked);
    }
    emit sigBackslashChanged(m_useBackslash);
    if (noCache)
        emit sigNoCacheDetected();
    refreshPreview();
}

// The backslash switch always comes last, wherever it stood before: {"${use_backslash}", "-i"} put
// in an unfocused line reads back as {"-i", "${use_backslash}"}.
QStringList CapabilityArgumentsEditor::arguments() const
{
    QStringList list = m_line ? splitArguments(m_line->text()) : m_lastArguments;
    list.removeIf(isSwitch);
    if (m_useBackslash)
        list << kUseBackslash;
    return list;
}

// Ignored entirely while the user is in the line, unlike setArguments(), which still takes over
// the flag.
void CapabilityArgumentsEditor::setText(const QString& text)
{
    if (m_line && m_line->hasFocus())
        return;
    setArguments(splitArguments(text));
}

QString CapabilityArgumentsEditor::text() const
{
    return m_line ? m_line->text() : QString();
}

void CapabilityArgumentsEditor::setUseBackslash(bool enabled)
{
    // Returning on an equal value also ends the loop when a listener of sigBackslashChanged passes
    // the same state back.
    if (!m_editable || enabled == m_useBackslash)
        return;
    // The flag must be set first, since arguments() adds the switch according to it; both signals
    // then find the new state in place.
    m_useBackslash = enabled;
    m_lastArguments = arguments();
    refreshPreview();
    emit sigBackslashChanged(m_useBackslash);
    emit sigArgumentsEdited(m_lastArguments);
}

void CapabilityArgumentsEditor::setVariables(const QStringList& variables)
{
    m_variables = variables;
    m_variables.removeIf(isSwitch);
    rebuildMenu();
}

void CapabilityArgumentsEditor::setProgramName(const QString& name)
{
    if (name == m_programName)
        return;
    m_programName = name;
    refreshPreview();
}

void CapabilityArgumentsEditor::setEditable(bool editable)
{
    m_editable = editable;
    if (m_line)
        m_line->setReadOnly(!editable);
    updateInsertVisibility();
}

void CapabilityArgumentsEditor::setTitle(const QString& title)
{
    if (m_title)
        m_title->setText(title);
}

void CapabilityArgumentsEditor::setTitleVisible(bool visible)
{
    // Remembered because setVisible() hides the title together with the editor and needs to know
    // whether to bring it back; m_resetVisible serves the reset button in the same way.
    m_titleVisible = visible;
    if (m_title)
        m_title->setVisible(visible);
}

void CapabilityArgumentsEditor::setResetVisible(bool visible)
{
    m_resetVisible = visible;
    if (m_reset)
        m_reset->setVisible(visible);
}

void CapabilityArgumentsEditor::setResetEnabled(bool enabled)
{
    if (m_reset)
        m_reset->setEnabled(enabled);
}

void CapabilityArgumentsEditor::setPlaceholderText(const QString& text)
{
    if (m_line)
        m_line->setPlaceholderText(text);
}

QString CapabilityArgumentsEditor::placeholderText() const
{
    return m_line ? m_line->placeholderText() : QString();
}

void CapabilityArgumentsEditor::setCompleter(QCompleter* completer)
{
    if (m_line)
        m_line->setCompleter(completer);
}

void CapabilityArgumentsEditor::setLineEditObjectName(const QString& name)
{
    if (m_line)
        m_line->setObjectName(name);
}

void CapabilityArgumentsEditor::setPreviewObjectName(const QString& name)
{
    if (m_preview)
        m_preview->setObjectName(name);
}

// Empties the editor even while the line has the focus, and emits no sigArgumentsEdited.
void CapabilityArgumentsEditor::clear()
{
    m_lastArguments.clear();
    m_useBackslash = false;
    emit sigBackslashChanged(false);
    if (m_line) {
        const bool blocked = m_line->blockSignals(true);
        m_line->clear();
        m_line->blockSignals(blocked);
    }
    refreshPreview();
}

void CapabilityArgumentsEditor::updateDPR(double ratio)
{
    m_dpr = ratio;
    // Sizes are cut to whole pixels: at a ratio of 1.25 the height 30 becomes 37 and the font size
    // 12 becomes 15.
    const auto px = [ratio](double v) { return int(v * ratio); };
    m_box->setSpacing(px(4));
    m_headerRow->setSpacing(px(6));
    m_inputRow->setSpacing(px(6));
    m_header->setFixedHeight(px(30));
    QFont base = QApplication::font();
    // At least 1, because Qt rejects a pixel size of zero or less.
    base.setPixelSize(std::max(1, px(12)));
    QFont bold = base;
    bold.setBold(true);
    if (m_title)
        m_title->setFont(bold);
    if (m_line) {
        m_line->setFont(base);
        m_line->setFixedHeight(px(30));
    }
    if (m_insert) {
        m_insert->setFont(base);
        m_insert->setFixedHeight(px(30));
    }
    // The casts give the braced list a single element type, which the loop needs to compile.
    for (QWidget* icon : {static_cast<QWidget*>(m_preview), static_cast<QWidget*>(m_reset)}) {
        if (!icon)
            continue;
        icon->setFont(app_theme::iconFont(px(22)));
        icon->setFixedSize(px(30), px(30));
    }
}

void CapabilityArgumentsEditor::updateTheme(int theme)
{
    m_theme = theme;
    if (m_title)
        setTextColor(m_title, QPalette::WindowText, app_theme::getColorForTheme(3, theme));
    if (m_preview)
        setTextColor(m_preview, QPalette::WindowText, app_theme::getColorForTheme(4, theme));
    if (m_reset)
        setTextColor(m_reset, QPalette::ButtonText, app_theme::getColorForTheme(3, theme));
}

// Hiding marks every child as hidden in its own right, so showing the editor again must also show
// them one by one. The title, reset and insert buttons return only if their own conditions allow
// it.
void CapabilityArgumentsEditor::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible) {
        if (m_line)
            m_line->show();
        if (m_preview)
            m_preview->show();
        updateInsertVisibility();
        if (m_reset)
            m_reset->setVisible(m_resetVisible);
        if (m_title)
            m_title->setVisible(m_titleVisible);
        return;
    }
    for (QWidget* w : {static_cast<QWidget*>(m_line), static_cast<QWidget*>(m_preview), static_cast<QWidget*>(m_insert),
                       static_cast<QWidget*>(m_reset), static_cast<QWidget*>(m_title)}) {
        if (w)
            w->hide();
    }
}

// Splits at white space outside quotes. Quotes are counted in runs and judged at the next other
// character: one toggles quoting, two toggle nothing, three give a literal quote. So a "b c" ""
// yields three arguments, the last one empty, and """x""" yields "x" with its quotes. A quote left
// open runs to the end of the text.
QStringList CapabilityArgumentsEditor::splitArguments(const QString& text)
{
    QStringList out;
    if (text.trimmed().isEmpty())
        return out;
    QString current;
    bool started = false;
    int quotes = 0;
    bool inQuotes = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            // Set by a quote too, so that an empty pair counts as an argument although no
            // character was collected.
            started = true;
            if (++quotes == 3) {
                quotes = 0;
                current += QLatin1Char('"');
            }
            continue;
        }
        // One quote opens or closes a quoted stretch; a pair of quotes toggles nothing.
        if (quotes != 0) {
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
        }
        if (inQuotes || !c.isSpace()) {
            current += c;
            started = true;
        } else if (started || !current.isEmpty()) {
            out << current;
            current.clear();
            started = false;
        }
    }
    if (started || !current.isEmpty())
        out << current;
    return out;
}

// The inverse of splitArguments(): say "hi" becomes "say """hi"""" and splits back into the same
// single argument.
QString CapabilityArgumentsEditor::joinArguments(const QStringList& arguments)
{
    // Quoted at every character the split takes for white space (the Unicode blanks too), so a stored list shown as
    // a line reads back unchanged.
    const auto hasSpace = [](const QString& arg) {
        return std::any_of(arg.begin(), arg.end(), [](QChar c) { return c.isSpace(); });
    };
    QStringList pieces;
    pieces.reserve(arguments.size());
    for (const QString& arg : arguments) {
        QString piece = arg;
        // Tripling must come before the wrapping below, or the enclosing quotes would be tripled
        // as well.
        piece.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
        // An empty argument is written as a pair of quotes; without them it would vanish when the
        // line is split.
        if (arg.isEmpty() || hasSpace(arg) || arg.contains(QLatin1Char('"')))
            piece = QLatin1Char('"') + piece + QLatin1Char('"');
        pieces << piece;
    }
    return pieces.join(QLatin1Char(' '));
}

QString CapabilityArgumentsEditor::previewText() const
{
    return m_preview ? m_preview->toolTip() : QString();
}

// Typing -i ${use_backslash} leaves -i in the line, sets the flag and reports the list {"-i",
// "${use_backslash}"}. Text without a switch is not rewritten, so the cursor and the user's own
// spacing stay as they are.
void CapabilityArgumentsEditor::onLineEditTextEdited(const QString& text)
{
    QStringList list = splitArguments(text);
    bool changed = false;
    bool noCache = false;
    if (list.contains(kUseBackslash)) {
        m_useBackslash = true;
        list.removeAll(kUseBackslash);
        changed = true;
        emit sigBackslashChanged(true);
    }
    if (list.contains(kNoCache) || list.contains(kOldNoCache)) {
        list.removeAll(kNoCache);
        list.removeAll(kOldNoCache);
        changed = true;
        noCache = true;
    }
    if (changed && m_line) {
        // The line is rewritten in its canonical form.
        const bool blocked = m_line->blockSignals(true);
        m_line->setText(joinArguments(list));
        m_line->blockSignals(blocked);
    }
    if (noCache)
        emit sigNoCacheDetected();
    refreshPreview();
    emit sigTextEdited(m_line ? m_line->text() : text);
    // Read only after the flag and the line are settled. An extra blank between two arguments
    // changes the text but not this list, so sigTextEdited goes out alone.
    const QStringList now = arguments();
    if (now != m_lastArguments) {
        m_lastArguments = now;
        emit sigArgumentsEdited(now);
    }
}

void CapabilityArgumentsEditor::refreshPreview()
{
    if (!m_preview)
        return;
    // The first entry stands for the program, with a generic name until setProgramName() has
    // supplied one.
    QStringList list{m_programName.isEmpty() ? QStringLiteral("program.exe") : m_programName};
    if (m_line)
        list << arguments();
    const QStringList expanded = expandPlaceholders(list, QString(), QString(), 64);
    // The tool tip is the only place that holds the preview; previewText() reads it from there.
    m_preview->setToolTip(joinArgsQuoted(expanded, QLatin1Char('\n')));
}

void CapabilityArgumentsEditor::rebuildMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (const QString& variable : std::as_const(m_variables)) {
        // The action's text has to be the bare token, because the menu handler inserts exactly
        // that text into the line.
        QAction* action = m_menu->addAction(variable);
        action->setToolTip(argumentVariableDescription(variable));
    }
    updateInsertVisibility();
}

void CapabilityArgumentsEditor::updateInsertVisibility()
{
    // Also asked when the editor is shown again, so that showing it does not reveal the button in
    // a read-only editor or over an empty menu.
    if (m_insert)
        m_insert->setVisible(m_editable && !m_variables.isEmpty());
}
