// The panel's widget tree and its parts, its metrics and colours for a ratio and a theme, the content width, the
// footer, and what it hands on to its parts.
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/detailcommandchips.h"
#include "settingsdialog/capability/detailheader.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Takes a single UTF-16 unit, so only codes up to 0xFFFF fit. The glyph shows properly once
// applyMetrics() has given the button the icon font.
QString glyph(char16_t code)
{
    return QString(QChar(code));
}

// A widget rather than a layout spacer, so that it can be hidden along with its section. The name
// matters: applyMetrics() finds the spacers by the prefix "verticalSpacer_detail_info_spacer" and
// sets their height, so a new one needs the same prefix.
QWidget* spacerWidget(const char* name, QWidget* parent, bool hidden)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setHidden(hidden);
    return w;
}

// Below m_info the name decides the look: applyMetrics() gives "label_detail..." the plain font
// and a free width, and "label_title..." the bold font and a width fixed to its text. A label with
// another name is passed over there.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Sets no font or size; applyMetrics() does that for the buttons it lists, so a new icon button
// has to be added to that list.
QPushButton* iconButton(const char* name, char16_t code, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(glyph(code), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setToolTip(tip);
    return b;
}

// Giving the header to the layout's constructor installs the layout on it, so the caller only has
// to add the items.
QHBoxLayout* headerRow(QWidget* header, int spacing)
{
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Works on a copy of the widget's palette and sets it back, so the other roles stay as they are.
// The role changes for the active, inactive and disabled states alike.
void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
}

} // namespace

// The order counts: connectParts() hands out pointers that buildTree() creates, and the calls
// after it use the finished parts. The panel starts with nothing selected, in list state 0.
SettingsWndPluginsDetail::SettingsWndPluginsDetail(QWidget* parent) : QWidget(parent)
{
    buildTree();
    connectParts();
    setCloseAfterSuccessText(false);
    m_readme->reset();
    showListState(0, QString());
}

SettingsWndPluginsDetail::~SettingsWndPluginsDetail() = default;

