#pragma once
// How a preview window's own parts follow the screen's pixel ratio, the theme and the application's font: the title
// bar's height, buttons and label, the control bar, the loading page, the shown viewer and the property inspector.

class MainWnd;
class WndOptions;

class MainWndAppearance {
public:
    MainWndAppearance(MainWnd& wnd, WndOptions* options);

    void updateDPR(double dpr);
    void updateTheme(int theme);
    void updateFont();

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
};
