/*
 * Builds the PDF viewer's actions and connects them to handlers that change the page view, the
 * sidebar and the stored settings. The state lives in the viewer that `v` points to; shortcuts,
 * control bar buttons and context menu entries all lead to the same handlers. A display mode takes
 * one path: its handler stores the choice if this viewer is the main window's, then a setter
 * applies it to the view and brings the check marks into line. buildActions has to run before the
 * menu, the mode setters and the show and hide methods, which look actions up by id and mostly use
 * them without a null check.
 */
#include "viewers/pdf/viewer/pdfviewercommands.h"

#include "framework/extensionrules.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"
#include "viewers/pdf/viewer/pdfviewermodes.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// The shortcut text stored under this key, which buildActions hands to the action table as it
// stands.
QString keySetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toString();
}

// The conversion is QVariant's: for a value held as text, an empty string, "0" and "false" count
// as false and other text as true.
bool boolSetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toBool();
}

// Writes a setting through the process-wide store; nothing without one.
void writeSetting(const char* key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(QAnyStringView(key), value);
}

// Rounds to the nearest whole percent instead of cutting off: a scale of 1.15 times 100 comes out
// a little under 115 in floating point, and a plain cast would show 114.
int roundPercent(double scale)
{
    return int(std::lround(scale * 100.0));
}

// One choice of an exclusive group of modes: its action, the mode's stored name and the action's text.
struct ModeChoice {
    PdfViewer::ActionId action;
    const char* mode;
    const char* text;
};

// The mode names are the strings that get stored and compared, so renaming one would orphan
// settings already saved. The texts are only marked for translation here; addChoiceGroup
// translates them with PdfViewer::tr when the actions are made.
constexpr ModeChoice kZoomChoices[] = {
    {PdfViewer::ZoomModeDefault, "default", QT_TRANSLATE_NOOP("PdfViewer", "Default")},
    {PdfViewer::ZoomModeFitWidth, "fit_width", QT_TRANSLATE_NOOP("PdfViewer", "Fit Width")},
    {PdfViewer::ZoomModeFitHeight, "fit_height", QT_TRANSLATE_NOOP("PdfViewer", "Fit Height")},
    {PdfViewer::ZoomModeCustom, "custom", QT_TRANSLATE_NOOP("PdfViewer", "Custom")},
};
constexpr ModeChoice kGapChoices[] = {
    {PdfViewer::GapDefault, "default", QT_TRANSLATE_NOOP("PdfViewer", "Default")},
    {PdfViewer::GapSolid, "solid_divider", QT_TRANSLATE_NOOP("PdfViewer", "No Gap (Solid Line)")},
    {PdfViewer::GapDashed, "dashed_divider", QT_TRANSLATE_NOOP("PdfViewer", "No Gap (Dashed Line)")},
    {PdfViewer::GapWavy, "wavy_divider", QT_TRANSLATE_NOOP("PdfViewer", "No Gap (Wavy Line)")},
};
constexpr ModeChoice kLayoutChoices[] = {
    {PdfViewer::LayoutSingle, "single", QT_TRANSLATE_NOOP("PdfViewer", "Single Page")},
    {PdfViewer::LayoutDouble, "double", QT_TRANSLATE_NOOP("PdfViewer", "Double Page")},
};

// An exclusive group of checkable actions, one a mode, the one of the `current` mode checked.
template <std::size_t N>
void addChoiceGroup(QObject* owner, ViewerActionRegistry<quint8>& actions, const ModeChoice (&choices)[N],
                    const QString& current)
{
    // The group unchecks the previous action when another one is checked, so callers only have to
    // check the new one. If `current` matches no name in the table, the whole group starts
    // unchecked.
    auto* group = new QActionGroup(owner);
    group->setExclusive(true);
    for (const ModeChoice& c : choices) {
        QAction* a = actions.addAction(c.action, QString(), PdfViewer::tr(c.text), true);
        group->addAction(a);
        a->setChecked(current == QLatin1String(c.mode));
    }
}

} // namespace

// The viewer is also the QObject parent, so it deletes this object and `v` needs no ownership of
// its own.
PdfViewerCommands::PdfViewerCommands(PdfViewer* viewer) : QObject(viewer), v(viewer) {}

