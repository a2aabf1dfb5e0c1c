#pragma once
// The window's pages: the page stack in the content widget, with the loading page (its dots, more of them on a few
// days of the year) before the viewer pages the loader adds, and the text the shown page holds.

#include <QString>

class MainWnd;
class WndOptions;

class MainWndPages {
public:
    MainWndPages(MainWnd& wnd, WndOptions* options);

    // Makes the loading page and lays the stack out; once, when the window is set up.
    void init();
    // The shown viewer page's text: the unknown file's page as it reads, else its text fields and labels; empty
    // while the loading page shows.
    QString shownText() const;

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
};
