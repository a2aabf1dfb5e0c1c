#pragma once
// What a preview window asks of the desktop: the shown file (or the one a viewer names) opened with its default
// application or shown in the file manager, the window hiding once the desktop has it and waggling when it was
// refused; and the toasts over the window, beside an open inspector rather than over its rows.

class MainWnd;
class QString;
class WndOptions;

class MainWndDesktop {
public:
    MainWndDesktop(MainWnd& wnd, WndOptions* options);

    void openWithDefaultApp(const QString& path);
    void revealInExplorer(const QString& path);
    // Only over a shown viewer; false when it does not show.
    bool showToast(const QString& text);
    static void hideToast();

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
};
