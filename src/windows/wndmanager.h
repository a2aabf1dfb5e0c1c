#pragma once
// The owner of every preview window of the main program: the main window (index 0), the receiver window that takes
// the trigger's paths while the main window is pinned, separated and pinned windows. It numbers the windows, picks
// the window a request goes to, hides windows singly or in groups, destroys secondary windows once hidden, passes
// theme, font, stay-on-top and extension changes to every window, and carries out the WM_COPYDATA commands that any
// preview window receives.

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class MainWndShell;
struct PathRequest;
class ViewerBase;

enum class WndCategory : quint8 { Separated = 0, Pinned = 1, Both = 2 };

// The first index from hint on (wrapping from 65535 to 0, 0 never taken) that inUse rejects; empty when all are used.
std::optional<quint16> findFreeWndIndex(quint16 hint, const std::function<bool(quint16)>& inUse);

// True when the window shows, was asked for, or is resolving the target that path names.
bool isShowingPath(MainWndShell* window, const PathRequest& request);
bool isShowingPath(MainWndShell* window, const QString& path);

class WndManager : public QObject {
    Q_OBJECT
public:
    explicit WndManager(QObject* parent = nullptr);
    ~WndManager() override;

    // Commands are acted on only while this answers true (the keyboard hook is enabled and no modal dialog holds
    // it off); the trigger side installs it. Without one the gate is open.
    static void setHookGate(std::function<bool()> gate);
    static bool isHookGateOpen();

    // Other programs may open only so many separated windows (5001) and standalone viewers (5009) at once; the rest
    // are refused. Viewers count while their process lives.
    static constexpr int kMaxRequestedSeparatedWnds = 16;
    static constexpr int kMaxRequestedViewers = 8;
    // Starts the standalone viewer for path (0 started with *pid set, 1 missing, 2 failed); tests put their own.
    using ViewerStarter = std::function<int(const QString& path, qint64* pid)>;
    static void setViewerStarter(ViewerStarter starter);

    MainWndShell* mainWnd() const { return m_mainWnd; }
    MainWndShell* currentReceiver() const;
    MainWndShell* getReceiverWnd();
    MainWndShell* unpinnedMainWnd() const;
    MainWndShell* findWndByIndex(quint16 index) const;
    QList<MainWndShell*> allWnds() const;
    QList<QPointer<MainWndShell>> windowsOf(WndCategory category, bool includeMain) const;
    quint16 subWndCount() const;
    quint16 indexHint() const { return m_indexHint; }

    MainWndShell* createWndInstance(bool isMain);
    std::optional<quint16> allocateWndIndex() const;

    void show(const QString& path, quint8 mode);
    void show(const PathRequest& request, quint8 mode);
    // The help picture in the receiver. It previews no selection: while it shows, the receiver is not reported shown
    // (no selection following, and a file manager's previewer sees no preview open), and the next preview replaces
    // it in a window shown anew, above the file manager it was asked from.
    void showHelp(const PathRequest& request);
    bool isShowingHelp() const;
    // Hides the help picture where it shows; false when it doesn't.
    bool putAwayHelp();
    void hideReceiver();
    void hideMainWnd();
    void waggleMainWnd();
    void hideSeparatedWnds();
    void closeAllPinnedWnds();
    void closeSubWnds();
    void hideWndsShowingPath(const QString& path);
    void hideWndsShowingPath(const PathRequest& request);

    void updateTheme(int theme);
    void updateI18nNFont();
    void setStayOnTop(bool on);
    void setExtensionState(QObject* state);
    void resetPluginState();
    void closeDllViewers(const std::function<bool(ViewerBase*)>& predicate);

public slots:
    void createSeparatedWnd(const QString& path);

signals:
    void sigNewInsRequestedFromWinMSG(QStringList args);
    void sigReceiverShown();
    void sigReceiverHidden();

private:
    void connectWnd(MainWndShell* window);
    void connectCopyDataSignals(MainWndShell* window);
    void onWndHidden();
    void onPinChanged(MainWndShell* window, bool pinned);
    void hideAll(const QList<QPointer<MainWndShell>>& windows);

    void onCopyDataNewInstance(const QStringList& args);
    void onCopyDataNewPath(const QString& path);
    void onCopyDataNewPathSeparated(const QString& path);
    // The start of a request to show a path elsewhere: logged under `signal`, not handled yet, and refused for an
    // empty path (logged as `emptyError`) or while the hook gate is shut.
    static bool acceptsPathRequest(const char* signal, const QString& path, bool& handled, const char* emptyError);
    void onCopyDataNewPathStandalone(const QString& path, bool& handled);
    void onCopyDataNewPathPinned(MainWndShell* window, const QString& path, bool& handled);
    void onCopyDataIsPreviewVisible(bool& visible);
    void onCopyDataHidePreviewWnd();
    void onCopyDataGetCurPath(QString& path);
    void onCopyDataIsTrackingEnabled(bool& tracking);
    void onCopyDataPropertyData(int index, const QString& path, const QJsonArray& data);

    MainWndShell* m_mainWnd = nullptr;
    QList<QPointer<MainWndShell>> m_separated;
    QList<QPointer<MainWndShell>> m_pinned;
    QPointer<MainWndShell> m_receiver;
    QPointer<MainWndShell> m_helpWnd; // the window the help picture was last loaded into, until it loads another
    quint16 m_indexHint = 1;
    QObject* m_extensionState = nullptr;
    QList<qint64> m_requestedViewers; // processes of standalone viewers other programs asked for
};
