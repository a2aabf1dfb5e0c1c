#pragma once
// A preview window's keyboard shortcuts: the fixed ones (close, Esc, copy) and those the settings name (properties,
// reload, window size, separate, settings, history), which follow the settings when the window is told they changed.

#include <functional>

class MainWnd;

class MainWndShortcuts {
public:
    static void install(MainWnd& w);
    // Runs the enabled action that the go_prev/go_next setting's keys trigger, as if they were pressed.
    static void triggerGoAction(MainWnd& w, bool next);

private:
    static void add(MainWnd& w, const char* key, const char* fallback, std::function<void()> action);
};
