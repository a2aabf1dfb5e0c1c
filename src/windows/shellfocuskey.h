#pragma once
// The main window's focus hot key ("Keyboard/get_focus"): a global shortcut while the window shows, made by the
// factory the trigger side installs. A press brings the window to the front, or, when it is there already, gives the
// keyboard back to the topmost window of another program.

#include <QKeySequence>
#include <QPointer>

#include <functional>

class MainWndShell;

class ShellFocusKey {
public:
    // Makes the shortcut object for the key sequence, owned by parent, that calls onActivated.
    using Factory =
        std::function<QObject*(const QKeySequence& keys, QObject* parent, std::function<void()> onActivated)>;
    static void setFactory(Factory factory);

    explicit ShellFocusKey(MainWndShell& shell);

    // The key of the settings now, or none; without a factory the window has no focus hot key.
    void rebuild();
    void drop();
    QObject* shortcut() const { return m_shortcut; }
    void switchWindow();

private:
    MainWndShell& m_shell;
    QPointer<QObject> m_shortcut;
};