// Creates the whole action table first and connects the handlers second, since connecting looks
// each action up by its id. The initial check marks come from the settings and are set before any
// handler is connected.
void PdfViewerCommands::buildActions()
{
    addChoiceGroup(v, v->m_actions, kZoomChoices, glim_pdf::modes::normalizeZoomMode(v->defaultZoomMode()));

    v->m_actions.addAction(PdfViewer::FitWidth, keySetting("Keyboard/pdf_fit_width"), PdfViewer::tr("Fit Width"),
                           false);
    v->m_actions.addAction(PdfViewer::FitHeight, keySetting("Keyboard/pdf_fit_height"), PdfViewer::tr("Fit Height"),
                           false);
    v->m_actions.addAction(PdfViewer::ActualSize, keySetting("Keyboard/pdf_actual_size"), PdfViewer::tr("Actual Size"),
                           false);
    v->m_actions.addAction(PdfViewer::RotateRight, keySetting("Keyboard/pdf_rotate_right"),
                           PdfViewer::tr("Rotate Right"), false);
    v->m_actions.addAction(PdfViewer::RotateLeft, keySetting("Keyboard/pdf_rotate_left"), PdfViewer::tr("Rotate Left"),
                           false);
    v->m_actions.addAction(PdfViewer::ZoomIn, keySetting("Keyboard/pdf_zoom_in"), PdfViewer::tr("Zoom"), false);
    v->m_actions.addAction(PdfViewer::ZoomOut, keySetting("Keyboard/pdf_zoom_out"), PdfViewer::tr("Zoom"), false);

    v->m_actions.addAction(PdfViewer::Sidebar, keySetting("Keyboard/pdf_sidebar"), PdfViewer::tr("Sidebar"), true)
        ->setChecked(boolSetting("PDF/sidebar"));
    v->m_actions.addAction(PdfViewer::Minimap, keySetting("Keyboard/pdf_minimap"), PdfViewer::tr("Minimap"), true)
        ->setChecked(boolSetting("PDF/show_minimap"));

    addChoiceGroup(v, v->m_actions, kGapChoices, glim_pdf::modes::pageGapModeSetting());
    addChoiceGroup(v, v->m_actions, kLayoutChoices, glim_pdf::modes::pageLayoutSetting());

    v->m_actions
        .addAction(PdfViewer::Annotations, keySetting("Keyboard/pdf_annot"), PdfViewer::tr("Annotations"), true)
        ->setChecked(boolSetting("PDF/annotation"));

    // Dark and eye care colours apply to files with the PDF suffix. Another kind of file starts at
    // 0, the default, whatever the stored mode is.
    const int color = v->isPdfSuffix() ? glim_pdf::modes::colorModeSetting() : 0;
    // These three are not put in an exclusive group, so nothing unchecks the others by itself:
    // setColorMode sets all three marks on each change.
    v->m_actions.addAction(PdfViewer::ColorDefault, QString(), PdfViewer::tr("Default"), true)->setChecked(color == 0);
    v->m_actions.addAction(PdfViewer::ColorDark, QString(), PdfViewer::tr("Dark Mode"), true)->setChecked(color == 1);
    v->m_actions.addAction(PdfViewer::ColorEyeCare, QString(), PdfViewer::tr("Eye Care"), true)->setChecked(color == 2);

    // Cycling and toggling have ids of their own, without text or check mark. Their handlers
    // therefore have to update the marks of the matching mode actions themselves.
    v->m_actions.addAction(PdfViewer::ColorCycle, keySetting("Keyboard/pdf_color_mode"), QString(), false);
    v->m_actions.addAction(PdfViewer::GapCycle, keySetting("Keyboard/pdf_page_gap"), QString(), false);
    v->m_actions.addAction(PdfViewer::LayoutToggle, keySetting("Keyboard/pdf_page_layout"), QString(), false);
    v->m_actions.addAction(PdfViewer::Overview, keySetting("Keyboard/pdf_overview"), PdfViewer::tr("Page Overview"),
                           false);
    v->m_actions.addAction(PdfViewer::LocateInThumbnails, keySetting("Keyboard/pdf_locate_in_thumbnail"),
                           PdfViewer::tr("Locate in Thumbnails"), false);
    v->m_actions.addAction(PdfViewer::GotoSelected, keySetting("Keyboard/pdf_goto_page"), PdfViewer::tr("Pages Count"),
                           false);
    v->m_actions.addAction(PdfViewer::NextPage, keySetting("Keyboard/pdf_next_page"), QString(), false);
    v->m_actions.addAction(PdfViewer::PrevPage, keySetting("Keyboard/pdf_prev_page"), QString(), false);
    v->m_actions.addAction(PdfViewer::FirstPage, keySetting("Keyboard/pdf_home"), QString(), false);
    v->m_actions.addAction(PdfViewer::LastPage, keySetting("Keyboard/pdf_end"), QString(), false);
    v->m_actions.addAction(PdfViewer::Find, keySetting("Keyboard/search"), PdfViewer::tr("Find"), false);

    // Handlers listen to triggered and not to toggled: setChecked emits no triggered, so the code
    // can correct a check mark without running the command again. A handler may take the new
    // checked state as a bool or leave the argument out.
    auto on = [this](quint8 id, auto&& fn) { connect(v->m_actions.action(id), &QAction::triggered, v, fn); };
    for (const ModeChoice& c : kZoomChoices) {
        // Each handler captures its own copy of the name, as it runs long after the loop has
        // ended.
        const QString name = QLatin1String(c.mode);
        on(c.action, [this, name] { setZoomMode(name); });
    }
    // A command of the page view: nothing while the overview or the password page shows.
    auto onPage = [this, &on](quint8 id, std::function<void()> fn) {
        // The test runs at each trigger and not once at connection time, because the page shown
        // changes during the viewer's life. The handler owns `fn`; `on` is borrowed by reference
        // only while buildActions runs.
        on(id, [this, fn = std::move(fn)] {
            if (v->isPageWidgetCurrent())
                fn();
        });
    };
    // A fit is remembered with the file's place.
    for (const auto& [id, fit] : {std::pair{PdfViewer::FitWidth, &PDFView::fitWndWidth},
                                  std::pair{PdfViewer::FitHeight, &PDFView::fitWndHeight},
                                  std::pair{PdfViewer::ActualSize, &PDFView::fitRealWidth}}) {
        // `fit` is captured through an initializer because it is a structured binding, which a
        // lambda cannot capture directly before C++20. The fit has to come before saveRecent, so
        // that the new zoom is what gets saved.
        onPage(id, [this, fit = fit] {
            (v->m_view->*fit)();
            v->saveRecent(v->m_password);
        });
    }
    onPage(PdfViewer::RotateRight, [this] { v->m_view->rotateRight(); });
    onPage(PdfViewer::RotateLeft, [this] { v->m_view->rotateLeft(); });
    onPage(PdfViewer::ZoomIn, [this] { v->m_view->zoomIn(1); });
    onPage(PdfViewer::ZoomOut, [this] { v->m_view->zoomOut(1); });
    // Shows or hides by the sidebar's own state and not by the action's check mark. A sidebar that
    // may be missing is tested for first.
    on(PdfViewer::Sidebar, [this] {
        if (!v->isPageWidgetCurrent() || !v->m_sidebar)
            return;
        // isHidden tells whether the sidebar itself was hidden; isVisible would also be false
        // while a parent window is not shown.
        const bool shown = !v->m_sidebar->isHidden();
        v->m_sidebar->setVisible(!shown);
        if (v->isMainWnd())
            writeSetting("PDF/sidebar", !shown);
        // `shown` is the state before the change, so the thumbnails are synchronised only when the
        // sidebar has just appeared.
        if (!shown)
            v->syncThumbnails();
    });
    // Here the checked state is the new value. It is stored by the main window's viewer only, so a
    // change made in another window stays there.
    on(PdfViewer::Minimap, [this](bool checked) {
        if (!v->isPageWidgetCurrent())
            return;
        if (v->isMainWnd())
            writeSetting("PDF/show_minimap", checked);
        if (v->m_sidebar)
            v->m_sidebar->setMinimapVisible(checked);
        v->syncThumbnails();
    });
    on(PdfViewer::Annotations, [this](bool checked) {
        if (!v->isPageWidgetCurrent())
            return;
        // style() gives a reference to the view's own style, so this assignment alone changes the
        // state; update4Style below then lets the view take it up.
        v->m_view->style().annotations = checked;
        if (v->m_sidebar)
            v->m_sidebar->setAnnotVisible(checked);
        if (v->isMainWnd())
            writeSetting("PDF/annotation", checked);
        v->m_view->update4Style();
        v->toast(checked ? PdfViewer::tr("Annotation: On") : PdfViewer::tr("Annotation: Off"));
    });
    on(PdfViewer::ColorDefault, [this] { setColorMode(0); });
    on(PdfViewer::ColorDark, [this] {
        if (v->isPdfSuffix())
            setColorMode(1);
    });
    on(PdfViewer::ColorEyeCare, [this] {
        if (v->isPdfSuffix())
            setColorMode(2);
    });
    // Steps through the modes in a ring: 0 to 1, 1 to 2, and 2 back to 0 by the remainder. It
    // starts from this viewer's current mode, not from the stored setting, which another window
    // may have written.
    on(PdfViewer::ColorCycle, [this] {
        if (!v->isPageWidgetCurrent() || !v->isPdfSuffix())
            return;
        setColorMode((v->colorMode() + 1) % 3);
    });
    // Jumps to the page named in the indicator's text, which is read back here as data. A change
    // to that text's format must therefore keep the page number ahead of the first comma; text
    // without a comma is ignored.
    on(PdfViewer::GotoSelected, [this] {
        if (!v->isPageWidgetCurrent() || !v->m_pageIndicator)
            return;
        const QString text = v->m_pageIndicator->text();
        if (!text.contains(QLatin1Char(',')))
            return;
        // Users see pages counted from 1 while the view counts from 0: "5,12" gives "5" and then
        // index 4. toInt returns 0 for text that is no number, so a failed parse arrives as -1 and
        // is logged instead of followed.
        const int page = text.split(QLatin1Char(',')).first().toInt() - 1;
        if (page == -1) {
            GLIM_ERROR(lcPdfViewer) << text;
            return;
        }
        v->m_view->gotoPage(page, true);
    });
    onPage(PdfViewer::NextPage, [this] { v->m_view->gotoPage(v->m_view->curPage() + 1, true); });
    onPage(PdfViewer::PrevPage, [this] { v->m_view->gotoPage(v->m_view->curPage() - 1, true); });
    // Works in the overview as well as in the page view, hence no onPage. In the page view it
    // moves the scroll bar to its start, which reaches the very top of the document.
    on(PdfViewer::FirstPage, [this] {
        if (v->isOverviewCurrent())
            v->m_overview->setCurrentPage(0);
        if (v->isPageWidgetCurrent())
            v->m_view->verticalScrollBar()->setValue(0);
    });
    on(PdfViewer::LastPage, [this] {
        if (v->isOverviewCurrent()) {
            const int n = v->m_overview->pageCount();
            // An overview without pages gives -1 here and is left alone.
            if (n - 1 >= 0)
                v->m_overview->setCurrentPage(n - 1);
        }
        if (v->isPageWidgetCurrent())
            v->m_view->verticalScrollBar()->setValue(v->m_view->verticalScrollBar()->maximum());
    });
    for (const ModeChoice& c : kGapChoices) {
        const QString name = QLatin1String(c.mode);
        onPage(c.action,
               [this, name] { choosePageMode("PDF/page_gap_mode", name, &PdfViewerCommands::applyPageGapMode); });
    }
    // The next mode follows from the one the viewport uses now, so a window that does not store
    // its mode still cycles correctly. The mark is set by hand because the action triggered was
    // GapCycle, not one of the gap actions.
    onPage(PdfViewer::GapCycle, [this] {
        const QString next = glim_pdf::modes::nextPageGapMode(v->m_view->pdfViewport()->pageGapMode());
        choosePageMode("PDF/page_gap_mode", next, &PdfViewerCommands::applyPageGapMode);
        setGapAction(next);
    });
    on(PdfViewer::LocateInThumbnails, [this] {
        if (!v->isPageWidgetCurrent() || !v->m_sidebar)
            return;
        // A hidden sidebar is opened first, with the same bookkeeping as the Sidebar command. That
        // command itself is not triggered, so its check mark has to be set here.
        if (v->m_sidebar->isHidden()) {
            v->m_sidebar->show();
            v->m_actions.action(PdfViewer::Sidebar)->setChecked(true);
            if (v->isMainWnd())
                writeSetting("PDF/sidebar", true);
        }
        v->m_sidebar->locateInThumbnail(v->m_view->curPage());
    });
    for (const ModeChoice& c : kLayoutChoices) {
        const QString name = QLatin1String(c.mode);
        onPage(c.action, [this, name] { choosePageMode("PDF/page_layout", name, &PdfViewerCommands::setPageLayout); });
    }
    // Switches on the viewport's actual row: two pages a row lead to "single", anything else to
    // "double". setPageLayout then updates both check marks.
    onPage(PdfViewer::LayoutToggle, [this] {
        const QString name =
            v->m_view->pdfViewport()->pagesPerRow() == 2 ? QStringLiteral("single") : QStringLiteral("double");
        choosePageMode("PDF/page_layout", name, &PdfViewerCommands::setPageLayout);
    });
    // Neither command goes through onPage: toggling must also work while the overview is showing,
    // or the shortcut could not lead back.
    on(PdfViewer::Overview, [this] { v->toggleOverview(); });
    on(PdfViewer::Find, [this] { v->openFind(); });
}

