#pragma once
// One preview window: the borderless window with its options record and its MainWnd, placed and sized by the
// placement mode, loading what the resolvers make of a request, and carrying out the window's own commands. Its
// parts do the work: the placement (ShellPlacement), the size commands (ShellSizeCommands), the focus hot key
// (ShellFocusKey) and the resolution of requests (ShellResolution).

#include "framework/resolvers/pathrequest.h"
#include "windows/borderless/borderlessbtm.h"
#include "windows/shellfocuskey.h"
#include "windows/wndplacement.h"

#include <QPoint>

#include <functional>
#include <memory>

class LoadingWnd;
class MainWnd;
class PathResolveJob;
class QLabel;
class QPropertyAnimation;
class QScreen;
class QStackedWidget;
class PaintHold;
class ShellPlacement;
class ShellResolution;
class ShellSizeCommands;
class ViewerBase;
class WndOptions;
struct ResolvedPath;

class MainWndShell : public BorderlessBtm {
    Q_OBJECT
    Q_PROPERTY(QPoint ani_pos READ aniPos WRITE setAniPos)
public:
    struct ResolveState {
        quint64 token = 0;
        PathRequest pending;
        std::unique_ptr<PathResolveJob> job;
    };

    // Makes the focus hot key: a global shortcut object for the key sequence, owned by parent, that calls
    // onActivated. Installed by the trigger side; without one the main window has no focus hot key.
    using FocusShortcutFactory = ShellFocusKey::Factory;
    static void setFocusShortcutFactory(FocusShortcutFactory factory);

    MainWndShell();
    ~MainWndShell() override;

    void init(quint16 index);

    WndOptions* wndOptions() const { return m_options.get(); }
    MainWnd* mainWnd() const { return m_mainWnd; }
    const QString& pendingPath() const { return m_resolve.pending.raw; }
    const PathRequest& pendingRequest() const { return m_resolve.pending; }
    quint64 resolveToken() const { return m_resolve.token; }
    bool hasResolveJob() const { return m_resolve.job != nullptr; }
    QWidget* currentPage() const;
    QString messageText() const;
    bool isShowingLoadingPage() const;
    bool isShowingMessagePage() const;

    // Placement and showing.
    void displayWnd();
    void hideWnd(bool persist_placement);
    void setStandaloneMode() { m_standaloneMode = true; }
    void updateDPR(double ratio, bool force);
    void updateTheme(int theme);
    QRect defaultWndRect(QScreen* screen) const;
    void moveToSavedCenter(QScreen* screen);
    void centerOnScreen(QScreen* screen);

    // Resolution and loading.
    // A request text from a window command: parsed here.
    void loadPath(const QString& path);
    void loadPath(const PathRequest& request);
    void cancelResolveJob();
    void discardShell();

    // Commands.
    void pinWnd();
    void setPinned(bool pinned);
    bool canPin() const;
    bool pinAndLoad(const QString& path);
    bool pinAndLoad(const PathRequest& request);
    void toggleMaximize();
    void minimizeWnd();
    void increaseWndSz();
    void decreaseWndSz();
    void switchSizeBetweenFullAndNormal();
    void waggleWnd();
    void onDoubleClicked(int x, int y, bool is_caption_pos, bool& is_propagate);
    void onExtraBtnClicked(bool is_forward);
    void onWndStateChanged(bool is_active);
    void onEscPressed() { hideWnd(true); }
    void updateWndTitle();
    void refreshSeparateBtn();
    void setExtensionState(QObject* state);
    void resetPluginState();
    void updateFont();
    ViewerBase* getCurrentViewer() const;
    void closeDllViewer(const std::function<bool(ViewerBase*)>& predicate);

    QPoint aniPos() const { return getWndRect().topLeft(); }
    void setAniPos(const QPoint& p) { moveWnd(p.x(), p.y()); }
    QPropertyAnimation* shakeAnimation() const;
    QObject* focusShortcut() const { return m_focusKey->shortcut(); }

    // The placement arithmetic, for the window and its tests.
    static QSize scaleSize(const QSize& size, double ratio) { return WndPlacement::scaleSize(size, ratio); }
    static QPoint clampTopLeft(const QRect& wanted, const QRect& unionArea, const QRect& screenArea)
    {
        return WndPlacement::clampTopLeft(wanted, unionArea, screenArea);
    }
    static QPoint loadedTopLeft(const QRect& wanted, const QPoint& offset, const QRect& unionArea,
                                const QRect& screenArea)
    {
        return WndPlacement::loadedTopLeft(wanted, offset, unionArea, screenArea);
    }
    static QSize increasedSize(const QSize& current, const QSize& screen)
    {
        return WndPlacement::increasedSize(current, screen);
    }
    static QSize decreasedSize(const QSize& current, const QSize& minimum)
    {
        return WndPlacement::decreasedSize(current, minimum);
    }
    static QRect correctedKeptRect(const QRect& kept, const QRect& unionArea, bool screenSized,
                                   const QRect& defaultRect, bool* corrected)
    {
        return WndPlacement::correctedKeptRect(kept, unionArea, screenSized, defaultRect, corrected);
    }
    static QRect unionOfAvailableGeometries() { return WndPlacement::unionOfAvailableGeometries(); }

public slots:
    void switchWindow();
    void be4Load();
    void afterLoaded();
    void placeEarly();

signals:
    void sigAfterShown();
    void sigAbout2Hide();
    void sigAfterHidden();
    void sigPinChanged(bool pinned);
    void sigSeparateLoaded();

private:
    friend class ShellPlacement;
    friend class ShellResolution;
    friend class ShellSizeCommands;

    bool answerRequestsBeforeFirstShow();

    ResolveState m_resolve;
    LoadingWnd* m_loadingWnd = nullptr;
    MainWnd* m_mainWnd = nullptr;
    QWidget* m_messagePage = nullptr;
    QLabel* m_messageLabel = nullptr;
    QStackedWidget* m_pages = nullptr;
    bool m_standaloneMode = false;
    bool m_earlyRequestsAnswered = false;
    bool m_quitBeforeShown = false;
    std::unique_ptr<WndOptions> m_options;
    QObject* m_extensionState = nullptr;
    std::unique_ptr<ShellPlacement> m_placement;
    std::unique_ptr<ShellSizeCommands> m_sizeCommands;
    std::unique_ptr<ShellFocusKey> m_focusKey;
    std::unique_ptr<ShellResolution> m_resolution;
    // The first frame of a window shown for a load waits for the load (ShellResolution holds, afterLoaded releases).
    PaintHold* m_paintHold = nullptr;
};
