/*
 * Turns the focus hot key's setting into a shortcut object and handles its presses. setFactory()
 * has to run before rebuild(), which otherwise registers nothing; a press goes to the shell's
 * switchWindow(). The factory is one for the process, the shortcut one for each window.
 */
#include "windows/shellfocuskey.h"

#include "platform/foreground.h"

#include "windows/mainwndshell.h"
#include "windows/shellsettings.h"
#include "windows/wndlog.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

ShellFocusKey::Factory& focusShortcutFactory()
{
    static ShellFocusKey::Factory factory;
    return factory;
}

} // namespace

void ShellFocusKey::setFactory(Factory factory)
{
    focusShortcutFactory() = std::move(factory);
}

ShellFocusKey::ShellFocusKey(MainWndShell& shell) : m_shell(shell) {}

void ShellFocusKey::rebuild()
{
    // The old shortcut goes first, also when the setting is now empty, so a removed or changed key
    // stops working.
    drop();
    const QString text = glim_shell::ini("Keyboard/get_focus", QString()).toString();
    if (text.isEmpty())
        return;
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::NativeText);
    if (!focusShortcutFactory()) {
        qCDebug(lcWnd) << "[shell]"
                       << "no global shortcut service, focus hot key not registered" << text;
        return;
    }
    m_shortcut = focusShortcutFactory()(keys, &m_shell, [shell = &m_shell] { shell->switchWindow(); });
}

void ShellFocusKey::drop()
{
    // The shell owns the shortcut as its parent and may have deleted it; the pointer is then null
    // and the delete does nothing.
    delete m_shortcut.data();
    m_shortcut = nullptr;
}

void ShellFocusKey::switchWindow()
{
    const bool fg = m_shell.isForeground();
    qCDebug(lcWnd) << "[shell]"
                   << "switchWindow, isActiveWindow" << fg;
    if (!fg) {
        m_shell.setForeground();
        return;
    }
    // Back to the topmost window of another program, as the hot key's second press promises.
    const quint64 other = glim::platform::topOtherXWindow(QCoreApplication::applicationName());
    if (!other) {
        qCDebug(lcWnd) << "[shell]"
                       << "switch focus: no other window";
        return;
    }
    qCDebug(lcWnd) << "[shell]"
                   << "switch focus to " << other;
    const bool ok = glim::platform::activateXWindow(other);
    qCDebug(lcWnd) << "[shell]"
                   << "switch focus result" << ok;
}