// `apply` is a pointer to a member of this class, which lets page gap and page layout share one
// rule about who stores the choice. The mode is stored as given, while the setters normalise it
// for themselves, so callers should pass a name from the tables.
void PdfViewerCommands::choosePageMode(const char* key, const QString& mode,
                                       void (PdfViewerCommands::*apply)(const QString&))
{
    if (v->isMainWnd())
        writeSetting(key, mode);
    (this->*apply)(mode);
}

// Checks the action whose stored name equals `mode`; the exclusive group unchecks the former one.
// An unknown name changes nothing, so pass a normalised mode.
void PdfViewerCommands::setGapAction(const QString& mode)
{
    for (const ModeChoice& c : kGapChoices) {
        if (mode == QLatin1String(c.mode))
            v->m_actions.action(c.action)->setChecked(true);
    }
}

// Needs the page view to exist already, since its signals are connected here. The widgets are kept
// in the viewer's members, where the show, hide and scaling methods find them.
void PdfViewerCommands::buildControlBar(QHBoxLayout* controlBar)
{
    v->m_separator = createBarSeparator(v);
    v->m_pageIndicator = v->m_actions.createButton(PdfViewer::GotoSelected, QString(), PdfViewer::tr("Pages Count"));
    // The current page and the selected page both appear in the indicator, so a change of either
    // refreshes it. The signals' arguments are ignored, as refreshIndicator reads both values
    // afresh.
    connect(v->m_view, &PDFView::sigCurPageChanged, this, [this] { refreshIndicator(); });
    connect(v->m_view, &PDFView::sigSelectedChanged, this, [this] { refreshIndicator(); });

    v->m_encryptedMark = new QLabel(v);
    v->m_encryptedMark->setToolTip(PdfViewer::tr("Encrypted"));
    v->m_encryptedMark->setText(QString(QChar(0xE922)));
    v->m_encryptedMark->setVisible(!v->m_password.isEmpty());

    v->m_fitWidthButton =
        v->m_actions.createButton(PdfViewer::FitWidth, QString(QChar(0xE90A)), PdfViewer::tr("Fit Width"));
    v->m_actualSizeButton =
        v->m_actions.createButton(PdfViewer::ActualSize, QString(QChar(0xE909)), PdfViewer::tr("Actual Size"));
    v->m_rotateRightButton =
        v->m_actions.createButton(PdfViewer::RotateRight, QString(QChar(0xE916)), PdfViewer::tr("Rotate Right"));
    // Chooses the glyph that goes with the side on which the sidebar is set to appear.
    const bool left = boolSetting("PDF/show_sidebar_left");
    v->m_sidebarButton =
        v->m_actions.createButton(PdfViewer::Sidebar, QString(QChar(left ? 0xE907 : 0xE93B)), PdfViewer::tr("Sidebar"));
    // Hides the button alone; the Sidebar action keeps its shortcut and its menu entry.
    if (!boolSetting("PDF/show_sidebar_button"))
        v->m_sidebarButton->hide();
    for (QToolButton* b :
         {v->m_pageIndicator, v->m_fitWidthButton, v->m_actualSizeButton, v->m_rotateRightButton, v->m_sidebarButton})
        b->setProperty("btn_no_bg", true);

    // The stretch comes first and takes up the spare width, which pushes the widgets after it to
    // the far end of the bar.
    controlBar->addStretch(0);
    controlBar->addWidget(v->m_sidebarButton);
    controlBar->addWidget(v->m_rotateRightButton);
    controlBar->addWidget(v->m_fitWidthButton);
    controlBar->addWidget(v->m_actualSizeButton);
    controlBar->addWidget(v->m_separator);
    controlBar->addWidget(v->m_pageIndicator);
    controlBar->addWidget(v->m_encryptedMark);
}