// Creates the fixed widgets once, most of them hidden, and leaves sizes and fonts to
// applyMetrics(). The order in which sections are added to the info layout is their order on
// screen.
void SettingsWndPluginsDetail::buildTree()
{
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea_detail"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setProperty("is_readonly", true);
    // The viewport can change width while the panel keeps its size, for example when the vertical
    // scroll bar appears; eventFilter() catches that.
    m_scroll->viewport()->installEventFilter(this);
    m_root->addWidget(m_scroll, 1);

    m_content = new QWidget(m_scroll);
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);

    // The empty state has grid row 0 to itself; header, separator and info follow in rows 1 to 3.
    // They share one grid, so switching between them is a matter of hiding and showing.
    m_emptyState = new QWidget(m_content);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(8);
    empty->setAlignment(Qt::AlignCenter);
    m_emptyTitle = label("label_detail_empty_title", QString(), m_emptyState);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyAction = new QPushButton(m_emptyState);
    m_emptyAction->setObjectName(QStringLiteral("pushButton_detail_empty_action"));
    m_emptyAction->hide();
    empty->addWidget(m_emptyTitle, 0, Qt::AlignCenter);
    empty->addWidget(m_emptyAction, 0, Qt::AlignCenter);
    m_grid->addWidget(m_emptyState, 0, 0);

    m_header = new DetailHeader(m_content, this);
    m_grid->addWidget(m_header->widget(), 1, 0);

    m_separator = new QFrame(m_content);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_grid->addWidget(m_separator, 2, 0);

    m_info = new QWidget(m_content);
    m_infoLayout = new QVBoxLayout(m_info);
    m_infoLayout->setContentsMargins(0, 0, 0, 0);
    m_infoLayout->setSpacing(0);
    m_grid->addWidget(m_info, 3, 0);
    // Row 4 can take up height that the rows above do not need, since the scroll area stretches
    // the content to fill its viewport.
    m_grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

    QVBoxLayout* info = m_infoLayout;
    m_descriptionTitle = label("label_title_description", pluginTr("Description"), m_info);
    m_descriptionTitle->hide();
    m_description = label("label_detail_description", QString(), m_info);
    m_description->setWordWrap(true);
    // Links can be clicked, but the label does not open them itself: it emits linkActivated, which
    // connectParts() leads to openLink().
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_description->hide();
    m_descriptionSpacer = spacerWidget("verticalSpacer_detail_info_spacer_description", m_info, true);
    info->addWidget(m_descriptionTitle);
    info->addWidget(m_description);
    info->addWidget(m_descriptionSpacer);

    m_formatsHeader = new QWidget(m_info);
    QHBoxLayout* formatsRow = headerRow(m_formatsHeader, 0);
    m_formatsTitle = label("label_title_formats", pluginTr("Formats"), m_formatsHeader);
    m_resetFormats = iconButton("pushButton_reset_extensions", 0xE916, pluginTr("Reset extensions to Manifest default"),
                                m_formatsHeader);
    m_resetFormats->hide();
    formatsRow->addWidget(m_formatsTitle);
    formatsRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    formatsRow->addWidget(m_resetFormats);
    m_formatEditor = new CapabilityTagEditor(m_info);
    m_formatEditor->setObjectName(QStringLiteral("formatEditor"));
    m_formatEditor->setEmptyWarningEnabled(true);
    m_formatEditor->hide();
    m_formatsLine = new QLineEdit(m_info);
    m_formatsLine->setObjectName(QStringLiteral("lineEdit_formats"));
    m_formatsLine->setPlaceholderText(QStringLiteral("e.g.: jpg png svg (or *)"));
    m_formatsLine->hide();
    // Starts visible, as does the formats header; the spacers of the other sections start hidden.
    m_formatsSpacer = spacerWidget("verticalSpacer_detail_info_spacer_formats", m_info, false);
    info->addWidget(m_formatsHeader);
    info->addWidget(m_formatEditor);
    info->addWidget(m_formatsLine);
    info->addWidget(m_formatsSpacer);

    m_commandHeader = new QWidget(m_info);
    m_commandHeader->setObjectName(QStringLiteral("widget_header_command"));
    QHBoxLayout* commandRow = headerRow(m_commandHeader, 4);
    m_commandTitle = label("label_title_command", pluginTr("Command"), m_commandHeader);
    m_openCommand =
        iconButton("pushButton_open_command_path", 0xF003, pluginTr("Display in the file manager"), m_commandHeader);
    m_openCommand->hide();
    commandRow->addWidget(m_commandTitle);
    commandRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    commandRow->addWidget(m_openCommand);
    m_commandHeader->hide();
    m_commandPath = label("label_detail_command_path", QString(), m_info);
    m_commandPath->setWordWrap(true);
    m_commandPath->hide();
    m_commandChips = new DetailCommandChips(m_info, this);
    m_commandSpacer = spacerWidget("verticalSpacer_detail_info_spacer_command", m_info, true);
    info->addWidget(m_commandHeader);
    info->addWidget(m_commandPath);
    info->addWidget(m_commandChips->widget());
    info->addWidget(m_commandSpacer);

    m_executableHeader = new QWidget(m_info);
    QHBoxLayout* executableRow = headerRow(m_executableHeader, 0);
    m_executableTitle = label("label_title_executable", pluginTr("Executable"), m_executableHeader);
    m_browse = new QPushButton(pluginTr("Browse"), m_executableHeader);
    m_browse->setObjectName(QStringLiteral("pushButton_browse_executable"));
    executableRow->addWidget(m_executableTitle);
    executableRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    executableRow->addWidget(m_browse);
    m_executableHeader->hide();
    m_executableLine = new QLineEdit(m_info);
    m_executableLine->setObjectName(QStringLiteral("lineEdit_executable"));
    m_executableLine->hide();
    m_executableSpacer = spacerWidget("verticalSpacer_detail_info_spacer_executable", m_info, true);
    info->addWidget(m_executableHeader);
    info->addWidget(m_executableLine);
    info->addWidget(m_executableSpacer);

    m_argsEditor = new CapabilityArgumentsEditor(m_info);
    m_argsEditor->hide();
    m_argumentsSpacer = spacerWidget("verticalSpacer_detail_info_spacer_arguments", m_info, true);
    info->addWidget(m_argsEditor);
    info->addWidget(m_argumentsSpacer);

    m_propertyTitle = label("label_title_property_result", pluginTr("Property result"), m_info);
    m_propertyTitle->hide();
    m_propertyResult = label("label_detail_property_result", QString(), m_info);
    m_propertyResult->setWordWrap(true);
    m_propertyResult->hide();
    m_propertySpacer = spacerWidget("verticalSpacer_detail_info_spacer_property_result", m_info, true);
    info->addWidget(m_propertyTitle);
    info->addWidget(m_propertyResult);
    info->addWidget(m_propertySpacer);

    m_infoRows = new DetailInfoRows(m_info, info, this);

    // An empty slot for a widget that comes later. Its layout has neither margins nor spacing, so
    // the slot adds no room of its own.
    m_trailing = new QWidget(m_info);
    m_trailing->setObjectName(QStringLiteral("widget_trailing"));
    auto* trailing = new QVBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(0);
    m_trailing->hide();
    info->addWidget(m_trailing);

    m_behavior = new QWidget(m_info);
    m_behavior->setObjectName(QStringLiteral("widget_behavior"));
    auto* behavior = new QVBoxLayout(m_behavior);
    behavior->setContentsMargins(0, 0, 0, 0);
    m_behaviorTitle = label("label_title_behavior", pluginTr("Behavior"), m_behavior);
    m_behaviorExtras = new QWidget(m_behavior);
    m_behaviorExtras->setObjectName(QStringLiteral("widget_behavior_extras"));
    auto* extras = new QVBoxLayout(m_behaviorExtras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(0);
    m_behaviorExtras->hide();
    // Created without a text; the constructor calls setCloseAfterSuccessText() once the tree
    // stands.
    m_closeAfterSuccess = new QCheckBox(m_behavior);
    m_closeAfterSuccess->setObjectName(QStringLiteral("checkBox_close_after_success"));
    m_closeAfterSuccess->hide();
    m_useBackslash = new QCheckBox(pluginTr("Use backslashes in file paths"), m_behavior);
    m_useBackslash->setObjectName(QStringLiteral("checkBox_use_backslash"));
    m_useBackslash->setToolTip(
        pluginTr("Use Windows backslashes (\\) in paths expanded from variables such as ${input_file}.\n"
                 "Enable this for programs that require Windows-style paths.\n"
                 "When unchecked, Glim leaves the expanded path separators unchanged.\n"
                 "This option is handled by Glim and is not passed to the program as an argument."));
    m_useBackslash->hide();
    m_noCache = new QCheckBox(pluginTr("Disable output caching"), m_behavior);
    m_noCache->setObjectName(QStringLiteral("checkBox_no_cache"));
    m_noCache->hide();
    behavior->addWidget(m_behaviorTitle);
    behavior->addWidget(m_behaviorExtras);
    behavior->addWidget(m_closeAfterSuccess);
    behavior->addWidget(m_useBackslash);
    behavior->addWidget(m_noCache);
    m_behavior->hide();
    info->addWidget(m_behavior);

    m_readme = new DetailReadmeSection(m_info, info, this);
    // Takes the spare height inside m_info, so that the sections stay together at the top instead
    // of spreading out.
    info->addStretch(1);

    // Comes last because the content's layout has to be in place before the scroll area takes the
    // widget; one added afterwards would leave the content invisible. The scroll area owns the
    // content from here on.
    m_scroll->setWidget(m_content);
}

