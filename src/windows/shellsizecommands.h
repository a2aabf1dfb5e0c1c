#pragma once
// The window's size commands: maximise and restore, minimise, one size step larger or smaller about the centre, full
// screen and back to the size that suits the viewer, and the waggle that says a request was refused.

#include <QtGlobal>

class MainWndShell;
class QPropertyAnimation;
class QRect;
class QSize;

class ShellSizeCommands {
public:
    explicit ShellSizeCommands(MainWndShell& shell);

    void toggleMaximize();
    void minimize();
    void increase();
    void decrease();
    void switchFullAndNormal();
    void waggle();
    QPropertyAnimation* shakeAnimation() const { return m_shake; }

private:
    // A size step (`step` names it in the log) leaves a full-screen or maximized window alone, and a window that has
    // the size already.
    bool maySizeStep(const char* step) const;
    void sizeStepTo(const char* step, const QRect& from, const QSize& to);

    MainWndShell& m_shell;
    QPropertyAnimation* m_shake = nullptr;
};