void PdfViewerCommands::refreshIndicator()
{
    PdfViewer::updatePageIndicator(v->m_view->curPage(), v->m_view->selectedPage(), v->m_pageIndicator, v->pageCount(),
                                   v->contextRatio());
}

void PdfViewerCommands::showPageControls()
{
    v->m_actions.action(PdfViewer::Sidebar)->setEnabled(true);
    // Reads the setting again, so a plain show does not bring back a button the user has turned
    // off.
    v->m_sidebarButton->setVisible(boolSetting("PDF/show_sidebar_button"));
    v->m_actions.action(PdfViewer::RotateRight)->setEnabled(true);
    // The button is offered for a loaded document of exactly one page. With more pages rotation is
    // still there through the shortcut and the context menu, as the action is enabled either way.
    v->m_rotateRightButton->setVisible(v->m_loaded && v->m_pageCount == 1);
    v->m_actions.action(PdfViewer::FitWidth)->setEnabled(true);
    v->m_fitWidthButton->show();
    v->m_actions.action(PdfViewer::ActualSize)->setEnabled(true);
    v->m_actualSizeButton->show();
    if (QAction* find = v->m_actions.action(PdfViewer::Find))
        find->setEnabled(true);
    v->m_separator->show();
    v->m_pageIndicator->show();
    v->m_encryptedMark->setVisible(!v->m_password.isEmpty());
}

