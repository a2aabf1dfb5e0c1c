#pragma once
// What the title bar's buttons do and what it shows: the file name, the maximise state, the property button's
// window and remark mark, close, and the separate button in each mode (pin the window, separate the preview into its
// own window, or hand it to the standalone viewer; with Shift held in the main window it counts and closes the
// separated windows instead).

#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>

class MainWnd;
class MainWndTitleBar;
class WndOptions;

class TitleBarActions {
public:
    TitleBarActions(MainWnd& wnd, WndOptions* options, MainWndTitleBar* titleBar);

    // Connects the buttons; once, when the window is set up.
    void init();
    void retranslate();
    void updateTitleText();
    void updateMaxButton();
    QString maxButtonToolTip() const;

    // The "Others/titlebar_sep_action" setting: 0 pin, 1 separate, 2 standalone viewer.
    static int sepMode();
    QString glyphFor(bool pinMode) const;
    bool isPinned() const { return m_pinned; }
    void setPinned(bool pinned);
    void update();
    void setCloseAllMode(bool on);
    bool isCloseAllMode() const { return m_closeAll; }
    void trigger();
    void separate();
    void launchStandaloneViewer();
    // Close-all mode follows Shift, outside a text input: as the last input brought it when the bar shows (on the
    // way to a frame, no round trip), as the window system has it when the pointer comes over the bar (Shift pressed
    // while another window had the keyboard reaches this one only through the server).
    void onTitleBarShown();
    void onPointerEntered();

    // Shift as the window system has it now. Under X11 that is a round trip to the server, so it is asked only when
    // the user acts (a click, the pointer coming over the title bar), never on the way to a frame.
    static bool shiftHeld();
    // Shift as the last input event brought it: no round trip.
    static bool shiftLastKnown();
    // Replaces the window system's answer in shiftHeld() (tests); an empty function restores it.
    static void setModifierQuery(std::function<Qt::KeyboardModifiers()> query);

private:
    void onCloseClicked();
    void onInfoClicked();
    void onRemarkProbeResult(const QString& path, int presence);

    MainWnd& m_wnd;
    WndOptions* m_options = nullptr;
    MainWndTitleBar* m_title = nullptr;
    bool m_pinned = false;
    bool m_closeAll = false;
};