// Needs the finished tree: the struct copies the pointers as they are now, so a widget created
// later would reach the edit handler as null. The handler's signals are joined directly to the
// panel's signals of the same name, which makes the panel the one object that pages connect to.
void SettingsWndPluginsDetail::connectParts()
{
    DetailEditWidgets widgets;
    widgets.formatEditor = m_formatEditor;
    widgets.formatsLine = m_formatsLine;
    widgets.resetFormats = m_resetFormats;
    widgets.argsEditor = m_argsEditor;
    widgets.executableLine = m_executableLine;
    widgets.browse = m_browse;
    widgets.behavior = m_behavior;
    widgets.closeAfterSuccess = m_closeAfterSuccess;
    widgets.useBackslash = m_useBackslash;
    widgets.noCache = m_noCache;
    m_edits = new DetailEditHandler(widgets, m_data, this);
    connect(m_edits, &DetailEditHandler::sigFormatsEdited, this, &SettingsWndPluginsDetail::sigFormatsEdited);
    connect(m_edits, &DetailEditHandler::sigFormatsReset, this, &SettingsWndPluginsDetail::sigFormatsReset);
    connect(m_edits, &DetailEditHandler::sigArgumentsEdited, this, &SettingsWndPluginsDetail::sigArgumentsEdited);
    connect(m_edits, &DetailEditHandler::sigArgumentsReset, this, &SettingsWndPluginsDetail::sigArgumentsReset);
    connect(m_edits, &DetailEditHandler::sigLegacyExecutableEdited, this,
            &SettingsWndPluginsDetail::sigLegacyExecutableEdited);
    connect(m_edits, &DetailEditHandler::sigNoCacheToggled, this, &SettingsWndPluginsDetail::sigNoCacheToggled);
    connect(m_edits, &DetailEditHandler::sigCloseAfterSuccessToggled, this,
            &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled);
    connect(m_emptyAction, &QPushButton::clicked, this, [this] { emit sigEmptyStatePrimaryActionRequested(); });
    // Links from the header, the description, the info rows and the README all meet in openLink(),
    // so the check for web addresses stands in one place. A new source of links belongs here too.
    connect(m_header, &DetailHeader::sigLinkActivated, this, &SettingsWndPluginsDetail::openLink);
    connect(m_description, &QLabel::linkActivated, this, &SettingsWndPluginsDetail::openLink);
    connect(m_infoRows, &DetailInfoRows::sigLinkActivated, this, &SettingsWndPluginsDetail::openLink);
    connect(m_infoRows, &DetailInfoRows::sigRevealRequested, this, &SettingsWndPluginsDetail::revealPath);
    connect(m_readme, &DetailReadmeSection::sigLinkActivated, this, &SettingsWndPluginsDetail::openLink);
    // New content can change the height, and with it the scroll bar and the room left for text, so
    // the widths are worked out again.
    connect(m_readme, &DetailReadmeSection::sigContentChanged, this, &SettingsWndPluginsDetail::refreshContentWidth);
}