// Disabling the actions matters as much as hiding the buttons, since a hidden button would leave
// the shortcut working. Commands not disabled here, such as RotateLeft or ZoomIn, are stopped by
// the page test in onPage.
void PdfViewerCommands::hidePageControls()
{
    v->m_actions.action(PdfViewer::Sidebar)->setEnabled(false);
    v->m_sidebarButton->hide();
    v->m_actions.action(PdfViewer::RotateRight)->setEnabled(false);
    v->m_rotateRightButton->hide();
    v->m_actions.action(PdfViewer::FitWidth)->setEnabled(false);
    v->m_fitWidthButton->hide();
    v->m_actions.action(PdfViewer::ActualSize)->setEnabled(false);
    v->m_actualSizeButton->hide();
    v->m_separator->hide();
    v->m_pageIndicator->hide();
}

void PdfViewerCommands::updateControlBarDPR(double ratio)
{
    // The mark stands for the whole bar: until buildControlBar has run there is nothing to scale.
    if (!v->m_encryptedMark)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{v->m_encryptedMark, v->m_actualSizeButton, v->m_fitWidthButton,
                                                      v->m_rotateRightButton, v->m_sidebarButton}) {
        // Sizes are pixels at ratio 1, cut down to whole numbers. At a ratio of 1.5 the glyphs get
        // 33 and the buttons 45 by 45. The encrypted mark takes the font but keeps its natural
        // size.
        w->setFont(app_theme::iconFont(int(22 * ratio)));
        if (w != v->m_encryptedMark)
            w->setFixedSize(int(30 * ratio), int(30 * ratio));
    }
    QFont text = QApplication::font();
    text.setPixelSize(int(14 * ratio));
    v->m_separator->setFont(text);
    v->m_pageIndicator->setFont(text);
    const QFontMetricsF fm(text);
    // The width follows the text it holds now, plus 12 pixels of room on either side at ratio 1.
    // It has to be worked out after the font is chosen, because the advance is measured with that
    // font.
    v->m_pageIndicator->setFixedSize(int(fm.horizontalAdvance(v->m_pageIndicator->text()) + 24 * ratio),
                                     int(30 * ratio));
}

