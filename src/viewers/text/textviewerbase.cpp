/*
 * Gives both text views their common frame: settings go from the store to a panel when it is set
 * up, and what the user changes goes back to the store, but only from the main window. The widget
 * keeps no list of its panels; panels() searches the descendants whenever a change has to reach
 * them. A font change in one panel comes back as a signal and is copied to the others. The find
 * bar sends its signals to virtual search methods, which a searchable view overrides.
 */
#include "viewers/text/textviewerbase.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/findbar.h"
#include "viewers/text/linebreaker.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textlog.h"
#include "viewers/text/textviewlimits.h"
#include "viewers/text/textviewpanelbase.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

// The labels are children of this widget from the start, so they are freed with it even if no
// layout takes them. Without a context, or with a ratio below 1, the pixel ratio is 1.
TextViewerBase::TextViewerBase(ViewerContext* context)
    : QWidget(nullptr), m_statusLabel(new QLabel(QCoreApplication::translate("QObject", "Loading"), this)),
      m_lineEndingLabel(new QLabel(this)), m_context(context),
      m_dpr(context ? std::max(1.0, context->devicePixelRatio()) : 1.0), m_contentLayout(new QVBoxLayout(this)),
      m_actions(this)
{
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    setLayout(m_contentLayout);
}

TextViewerBase::~TextViewerBase() = default;

QVariant TextViewerBase::setting(const QString& key)
{
    return SettingsHelper::instance()->getIni(key);
}

void TextViewerBase::storeSetting(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

bool TextViewerBase::isMainWnd() const
{
    // Without a context the view does not count as the main window, so its changes are not stored.
    return m_context && viewerContextIsMainWnd(m_context);
}

QList<TextViewPanelBase*> TextViewerBase::panels() const
{
    return findChildren<TextViewPanelBase*>(Qt::FindChildrenRecursively);
}

const QStringList& TextViewerBase::customFontFamilies()
{
    // Filled on the first call, so a changed setting is seen only by the next process. The order
    // of the setting is kept, because Qt tries font families in sequence; blank names are skipped,
    // and names that are not installed are logged and left out.
    static const QStringList families = [] {
        QStringList out;
        for (QString name : setting(QStringLiteral("Text/custom_font")).toStringList()) {
            name = name.trimmed();
            if (name.isEmpty())
                continue;
            qCDebug(lcText) << "[text]"
                            << "[code.base]"
                            << "Text/custom_font" << name;
            if (QFontDatabase::hasFamily(name)) {
                qCDebug(lcText) << "[text]"
                                << "[code.base]"
                                << "custom font checked" << name;
                out << name;
            } else {
                GLIM_ERROR(lcText) << name << "not found";
            }
        }
        return out;
    }();
    return families;
}

// Puts the stored settings on a new panel. The line limit is the larger of the setting and
// minLineLimit: a setting of 5000 with a minimum of 262144 gives 262144, a setting of 500000 stays
// 500000.
void TextViewerBase::initViewerCommonProperty(TextViewPanelBase* panel, int minLineLimit)
{
    // Never below 10000 and never above a million characters, so one line cannot flood a layout pass.
    const int limit = std::max(glim_text::lineLimitFrom(setting(QStringLiteral("Text/line_threshold"))),
                               std::min(minLineLimit, glim_text::kMaxLineLimit));
    // Set ahead of setCommonProperties, which ends in initUI, so the theme name is in place when
    // the panel builds its interface.
    panel->setCustomTheme(setting(QStringLiteral("Text/custom_theme")).toString());
    // A missing or unreadable scale converts to 0 and so becomes 0.5; a scale of 3 becomes 2.
    const double scale = qBound(0.5, setting(QStringLiteral("Text/minimap_scale")).toDouble(), 2.0);
    const bool minimap = setting(QStringLiteral("Text/show_minimap")).toBool();
    int px = setting(QStringLiteral("Text/point_size")).toInt();
    if (px <= 0)
        px = 12;
    // A missing, zero or negative size has become 12 by now; 2 becomes 4 and 60 becomes 48, the
    // same range zoomFont keeps to.
    px = std::clamp(px, 4, 48);
    const double ratio = m_context ? m_context->devicePixelRatio() : 1.0;
    const bool dark = m_context ? m_context->theme() != 0 : false;
    const bool lineNum = setting(QStringLiteral("Text/line_num")).toBool();
    panel->setCommonProperties(lineNum, dark, ratio, px, limit, minimap, scale);
    panel->setShowWhitespace(setting(QStringLiteral("Text/show_whitespace")).toBool());
    // Connected after setCommonProperties, so the size applied there does not come back through
    // onViewFontChanged.
    connect(panel, &TextViewPanelBase::sigFontChanged, this, &TextViewerBase::onViewFontChanged);
    // Said once the text is up, beside it: what is shown is not all the file said it held.
    connect(panel, &TextViewPanelBase::sigLoadNote, this,
            [this](const QString& note) { emit sigCmd(VCT_ShowToastMsg, note); });

    QStringList families = QApplication::font().families();
    const QString name = glim_text::definitionNameForFile(m_context ? m_context->path() : QString());
    if (name != QLatin1String("none"))
        families.prepend(QStringLiteral("Consolas"));
    // The custom families go in front of everything else: with one custom font and a file that has
    // a definition the order is custom font, Consolas, application fonts.
    if (!customFontFamilies().isEmpty())
        families = customFontFamilies() + families;
    qCDebug(lcText) << "[text]"
                    << "[code.base]" << name << "using text font: " << families;
    // Starts from the panel's present font, so the pixel size set above survives and only the
    // families change.
    QFont f = panel->font();
    f.setFamilies(families);
    panel->setFont(f);
}

void TextViewerBase::updateDPR(double value)
{
    m_dpr = std::max(1.0, value);
    QFont f = QApplication::font();
    // The label size is cut to a whole pixel: a ratio of 1.5 gives 21, a ratio of 1.25 gives 17
    // (from 17.5).
    f.setPixelSize(std::max(1, int(14 * m_dpr)));
    m_statusLabel->setFont(f);
    m_lineEndingLabel->setFont(f);
    for (TextViewPanelBase* p : panels())
        p->setDPR(m_dpr);
    // The bar's margins depend on m_dpr, so an open bar has to be placed again.
    layoutFindBar();
}

void TextViewerBase::updateTheme(int theme)
{
    for (TextViewPanelBase* p : panels())
        p->setTheme(theme);
    QPalette pal = QGuiApplication::palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(4));
    m_statusLabel->setPalette(pal);
    m_lineEndingLabel->setPalette(pal);
}

