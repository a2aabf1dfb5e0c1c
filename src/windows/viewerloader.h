#pragma once
// How a preview window loads: a resolved path becomes a viewer in the page stack behind the loading page, the loaded
// viewer replaces the old ones, a failed one gives way to the next type, and a viewer may switch the window to another
// path or type. The window owns one loader; the loader works on the window's widgets.

#include "framework/resolvers/pathrequest.h"
#include "windows/mainwnd.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class InvokedList;
class QMimeType;
class ViewerBase;
class ViewerContext;
class WndOptions;
struct ResolvedPath;

class ViewerLoader {
public:
    ViewerLoader(MainWnd& wnd, WndOptions* options);
    ~ViewerLoader();

    // The loading delay and the auto reload from the settings; once, when the window is set up.
    void init();

    // The delay before the loading page covers a viewer still shown; below 200 ms it shows at once.
    void setLoadingDelay(int ms);
    int loadingDelayMs() const { return m_timer_loading_wnd.interval(); }
    const PathRequest& shownRequest() const { return m_shownRequest; }

    void load(ResolvedPath resolved);
    void loadPath(const QString& path);
    void loadViewerWithNewPath(const QString& path);
    void loadViewerWithNewType(const QString& type, const QVariantMap& parameters, MainWnd::PreviewPolicyUpdate policy);
    bool reload();
    void onLoaded();
    // A file refused for its size goes to the property page with the reason, not to the next viewer.
    void onLoadFailed(bool refusedForSize = false);
    void stopAutoReload();
    void updateAutoReload();

    ViewerBase* getCurrentViewer() const;
    QList<ViewerBase*> getAllViewers() const;
    void closeDllViewer(const std::function<bool(ViewerBase*)>& predicate);
    // Deletes every viewer but keep; one whose signal the window is still inside goes after it returns.
    void delViewerWnd(ViewerBase* keep);
    // The window acts on a viewer's command inside the viewer's signal from enter to leave (nested for nested
    // signals).
    void enterEmission(const ViewerBase* viewer);
    void leaveEmission(const ViewerBase* viewer);
    void showLoadingWnd();

    // A failing viewer's toast, shown again over the page that replaces it.
    void setFailureToast(const QString& text) { m_loadFailureToast = text; }
    // Everything of the shown load goes: the window is cleaned.
    void clear();
    void releaseResolved();

    // The preview history that the main window's go_prev/go_next walk.
    static InvokedList& history();

private:
    void prepare2load(bool showNow);
    void loadChosen(const QFileInfo& fi, const QString& type, const QVariantMap& extra);
    void chooseFromContent(const QFileInfo& fi, const QVariantMap& extra);
    void onContentSniffed(quint64 ticket, const QMimeType& content);
    // A newer load, or a cleaned window, has no use for the answer of a content read still out.
    void dropPendingChoice();
    ViewerBase* createViewerWnd(const QString& type);
    void showLoadingWndDelayed();
    ViewerContext* createViewerContext(ViewerBase* viewer, const QVariantMap& extra = {});
    void attachToViewer(ViewerBase* viewer, ViewerContext* context);

    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    QTimer m_timer_loading_wnd;
    PathRequest m_shownRequest; // what the shown preview was asked for
    QString m_loadFailureToast;
    std::function<void()> m_release_resolved;
    QList<const ViewerBase*> m_emitting; // only compared, never followed
    // The load whose viewer type waits on the file's content type; the ticket names the read it waits for.
    struct PendingChoice {
        quint64 ticket = 0;
        QFileInfo file;
        QVariantMap extra;
    };
    std::optional<PendingChoice> m_pendingChoice;
    quint64 m_loadTicket = 0;
};
