#pragma once
// Where a preview window's title bar and control bar lie: in the window's layout until the window first shows a
// viewer, then over the page, with their bands kept free of the page when they always show and their width following
// the page's. Which of them shows when is the ChromeController's, made here.

class ChromeController;
class MainWnd;
class QResizeEvent;
class WndOptions;

class MainWndBars {
public:
    MainWndBars(MainWnd& wnd, WndOptions* options);

    // Makes the ChromeController; once, when the window is set up, after the control bar.
    void init();
    ChromeController* chrome() const { return m_chrome; }
    // The control bar's buttons for the shown viewer, none of them taking the keyboard.
    void refresh();
    // Moves the bars over the page, before they are first shown (moving them hides them).
    void place();
    // After a viewer is shown: the bars placed, shown or polled for, and their bands kept.
    void apply();
    void keepSpace();
    void show();
    void stop();
    // Back to no viewer shown: the bars and the property button hidden, the remark mark off.
    void reset();
    // The page was resized: the bars hide or follow it.
    void onPageResized(const QResizeEvent* event);

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    ChromeController* m_chrome = nullptr;
    bool m_reparented = false;
};