// Builds the menu anew each time, so labels with a percentage show the values of the moment.
// Actions from the table are added as they are and bring their check marks and shortcuts along;
// other entries are made here and disappear with the menu.
void PdfViewerCommands::execContextMenu(const QPoint& globalPos)
{
    const double scale = v->m_view->transform().scale;
    bool customValid = false;
    const double custom = glim_pdf::modes::customZoomSetting(&customValid);
    // The custom zoom can be chosen only if the stored value was read successfully and is above
    // zero; a scale of 0 or less could not be displayed.
    const bool customAvailable = customValid && custom > 0;

    QMenu menu(v);
    QMenu* zoom = menu.addMenu(PdfViewer::tr("Zoom"));
    // A disabled entry that serves as a label: a scale of 1.25 is shown as 125%.
    zoom->addAction(QStringLiteral("%1: %2%").arg(PdfViewer::tr("Zoom")).arg(roundPercent(scale)))->setEnabled(false);
    zoom->addSeparator();
    // These entries are new actions that pass the click on to the table's action, so the page test
    // and the saving in its handler still apply.
    connect(zoom->addAction(PdfViewer::tr("Actual Size")), &QAction::triggered,
            v->m_actions.action(PdfViewer::ActualSize), &QAction::trigger);
    connect(zoom->addAction(PdfViewer::tr("Fit Width")), &QAction::triggered, v->m_actions.action(PdfViewer::FitWidth),
            &QAction::trigger);
    connect(zoom->addAction(PdfViewer::tr("Fit Height")), &QAction::triggered,
            v->m_actions.action(PdfViewer::FitHeight), &QAction::trigger);
    zoom->addSeparator();
    // The presets become 50%, 100%, 150% and 200%. They have no action in the table, so the
    // handler saves the file's place itself, after the scale has changed.
    for (double preset : {0.5, 1.0, 1.5, 2.0}) {
        connect(zoom->addAction(QStringLiteral("%1%").arg(roundPercent(preset))), &QAction::triggered, this,
                [this, preset] {
                    v->m_view->setScale(preset);
                    v->saveRecent(v->m_password);
                });
    }
    menu.addAction(v->m_actions.action(PdfViewer::LocateInThumbnails));
    menu.addAction(v->m_actions.action(PdfViewer::Overview));
    menu.addSeparator();
    connect(menu.addAction(PdfViewer::tr("Rotate Right")), &QAction::triggered,
            v->m_actions.action(PdfViewer::RotateRight), &QAction::trigger);
    connect(menu.addAction(PdfViewer::tr("Rotate Left")), &QAction::triggered,
            v->m_actions.action(PdfViewer::RotateLeft), &QAction::trigger);
    menu.addSeparator();
    menu.addAction(v->m_actions.action(PdfViewer::Annotations));
    menu.addAction(v->m_actions.action(PdfViewer::Sidebar));
    menu.addAction(v->m_actions.action(PdfViewer::Minimap));
    QMenu* color = menu.addMenu(PdfViewer::tr("Color Mode"));
    color->addAction(v->m_actions.action(PdfViewer::ColorDefault));
    if (v->isPdfSuffix()) {
        color->addAction(v->m_actions.action(PdfViewer::ColorDark));
        color->addAction(v->m_actions.action(PdfViewer::ColorEyeCare));
    }
    QMenu* gap = menu.addMenu(PdfViewer::tr("Page Gap"));
    gap->addAction(v->m_actions.action(PdfViewer::GapDefault));
    gap->addSeparator();
    gap->addAction(v->m_actions.action(PdfViewer::GapSolid));
    gap->addAction(v->m_actions.action(PdfViewer::GapDashed));
    gap->addAction(v->m_actions.action(PdfViewer::GapWavy));
    QMenu* layout = menu.addMenu(PdfViewer::tr("Page Layout"));
    layout->addAction(v->m_actions.action(PdfViewer::LayoutSingle));
    layout->addAction(v->m_actions.action(PdfViewer::LayoutDouble));
    QMenu* display = menu.addMenu(PdfViewer::tr("Default Display Mode"));
    display->addAction(v->m_actions.action(PdfViewer::ZoomModeDefault));
    display->addAction(v->m_actions.action(PdfViewer::ZoomModeFitWidth));
    display->addAction(v->m_actions.action(PdfViewer::ZoomModeFitHeight));
    // Stands in for the table's ZoomModeCustom action because its text and its enabled state
    // depend on the stored value: 1.25 gives "Custom (125%)", no usable value gives a greyed
    // "Custom". It leads to the same setZoomMode.
    QAction* customEntry = display->addAction(
        customAvailable ? QStringLiteral("%1 (%2%)").arg(PdfViewer::tr("Custom")).arg(roundPercent(custom))
                        : PdfViewer::tr("Custom"));
    customEntry->setCheckable(true);
    customEntry->setChecked(customAvailable && v->defaultZoomMode() == QLatin1String("custom"));
    customEntry->setEnabled(customAvailable);
    connect(customEntry, &QAction::triggered, this, [this] { setZoomMode(QStringLiteral("custom")); });
    display->addSeparator();
    connect(display->addAction(
                QStringLiteral("%1 (%2%)").arg(PdfViewer::tr("Set Current Zoom as Custom")).arg(roundPercent(scale))),
            &QAction::triggered, this, [this] { setCurrentZoomAsCustom(); });
    if (QAction* find = v->m_actions.action(PdfViewer::Find)) {
        menu.addSeparator();
        menu.addAction(find);
    }
    // exec blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(globalPos);
}

