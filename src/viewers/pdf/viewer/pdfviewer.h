/*
 * Declares the object that the host talks to and that holds the state shared with its helper
 * classes. Most pointers stay null from construction until loadImpl has built the view, the panels
 * and the commands, and several accessors hand out that null. The page count and the loaded flag
 * change later still, when the worker reports its result. The helpers are friends and use the
 * private fields directly, so those fields form an interface of their own.
 */
#pragma once
// The viewer of PDF documents and .ai files: the main page view with its render worker, its loading, theme and
// ratio, and the host's events. Its commands (PdfViewerCommands), its find bar (PdfFindController), the sidebar and
// the page overview (PdfViewerPanels), the password page (PdfPasswordPrompt) and the per-file state
// (PdfViewerRecent) are their own classes.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdfviewtypes.h"
#include "viewers/pdf/viewer/pdfsearchstate.h"

#include <QPointer>
#include <QStringList>

// Forward declarations are enough for types used here only through pointers. PdfSearchState and
// the view types are included above instead.
class FindBar;
class PDFCoordinator;
class PDFOverviewView;
class PDFSidebarWnd;
class PDFView;
class PDFWorker;
class PdfFindController;
class PdfPasswordPrompt;
class PdfPasswordWgt;
class PdfViewerCommands;
class PdfViewerPanels;
class PdfViewerRecent;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QToolButton;

class PdfViewer : public ViewerBase {
    Q_OBJECT
public:
    // Action ids of the viewer's registry.
    enum ActionId : quint8 {
        // The ids are the keys of m_actions, so each number may be used once, and the quint8 type
        // ends the range at 255.
        ZoomModeDefault = 0,
        ZoomModeFitWidth = 1,
        ZoomModeFitHeight = 2,
        ZoomModeCustom = 3,
        FitWidth = 4,
        FitHeight = 5,
        ActualSize = 6,
        RotateRight = 7,
        RotateLeft = 8,
        ZoomIn = 9,
        ZoomOut = 10,
        Sidebar = 11,
        Annotations = 12,
        ColorDefault = 13,
        ColorDark = 14,
        ColorEyeCare = 15,
        ColorCycle = 16,
        GotoSelected = 17,
        NextPage = 18,
        PrevPage = 19,
        FirstPage = 20,
        LastPage = 21,
        Minimap = 22,
        GapDefault = 23,
        GapSolid = 24,
        GapDashed = 25,
        GapWavy = 26,
        GapCycle = 27,
        LocateInThumbnails = 28,
        LayoutSingle = 29,
        LayoutDouble = 30,
        LayoutToggle = 31,
        Overview = 32,
        Find = 33,
    };

    // Creates no page view; that waits for loadImpl.
    explicit PdfViewer(QWidget* parent = nullptr);
    ~PdfViewer() override;

    static QStringList supportedSuffixes();
    // The remembered selected page of a path, for the folder preview pane.
    static int recentSelectedPage(const QString& path);

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    // Builds the viewer and starts loading. The result arrives later through onLoadFileResult, so
    // returning from here does not mean the document is open.
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    // Accessors for the host and for tests.
    QAction* action(quint8 id) const { return m_actions.action(id); }
    // Null until loadImpl has run, as are the sidebar and the stack.
    PDFView* mainView() const { return m_view; }
    PDFSidebarWnd* sidebar() const { return m_sidebar; }
    PDFOverviewView* overview() const { return m_overview; }
    QStackedWidget* stack() const { return m_stack; }
    FindBar* findBar() const;
    QToolButton* pageIndicator() const { return m_pageIndicator; }
    QLabel* encryptedMark() const { return m_encryptedMark; }
    QToolButton* sidebarButton() const { return m_sidebarButton; }
    QToolButton* rotateRightButton() const { return m_rotateRightButton; }
    // Null as long as no password page has been made.
    PdfPasswordWgt* passwordPage() const;
    PDFWorker* worker() const;
    bool isDocumentLoaded() const { return m_loaded; }
    // Gives 0 unless a document is open, so callers need not ask isDocumentLoaded first.
    int pageCount() const { return m_loaded ? m_pageCount : 0; }
    const PdfSearchState& searchState() const;
    bool isPageWidgetCurrent() const;
    bool isOverviewCurrent() const;
    bool isOverviewLoaded() const;

    // Modes.
    static QString defaultZoomMode();
    static bool isDefaultZoomMode(const QString& mode);
    static PdfViewTransform initialTransform();
    // 0 for normal, 1 for dark and 2 for eye care; also 0 while there is no view.
    int colorMode() const;
    void setCurrentZoomAsCustom();
    void toggleOverview();
    void syncThumbnails();

    // Search.
    void startSearch(const QString& text, bool caseSensitive);
    void nextMatch();
    void previousMatch();
    void clearSearch();
    void placeFindBar();
    void openFind();

    // Per-file state.
    void saveRecent(const QString& password);
    static double scrollRatio(const QScrollBar* bar);
    static void setScrollRatio(QScrollBar* bar, double ratio);

    void onLinkActivated(const glim_pdf::PdfLink& link);
    // The toast of a failed load, by load status.
    static QString loadFailureText(int status);
    // Both pages count from 0, and a selectedPage of -1 means none. A null indicator is ignored.
    static void updatePageIndicator(int curPage, int selectedPage, QAbstractButton* indicator, int pageCount,
                                    double ratio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // These five classes work on the private members, so renaming a field or changing when it is
    // set has to be checked in them too.
    friend class PdfViewerCommands;
    friend class PdfFindController;
    friend class PdfViewerPanels;
    friend class PdfPasswordPrompt;
    friend class PdfViewerRecent;

    void init(QBoxLayout* content);
    // Sends the document's properties to the host; without an open document it only logs an error.
    void loadFileInfoDelayed();
    void startLoading();
    void onLoadFileResult(char status);
    bool isMainWnd() const;
    bool isPdfSuffix() const;
    QString contextPath() const;
    int contextTheme() const;
    double contextRatio() const;
    void toast(const QString& text);

    // Doubles as the sign that init has begun: updateDPR and updateTheme return early while it is
    // null.
    PDFView* m_view = nullptr;
    PDFOverviewView* m_overview = nullptr;
    PDFSidebarWnd* m_sidebar = nullptr;
    QWidget* m_pageWidget = nullptr;
    QLabel* m_encryptedMark = nullptr;
    QLabel* m_separator = nullptr;
    QToolButton* m_pageIndicator = nullptr;
    QToolButton* m_actualSizeButton = nullptr;
    QToolButton* m_fitWidthButton = nullptr;
    QToolButton* m_rotateRightButton = nullptr;
    QToolButton* m_sidebarButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    // Used for opening in startLoading and handed to saveRecent with the per-file state, so both
    // have to see the same value.
    QString m_password;
    PDFCoordinator* m_coordinator = nullptr;
    ViewerActionRegistry<quint8> m_actions;
    PdfViewerCommands* m_commands = nullptr;
    PdfFindController* m_find = nullptr;
    PdfViewerPanels* m_panels = nullptr;
    PdfPasswordPrompt* m_prompt = nullptr;
    // The only helper made in the constructor; the destructor relies on it even if loadImpl never
    // ran.
    PdfViewerRecent* m_recent = nullptr;
    // Never below 1.0, whatever ratio the host reports.
    double m_dpr = 1.0;
    // What the worker reported: the document is open (status 0) with this many pages.
    bool m_loaded = false;
    // Taken from the view's page sizes on a successful load; read it through pageCount(), which
    // also looks at m_loaded.
    int m_pageCount = 0;
};