// The ratio is stored first because the steps after it read m_dpr. applyMetrics() comes before
// refreshContentWidth(), which subtracts the margins just set and fixes the label widths just
// released.
void SettingsWndPluginsDetail::updateDPR(double ratio)
{
    m_dpr = ratio;
    applyMetrics(true);
    refreshContentWidth();
    // applyMetrics() does not touch the chips, so they are built again for the new ratio, and only
    // in edit mode 0.
    if (m_data.editMode == 0)
        rebuildCommandChips();
    updateInfoRows();
    refreshHeader();
}

// Works out nearly everything from sizes at ratio 1 times m_dpr, not from the current sizes, so
// repeated calls do not add up. It releases the width of the detail labels, so
// refreshContentWidth() has to follow. rerenderReadme is passed on to the README section.
void SettingsWndPluginsDetail::applyMetrics(bool rerenderReadme)
{
    const double r = m_dpr;
    // Cuts off the fraction, whereas qRound() below rounds: at ratio 1.25 a height of 30 becomes
    // 37 here, but the icon buttons become 38 by 38.
    const auto px = [r](double v) { return int(v * r); };
    QFont base = QApplication::font();
    // Qt accepts only pixel sizes above 0, so a very small ratio still gives 1.
    base.setPixelSize(std::max(1, px(12)));

    for (QPushButton* b : {m_resetFormats, m_openCommand}) {
        b->setFont(app_theme::iconFont(px(22)));
        b->setFixedSize(qRound(30 * r), qRound(30 * r));
    }
    for (QWidget* w : {static_cast<QWidget*>(m_formatsLine), static_cast<QWidget*>(m_executableLine),
                       static_cast<QWidget*>(m_browse)}) {
        w->setFont(base);
        w->setFixedHeight(px(30));
    }
    m_formatEditor->updateDPR(r);
    m_argsEditor->updateDPR(r);

    m_readme->applyMetrics(r, base, rerenderReadme);

    for (QCheckBox* box : {m_closeAfterSuccess, m_useBackslash, m_noCache})
        box->setFont(base);
    m_behavior->layout()->setContentsMargins(0, px(13), 0, 0);
    m_behavior->layout()->setSpacing(px(5));

    m_root->setSpacing(px(6));
    m_grid->setSpacing(px(6));
    m_grid->setContentsMargins(0, 0, px(16), 0);
    m_header->applyMetrics(r);
    m_infoLayout->setContentsMargins(0, px(6), 0, 0);
    m_infoLayout->setSpacing(px(5));
    // Only the right margin is replaced, with the same 16 units as the grid has, so the footer
    // ends in line with the content. The other three margins stay as they are.
    if (m_footer && m_footer->layout()) {
        const QMargins m = m_footer->layout()->contentsMargins();
        m_footer->layout()->setContentsMargins(m.left(), m.top(), px(16), m.bottom());
    }

    // The search goes through all levels below m_info, so it also reaches widgets nested in the
    // parts. The header and the empty state hang from m_content instead and are not touched, even
    // though the empty state's title is also named "label_detail...".
    for (QWidget* w : m_info->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QLatin1String("verticalSpacer_detail_info_spacer")))
            w->setFixedHeight(std::max(0, px(8)));
    }
    m_formatsHeader->setFixedHeight(px(30));
    m_executableHeader->setFixedHeight(px(30));

    QFont bold = base;
    bold.setBold(true);
    for (QLabel* l : m_info->findChildren<QLabel*>()) {
        const QString name = l->objectName();
        if (name.startsWith(QLatin1String("label_detail"))) {
            l->setFont(base);
            l->setMinimumWidth(0);
            // This is Qt's largest widget size, meaning no limit. Together with the minimum of 0
            // it undoes the setFixedWidth() of an earlier refreshContentWidth().
            l->setMaximumWidth(16777215);
        } else if (name.startsWith(QLatin1String("label_title"))) {
            l->setFont(bold);
            // Measured with the bold font just set, plus 6 units of slack: a text 80.5 wide at
            // ratio 1.5 gives int(89.5), so 89. The width belongs to the present text; a title
            // that gets a longer one has to be measured again.
            l->setFixedWidth(int(QFontMetricsF(bold).horizontalAdvance(l->text()) + 6 * r));
        }
    }
    // Runs after the search over all labels, so what the rows set for themselves has the last
    // word.
    m_infoRows->applyMetrics(r);
}