void TextViewerBase::initCtrlbar(QBoxLayout* controlBarLayout)
{
    if (controlBarLayout)
        controlBarLayout->addStretch(0);
}

void TextViewerBase::initActions()
{
    if (isSearchable())
        initFindBar();
    auto shortcut = [](const char* key) { return setting(QLatin1String(key)).toString(); };
    QAction* zoomIn = m_actions.addAction(ZoomIn, shortcut("Keyboard/text_zoom_in"), QString(), false);
    QAction* zoomOut = m_actions.addAction(ZoomOut, shortcut("Keyboard/text_zoom_out"), QString(), false);
    QAction* lineNum =
        m_actions.addAction(LineNumber, shortcut("Keyboard/text_line_num"), textViewerTr("Line Number"), true);
    QAction* minimap = m_actions.addAction(Minimap, shortcut("Keyboard/text_minimap"), textViewerTr("Minimap"), true);
    QAction* whitespace =
        m_actions.addAction(Whitespace, shortcut("Keyboard/text_whitespace"), textViewerTr("Show Whitespace"), true);
    // Has to follow the zoom actions, which it looks up by id.
    addKeypadZoomShortcuts();
    // setChecked emits toggled but not triggered, so showing the stored state does not run the
    // slots connected below or write the settings again.
    lineNum->setChecked(setting(QStringLiteral("Text/line_num")).toBool());
    minimap->setChecked(setting(QStringLiteral("Text/show_minimap")).toBool());
    whitespace->setChecked(setting(QStringLiteral("Text/show_whitespace")).toBool());
    connect(zoomIn, &QAction::triggered, this, [this] { onZoomFontAction(true); });
    connect(zoomOut, &QAction::triggered, this, [this] { onZoomFontAction(false); });
    connect(lineNum, &QAction::triggered, this, &TextViewerBase::onLineNumVisibleAction);
    connect(minimap, &QAction::triggered, this, &TextViewerBase::onMinimapToggled);
    connect(whitespace, &QAction::triggered, this, &TextViewerBase::onWhitespaceToggled);
}

