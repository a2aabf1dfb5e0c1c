#pragma once
// How the shown viewer type is presented, and the sizes that follow: whether its bars stay or come and go, its window
// size policy (from the type's settings group, or the descriptor of the plug-in or converter that takes the file),
// and from those the viewer's smallest and largest size and the window's size once the viewer has loaded.

#include "plugins/viewerpresentation.h"

#include <QSize>
#include <QString>

class MainWnd;
class WndOptions;

class MainWndPresentation {
public:
    MainWndPresentation(MainWnd& wnd, WndOptions* options);

    // Reads the presentation of the type about to be shown.
    void update(const QString& type);
    preview_window::WindowSizePolicy windowSizePolicy() const { return m_window_size; }
    int chromeVisibility() const { return m_chrome_visibility; }
    bool isChromeConstant() const { return m_chrome_visibility == 0; }

    QSize minViewerSize() const;
    QSize maxViewerSize() const;
    QSize loadedWindowSize() const;

private:
    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    int m_chrome_visibility = 0;
    preview_window::WindowSizePolicy m_window_size;
};