// Stores the theme and tells each part that colours itself. The header gets no theme call of its
// own here; it is refreshed as a whole at the end.
void SettingsWndPluginsDetail::updateTheme(int theme)
{
    m_theme = theme;
    m_readme->updateTheme(theme);
    m_formatEditor->updateTheme(theme);
    m_argsEditor->updateTheme(theme);
    m_commandChips->updateTheme(theme);
    // The icons are font glyphs, so the button's text colour is the colour of the icon.
    setColor(m_resetFormats, QPalette::ButtonText, app_theme::getColorForTheme(3, theme));
    setColor(m_openCommand, QPalette::ButtonText, app_theme::getColorForTheme(4, theme));
    m_infoRows->updateTheme(theme);
    refreshHeader();
}

// Ties the content and its wrapping labels to the viewport's width. There is no horizontal scroll
// bar, so anything wider would be cut off. With a viewport 400 wide at ratio 1, the grid's right
// margin of 16 leaves 384 for text; at ratio 1.5 the margin is 24 and 376 remain.
void SettingsWndPluginsDetail::refreshContentWidth()
{
    const int w = m_scroll->viewport()->width();
    if (w > 0 && m_content->width() != w)
        m_content->setFixedWidth(w);
    // Collected anew on each call, because the info rows can change between calls.
    QList<QLabel*> labels;
    for (const DetailInfoRow& row : m_infoRows->rows())
        labels << row.detailLabel;
    labels << m_description << m_readme->label() << m_commandPath;
    const QMargins grid = m_grid->contentsMargins();
    const QMargins info = m_infoLayout->contentsMargins();
    const int usable = std::max(0, w - grid.left() - grid.right() - info.left() - info.right());
    // Before the first layout, or in a very narrow panel, there is no room to share out; the
    // labels keep their widths rather than being fixed at 0.
    if (usable <= 0)
        return;
    for (QLabel* l : std::as_const(labels))
        l->setFixedWidth(usable);
    m_header->fitWidth(usable, m_dpr);
}

// Puts the widget below the scroll area, outside the scrolled content. The previous footer is
// hidden and left without a parent but not deleted, so it is the caller's again. Null just removes
// the footer, and setting the same widget again does nothing.
void SettingsWndPluginsDetail::setFooterWidget(QWidget* widget)
{
    if (widget == m_footer)
        return;
    if (m_footer) {
        m_root->removeWidget(m_footer);
        m_footer->hide();
        m_footer->setParent(nullptr);
    }
    m_footer = widget;
    if (!widget)
        return;
    widget->setParent(this);
    m_root->addWidget(widget, 0);
    // Needed because changing a widget's parent hides it. The footer gets stretch 0 against the
    // scroll area's 1, so spare height goes to the scroll area.
    widget->show();
    // applyMetrics() may have run before this footer came, so its margin is set here for the
    // current ratio, for example 20 at 1.25.
    if (QLayout* l = widget->layout())
        l->setContentsMargins(0, 0, int(16 * m_dpr), 0);
}

// Only watches the resize and passes the event on to the base class, so the scroll area still
// handles it.
bool SettingsWndPluginsDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        refreshContentWidth();
        m_commandChips->refreshWidths();
    }
    return QWidget::eventFilter(watched, event);
}