// Binds the bare plus and minus of the keypad to the registered zoom actions, so a keypad press
// takes the same path as the user's own shortcut. An id with no action is skipped.
void TextViewerBase::addKeypadZoomShortcuts()
{
    for (const auto& [id, key] : {std::pair{int(ZoomIn), Qt::Key_Plus}, std::pair{int(ZoomOut), Qt::Key_Minus}}) {
        QAction* a = m_actions.action(id);
        if (!a)
            continue;
        auto* sc = new QShortcut(QKeySequence(QKeyCombination(Qt::KeypadModifier, key)), this);
        // The keys work only while the focus is in this view or one of its children.
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, a, &QAction::trigger);
    }
}

void TextViewerBase::focusView()
{
    const QList<TextViewPanelBase*> all = panels();
    if (!all.isEmpty() && all.first()->viewport())
        all.first()->viewport()->setFocus();
}

// Registers the action and sets the flag that openFindBar checks; m_findBar stays null until then.
// A view that never calls this has no bar to open.
void TextViewerBase::initFindBar()
{
    // The bar itself is made when it is first opened: most previews are never searched, and a line edit with its
    // buttons is work for the first paint.
    m_hasFindBar = true;
    QAction* find =
        m_actions.addAction(Find, setting(QStringLiteral("Keyboard/search")).toString(), textViewerTr("Find"), false);
    connect(find, &QAction::triggered, this, &TextViewerBase::openFindBar);
}

// Runs once, from openFindBar, while m_findBar is still null. The bar is a child of this widget,
// which frees it.
void TextViewerBase::makeFindBar()
{
    m_findBar = new FindBar(this);
    m_findBar->hide();
    m_findBar->bindShortcuts(this);
    connect(m_findBar, &FindBar::searchTextChanged, this, [this](const QString& text, bool cs) { search(text, cs); });
    connect(m_findBar, &FindBar::findNext, this, [this](bool cs) { findNext(cs); });
    connect(m_findBar, &FindBar::findPrev, this, [this](bool cs) { findPrev(cs); });
    connect(m_findBar, &FindBar::statusWidthChanged, this, &TextViewerBase::layoutFindBar);
    connect(m_findBar, &FindBar::focusReturnRequested, this, [this] { focusView(); });
    // Closing ends the search as well, which is why openFindBar has to search again for text left
    // in the bar.
    connect(m_findBar, &FindBar::closed, this, [this] {
        m_findBar->slideVisible(false);
        endSearch();
        focusView();
    });
}

void TextViewerBase::openFindBar()
{
    if (!m_hasFindBar)
        return;
    if (!m_findBar)
        makeFindBar();
    // Placed before it slides in, since layoutFindBar passes over a hidden bar and the view may
    // have been resized in the meantime.
    placeFindBar();
    const bool wasOpen = m_findBar->isOpen();
    if (!wasOpen)
        m_findBar->slideVisible(true);
    m_findBar->activate();
    // A reopened bar still holds its old text, but its search ended on closing, so it is started
    // anew. In a bar that was already open the search is still running and is left alone.
    if (!wasOpen && !m_findBar->text().isEmpty())
        search(m_findBar->text(), m_findBar->isCaseSensitive());
}

void TextViewerBase::layoutFindBar()
{
    if (m_findBar && m_findBar->isVisible())
        placeFindBar();
}

// Puts the bar in the top right corner, narrowed if it does not fit. With a ratio of 1.5, a view
// 600 wide and a hint 400 wide, the margin is 24 and the bar starts at x = 176, y = 18; in a view
// 300 wide it shrinks to 252 at x = 24. When the margins leave no room the old place is kept.
void TextViewerBase::placeFindBar()
{
    if (!m_findBar)
        return;
    const double d = std::max(1.0, m_dpr);
    const int margin = qRound(16 * d);
    const int room = width() - 2 * margin;
    if (room <= 0)
        return;
    const QSize hint = m_findBar->sizeHint();
    const int w = std::min(room, hint.width());
    m_findBar->setAnchorRect(QRect(width() - w - margin, qRound(12 * d), w, hint.height()));
}