// Sets the default zoom mode and applies it to the open document at once. The name is normalised
// first, so that the check mark, the setting and the view all work from the same value.
void PdfViewerCommands::setZoomMode(const QString& modeIn)
{
    const QString mode = glim_pdf::modes::normalizeZoomMode(modeIn);
    const std::pair<quint8, const char*> modes[] = {{PdfViewer::ZoomModeDefault, "default"},
                                                    {PdfViewer::ZoomModeFitWidth, "fit_width"},
                                                    {PdfViewer::ZoomModeFitHeight, "fit_height"},
                                                    {PdfViewer::ZoomModeCustom, "custom"}};
    for (const auto& [id, name] : modes) {
        // Needed when the mode comes from elsewhere than the action itself, such as the custom
        // entry of the context menu. Checking emits no triggered, so this does not call
        // setZoomMode again.
        if (QAction* a = v->m_actions.action(id); a && mode == QLatin1String(name))
            a->setChecked(true);
    }
    if (v->isMainWnd())
        writeSetting("PDF/default_zoom_mode", mode);
    applyZoomModeToCurrentView(mode);
    // Comes after the zoom has been applied, so that the file's saved place holds the new zoom. A
    // viewer that is not visible saves nothing.
    if (v->isVisible())
        v->saveRecent(v->m_password);
}