// Covers a resize of the panel itself, while eventFilter() covers the viewport changing on its
// own. One resize may run both; the content width is worked out from the viewport each time, so
// the second run gives the same result.
void SettingsWndPluginsDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshContentWidth();
    m_commandChips->refreshWidths();
}

// Plug-in and catalogue texts may link anywhere; only web addresses are handed on (a file: link could start a
// program).
void SettingsWndPluginsDetail::openLink(const QString& link) const
{
    // Tolerant parsing accepts small slips such as a space in the address. A link like
    // "docs/usage.md" has no scheme and is therefore dropped without a message.
    const QUrl url(link, QUrl::TolerantMode);
    if (isWebLink(url))
        openUrlWithDefaultApp(url);
}

// A revealer that has been set replaces the default altogether; there is no falling back if it
// does nothing. On the default way the result is ignored, so a failure is not reported from here.
void SettingsWndPluginsDetail::revealPath(const QString& path)
{
    if (m_revealer) {
        m_revealer(path);
        return;
    }
    // The file manager is asked over the session bus, which may take seconds to answer.
    revealInExplorerLater(path, this, [](bool) {});
}

// Works from the stored m_data alone, so updateDPR() can call it without being given the data
// again.
void SettingsWndPluginsDetail::updateInfoRows()
{
    m_infoRows->update(m_data.infoRows, m_data.linksOpenExternally);
}

const ReadmeState& SettingsWndPluginsDetail::readmeState() const
{
    return m_readme->state();
}

const QList<DetailInfoRow>& SettingsWndPluginsDetail::infoRows() const
{
    return m_infoRows->rows();
}

void SettingsWndPluginsDetail::setFormatValidator(const FormatValidator& validator)
{
    m_edits->setFormatValidator(validator);
}

void SettingsWndPluginsDetail::setArgumentVariables(const QStringList& variables)
{
    m_argumentVariables = variables;
    m_argsEditor->setVariables(variables);
}

void SettingsWndPluginsDetail::setExecutableChooser(ExecutableChooser chooser)
{
    m_edits->setExecutableChooser(std::move(chooser));
}

// An empty function brings back the default, since revealPath() tests whether one is set.
void SettingsWndPluginsDetail::setPathRevealer(PathRevealer revealer)
{
    m_revealer = std::move(revealer);
}

QStringList SettingsWndPluginsDetail::formats() const
{
    return m_edits->formats();
}

QStringList SettingsWndPluginsDetail::arguments() const
{
    return m_edits->arguments();
}

// Static, so that text and list can be converted without a panel. This and textToArguments() use
// the rules of the arguments editor's class, which keeps them in step with what the editor itself
// does.
QString SettingsWndPluginsDetail::argumentsToText(const QStringList& arguments)
{
    return CapabilityArgumentsEditor::joinArguments(arguments);
}

QStringList SettingsWndPluginsDetail::textToArguments(const QString& text)
{
    return CapabilityArgumentsEditor::splitArguments(text);
}

// The custom editor is put into the trailing slot before the edit handler hears of it. The formats
// and arguments editors are only made known to the handler and are not placed in the panel by this
// call.
void SettingsWndPluginsDetail::attachEditors(QWidget* customEditor, CapabilityTagEditor* formatsEditor,
                                             CapabilityArgumentsEditor* argumentsEditor)
{
    setTrailingWidget(customEditor);
    m_edits->attachEditors(customEditor, formatsEditor, argumentsEditor);
}

QWidget* SettingsWndPluginsDetail::attachedCustomEditor() const
{
    return m_edits->attachedCustomEditor();
}

CapabilityTagEditor* SettingsWndPluginsDetail::attachedFormatsEditor() const
{
    return m_edits->attachedFormatsEditor();
}

CapabilityArgumentsEditor* SettingsWndPluginsDetail::attachedArgumentsEditor() const
{
    return m_edits->attachedArgumentsEditor();
}

void SettingsWndPluginsDetail::setArgumentsText(const QString& text)
{
    m_edits->setArgumentsText(text);
}

void SettingsWndPluginsDetail::refreshArgumentsProgramName()
{
    m_edits->refreshArgumentsProgramName();
}

// The checking is left to the edit handler, which knows both the built-in widgets and the attached
// editors. The issue type is the one focusIssue() takes, so a reported issue can be passed on
// there.
bool SettingsWndPluginsDetail::validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue)
{
    return m_edits->validate(context, issue);
}

void SettingsWndPluginsDetail::focusIssue(const SettingsValidationIssue& issue)
{
    m_edits->focusIssue(issue);
}
