#pragma once
// The content of a preview window: the title bar and what the window shows.
// MINIMAL HOST, to be completed by the main window's own work (viewer choice and loading, control bar, inspector):
// for now it shows the file name in the title bar and the path (with the start of a text file) below it, and reports
// the load around that as a viewer would, so that the window shell, the window manager and the command protocol
// work end to end.

#include "core/resolvers/resolvedpath.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QLabel;
class ViewerBase;
class WndOptions;

// The default and minimum size of a preview window before scaling by the device pixel ratio.
inline constexpr QSize kDefaultWndSize{510, 430};

namespace preview_window {
// How a viewer type sizes its window: mode 1 is "Auto (with max limit)", bounded by maxRatio of the screen.
struct WindowSizePolicy {
    int mode = 0;
    double maxRatio = 0.0;
};
} // namespace preview_window

class MainWnd : public QWidget {
    Q_OBJECT
public:
    MainWnd(WndOptions* options, QWidget* parent = nullptr);
    ~MainWnd() override;

    void init();
    void load(const ResolvedPath& resolved);

    QSize getLoadedWindowSize() const;
    preview_window::WindowSizePolicy windowSizePolicy() const { return m_sizePolicy; }
    // The size of the title bar.
    QSize viewerAreaSize() const;

    void updateDPR(double ratio);
    void updateTheme(int theme);
    void updateFont();
    void flushRemarks();
    void cleanWnd();
    void setExtensionState(QObject* state) { m_extensionState = state; }
    void resetPluginState() {}
    void setPinned(bool pinned);
    void refreshSeparateBtn() {}
    void onWndStateChanged(bool isActive) { Q_UNUSED(isActive); }
    void openWithDefaultApp(const QString& path);
    void triggerGoAction(bool next) { Q_UNUSED(next); }
    ViewerBase* getCurrentViewer() const { return nullptr; }
    void closeDllViewer(const std::function<bool(ViewerBase*)>& predicate) { Q_UNUSED(predicate); }

    // What the window shows now (the stand-in's whole content), for tests and screenshots.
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
    void sig2ExBe4Load();
    void sig2ExTogglePin();
    void sig2ExEscPressed();
    void sigSeparateWnd(QString path);
    void sigGetSubWndCount(quint16& count);
    void sigCloseAllSubWnds();
    void sigShowSettingsWnd();
    void sigUpdateShortcuts();

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyStyle();

    WndOptions* m_options = nullptr;
    QWidget* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_body = nullptr;
    QObject* m_extensionState = nullptr;
    preview_window::WindowSizePolicy m_sizePolicy;
    quint64 m_loadGeneration = 0;
    bool m_pinned = false;
    double m_dpr = 1.0;
};