void PdfViewerCommands::applyZoomModeToCurrentView(const QString& mode)
{
    // Without a loaded document on the page view there is nothing to zoom, and the mode is then
    // left to the setting alone.
    if (!v->m_view || !v->isPageWidgetCurrent() || !v->m_loaded)
        return;
    if (mode == QLatin1String("fit_width")) {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitWndWidth";
        v->m_view->fitWndWidth();
    } else if (mode == QLatin1String("fit_height")) {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitWndHeight";
        v->m_view->fitWndHeight();
    } else if (mode == QLatin1String("custom")) {
        const double scale = PdfViewer::initialTransform().scale;
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView kDefaultZoomModeCustom" << scale;
        // transform() returns a reference, so the scale is written straight into the view's state
        // and update4Transform has to follow for the view to act on it.
        v->m_view->transform().scale = scale;
        v->m_view->update4Transform();
    } else {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitRealWidth";
        v->m_view->fitRealWidth();
    }
}

void PdfViewerCommands::setCurrentZoomAsCustom()
{
    const double scale = v->m_view->transform().scale;
    // The value goes in before the mode is switched to "custom", so the mode never takes effect
    // ahead of the scale it refers to.
    writeSetting("PDF/custom_zoom_value", scale);
    setZoomMode(QStringLiteral("custom"));
    v->toast(PdfViewer::tr("Set Current Zoom as Custom") + QStringLiteral(": %1%").arg(roundPercent(scale)));
}

// Takes 0 for default, 1 for dark and 2 for eye care. At most one of the two style flags is set,
// and both are false for 0.
void PdfViewerCommands::setColorMode(int mode)
{
    if (!v->isPageWidgetCurrent())
        return;
    v->m_actions.action(PdfViewer::ColorDefault)->setChecked(mode == 0);
    v->m_actions.action(PdfViewer::ColorDark)->setChecked(mode == 1);
    v->m_actions.action(PdfViewer::ColorEyeCare)->setChecked(mode == 2);
    PdfViewStyle& style = v->m_view->style();
    style.darkMode = mode == 1;
    style.eyeCareMode = mode == 2;
    // Both tints are refreshed whatever the mode, and before updateTheme, so that the theme update
    // finds a complete style.
    style.eyeCareTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::EyeCareTint);
    style.darkTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::DarkTint);
    v->updateTheme(v->contextTheme());
    if (v->isMainWnd())
        writeSetting("PDF/color_mode", mode);
    v->m_sidebar->setColorMode(style.darkMode);
}

// The gap has two halves, the divider the viewport uses and the spacing in the transform. Both are
// set before update4Transform, so the view never updates with one new and one old.
void PdfViewerCommands::applyPageGapMode(const QString& modeIn)
{
    const QString mode = glim_pdf::modes::normalizePageGapMode(modeIn);
    v->m_view->pdfViewport()->setPageGapMode(mode);
    v->m_view->transform().spacing = glim_pdf::modes::pageSpacingFor(mode);
    v->m_view->update4Transform();
}

void PdfViewerCommands::setPageLayout(const QString& layoutIn)
{
    const QString layout = glim_pdf::modes::normalizePageLayout(layoutIn);
    const int perRow = layout == QLatin1String("double") ? 2 : 1;
    // Read before the row changes, because a new arrangement moves the pages under the scroll
    // position and curPage() could then name another page.
    const int page = v->m_view->curPage();
    PDFViewport* vp = v->m_view->pdfViewport();
    // Applying the layout already in use skips the work on the view, so it neither refits nor
    // scrolls.
    if (perRow != vp->pagesPerRow()) {
        vp->setPagesPerRow(perRow);
        // A row of two pages is wider than a row of one, so a fit to the width has to be computed
        // again. This comes before gotoPage, since a new scale moves the page's position too.
        if (v->m_view->transform().zoomMode == 1)
            v->m_view->fitWndWidth();
        if (v->m_loaded && page >= 0)
            v->m_view->gotoPage(page, false);
    }
    // Outside the test above, so the marks are right even if the row count did not change, and
    // also after LayoutToggle, which checks neither action itself.
    v->m_actions.action(PdfViewer::LayoutSingle)->setChecked(layout == QLatin1String("single"));
    v->m_actions.action(PdfViewer::LayoutDouble)->setChecked(layout == QLatin1String("double"));
}
