#pragma once
// The content of one preview window: the title bar, the page stack with the loading page and the viewer pages, the
// control bar, the property inspector and the file auto-reloader, reaching the window only through its signals. Its
// parts do the work: the loader (viewer choice, loading, fallback, switches), the command table (the viewers'
// commands), the hash request (glimhelper's digests and folder statistics), the title bar's actions, the bars'
// placement, the shown type's presentation and sizes, the appearance (pixel ratio, theme, font), what the window
// asks of the desktop (opening, revealing, toasts) and the page stack with its loading page.

#include "framework/resolvers/resolvedpath.h"
#include "plugins/extensiontypes.h"
#include "services/subtask.h"
#include "settings/settingshelper.h"
#include "windows/mainwndbars.h"
#include "windows/mainwndpresentation.h"

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class AfterPaint;
class ChromeController;
class ControlBar;
class FileHashRequest;
class InspectorButton;
class InspectorController;
class LoadingWnd;
class MainWndAppearance;
class MainWndDesktop;
class MainWndPages;
class PreviewAutoReloader;
class MainWndTitleBar;
class ViewerHost;
class QFileInfo;
class QGridLayout;
class QHBoxLayout;
class QJsonArray;
class QLabel;
class QPushButton;
class QStackedWidget;
class SubTask;
class ViewerBase;
class ViewerCommandTable;
class ViewerContext;
class ViewerLoader;
class TitleBarActions;
class WndOptions;

// The default and minimum size of a preview window before scaling by the device pixel ratio.
inline constexpr QSize kDefaultWndSize{510, 430};

class MainWnd : public QWidget {
    Q_OBJECT
public:
    enum class PreviewPolicyUpdate { Update = 0, Preserve = 1 };

    MainWnd(WndOptions* options, QWidget* parent = nullptr);
    ~MainWnd() override;

    void init();
    void cleanWnd();

    // Loading (first load, switches, reload).
    void load(ResolvedPath resolved);
    void loadPath(const QString& path);
    void loadViewerWithNewPath(const QString& path);
    void loadViewerWithNewType(const QString& type, const QVariantMap& parameters, PreviewPolicyUpdate policy);
    bool reload();
    ViewerBase* getCurrentViewer() const;
    QList<ViewerBase*> getAllViewers() const;
    void closeDllViewer(const std::function<bool(ViewerBase*)>& predicate);

    // Queries.
    QSize getLoadedWindowSize() const;
    QSize titleBarSize() const;
    QSize controlBarSize() const;
    bool isShowingViewer() const;
    bool hasShownPath() const;
    const PathRequest& shownRequest() const;
    bool shownFileExists() const;
    QSize calcMaxViewerSize() const;
    QSize calcMinViewerSize() const;
    preview_window::WindowSizePolicy windowSizePolicy() const { return m_presentation->windowSizePolicy(); }
    int chromeVisibility() const { return m_presentation->chromeVisibility(); }
    bool isChromeConstant() const { return m_presentation->isChromeConstant(); }
    // The height the window shell treats as the caption band.
    QSize viewerAreaSize() const { return titleBarSize(); }

    // Services.
    void releaseResolved();
    void openWithDefaultApp(const QString& path);
    void revealInExplorer(const QString& path);
    bool showToast(const QString& text);
    void hideToast();
    void flushRemarks();
    void setExtensionState(QObject* state);
    void resetPluginState();
    void triggerGoAction(bool next);
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void updateFont();
    void setPinned(bool pinned);
    void updateSepBtn();
    void refreshSeparateBtn() { updateSepBtn(); }
    bool onSeparateLoaded();
    void onWndStateChanged(bool is_active) { Q_UNUSED(is_active); }
    void checkFileHash(const QFileInfo& item);
    // The hash helper of a load starts once the loaded preview has painted, or after the fallback time when it paints
    // nothing (hidden or minimised); until then it is pending.
    bool isHashPending() const;
    void setHashFallbackMs(int ms);
    void onCheckFileHash(const QString& path, const QJsonArray& data);