void TextViewerBase::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutFindBar();
    // Keeps the open bar above its sibling widgets.
    if (m_findBar && m_findBar->isVisible())
        m_findBar->raise();
}

void TextViewerBase::onZoomFontAction(bool is_zoom_in)
{
    for (TextViewPanelBase* p : panels())
        p->zoomFont(is_zoom_in);
}

void TextViewerBase::onViewFontChanged()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly
    // changes nothing.
    auto* source = qobject_cast<TextViewPanelBase*>(sender());
    if (!source) {
        GLIM_ERROR(lcText);
        return;
    }
    const int px = source->font().pixelSize();
    if (isMainWnd())
        storeSetting(QStringLiteral("Text/point_size"), px);
    // Setting the font makes that panel emit sigFontChanged too and re-enter this slot. The size
    // comparison ends the echo: a panel that already has the size is not touched.
    for (TextViewPanelBase* p : panels())
        if (p != source && p->font().pixelSize() != px)
            p->setFont(source->font());
}

void TextViewerBase::onLineNumVisibleAction()
{
    const QList<TextViewPanelBase*> all = panels();
    // The first panel decides and the others follow, so panels that differed agree afterwards.
    // With no panel the result is false.
    const bool next = all.isEmpty() ? false : !all.first()->lineNumVisible();
    for (TextViewPanelBase* p : all)
        p->setLineNumVisible(next);
    if (isMainWnd())
        storeSetting(QStringLiteral("Text/line_num"), next);
    // Brings the check mark in line with the panels, whose state, not the action's, decided the
    // new value.
    if (QAction* a = m_actions.action(LineNumber))
        a->setChecked(next);
}

// Takes the action's new checked state as it is, unlike the line-number slot, which inverts the
// first panel's state.
void TextViewerBase::onMinimapToggled(bool checked)
{
    for (TextViewPanelBase* p : panels())
        p->setMinimapVisible(checked);
    if (isMainWnd())
        storeSetting(QStringLiteral("Text/show_minimap"), checked);
}

void TextViewerBase::onWhitespaceToggled(bool checked)
{
    for (TextViewPanelBase* p : panels())
        p->setShowWhitespace(checked);
    if (isMainWnd())
        storeSetting(QStringLiteral("Text/show_whitespace"), checked);
}

void TextViewerBase::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    appendContextMenu(&menu);
    const QList<TextViewPanelBase*> all = panels();
    const bool lineNum = !all.isEmpty() && all.first()->lineNumVisible();
    const bool minimap = !all.isEmpty() && all.first()->showMinimap();
    const bool whitespace = !all.isEmpty() && all.first()->showWhitespace();
    // The marks are read from the first panel just before the menu shows, so they match the text
    // even if a panel was changed without its action.
    const std::pair<int, bool> flags[] = {{LineNumber, lineNum}, {Minimap, minimap}, {Whitespace, whitespace}};
    for (const auto& [id, on] : flags) {
        if (QAction* a = m_actions.action(id)) {
            a->setChecked(on);
            menu.addAction(a);
        }
    }
    // The action exists only if initFindBar has run.
    if (QAction* find = m_actions.action(Find)) {
        menu.addSeparator();
        menu.addAction(find);
    }
    // Blocks until the menu closes. The menu lives on the stack and does not own the registered
    // actions, so they outlive it.
    menu.exec(event->globalPos());
}

// An ending without a name clears and hides the label, so no text of an earlier file stays behind.
void TextViewerBase::updateStatusLabel(int lineEnding)
{
    const QString name = glim_text::lineEndingName(glim_text::LineEnding(lineEnding));
    if (name.isEmpty()) {
        m_lineEndingLabel->clear();
        m_lineEndingLabel->hide();
        return;
    }
    m_lineEndingLabel->setText(name);
    m_lineEndingLabel->show();
}

// The given layout takes ownership of the row; with a null layout the row has no parent and
// belongs to the caller.
QHBoxLayout* TextViewerBase::addCtrlbarRow(QBoxLayout* controlBarLayout)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    if (controlBarLayout)
        controlBarLayout->addLayout(row, 0);
    return row;
}