    // Title bar.
    int titlebarSepAction() const;
    bool isPinMode() const { return titlebarSepAction() == 0; }
    QString sepGlyph(bool pinMode) const;
    void setCloseAllMode(bool on);
    void triggerSepAction();
    void launchStandaloneViewer();
    void updateRemarkMark(int presence);

    // For tests and screenshots.
    ControlBar* controlBar() const { return m_ctrl_bar; }
    InspectorController* inspector() const { return m_inspector; }
    ViewerHost* viewerHost() const { return m_host; }
    ChromeController* chrome() const { return m_bars->chrome(); }
    LoadingWnd* loadingWnd() const { return m_loading_wnd; }
    QStackedWidget* stackedWnd() const { return m_stacked_wnd; }
    SubTask* hashTask() const;
    int loadingDelayMs() const;
    QPushButton* titleButton(const char* objectName) const;
    QString shownText() const;
    QString titleText() const;

signals:
    void sig2ExSwitchWndSz();
    void sig2ExIncreaseWndSz();
    void sig2ExReduceWndSz();
    void sig2ExResizeWnd(QSize sz, bool keep_center);
    void sig2ExHideWnd();
    void sig2ExWaggleWnd();
    void sig2ExMinimizeWnd();
    void sig2ExToggleMaximize();
    void sig2ExLoadPath(QString path);
    void sig2ExAfterLoaded();
    // The loading viewer already knows the size it will ask for: the window can be placed before the load ends.
    void sig2ExLoadedSizeKnown();
    void sig2ExBe4Load();
    void sig2ExTogglePin();
    void sig2ExEscPressed();
    void sigSeparateWnd(QString path);
    void sigGetSubWndCount(quint16& count);
    void sigCloseAllSubWnds();
    void sigShowSettingsWnd();
    void sigUpdateShortcuts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onViewerCommand(int command, const QVariant& data);

private:
    friend class FileHashRequest;
    friend class MainWndAppearance;
    friend class MainWndBars;
    friend class MainWndDesktop;
    friend class MainWndPages;
    friend class MainWndPresentation;
    friend class MainWndShortcuts;
    friend class TitleBarActions;
    friend class ViewerCommandTable;
    friend class ViewerLoader;

    void setupForm();
    void initControlBar();
    void stopAutoReload();
    QRect ownerRect() const;

    QStackedWidget* m_stacked_wnd = nullptr;
    QWidget* m_content_wgt = nullptr;
    LoadingWnd* m_loading_wnd = nullptr;
    ControlBar* m_ctrl_bar = nullptr;
    InspectorController* m_inspector = nullptr;
    PreviewAutoReloader* m_auto_reloader = nullptr;
    ViewerHost* m_host = nullptr;
    WndOptions* m_options = nullptr;
    QObject* m_extension_state = nullptr;
    std::unique_ptr<ViewerLoader> m_loader;
    std::unique_ptr<ViewerCommandTable> m_commands;
    std::unique_ptr<FileHashRequest> m_hash;
    std::unique_ptr<MainWndBars> m_bars;
    std::unique_ptr<MainWndPresentation> m_presentation;
    std::unique_ptr<MainWndAppearance> m_appearance;
    std::unique_ptr<MainWndDesktop> m_desktop;
    std::unique_ptr<MainWndPages> m_pages;
    std::unique_ptr<TitleBarActions> m_titleActions;

    // The form.
    QGridLayout* m_layout = nullptr;
    MainWndTitleBar* m_wnd_title = nullptr;
    QPushButton* m_btn_sep = nullptr;
    InspectorButton* m_btn_info = nullptr;
    QPushButton* m_btn_min = nullptr;
    QPushButton* m_btn_max = nullptr;
    QPushButton* m_btn_close = nullptr;
    QWidget* m_widget = nullptr;
    QGridLayout* m_layout_child = nullptr;
};
