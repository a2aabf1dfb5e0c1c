/*
 * Carries out the size commands on the shell window. A size step first passes maySizeStep, takes
 * its target from WndPlacement, and is applied by sizeStepTo about the centre of the current
 * rectangle; the full-screen switch and the waggle drive the shell directly. Geometry is read from
 * the shell on each call, so the only state kept here is the shake animation.
 */
#include "windows/shellsizecommands.h"

#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/shellplacement.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"
#include "windows/wndplacement.h"

#include <QDebug>
#include <QPropertyAnimation>
#include <QScreen>

ShellSizeCommands::ShellSizeCommands(MainWndShell& shell) : m_shell(shell) {}

void ShellSizeCommands::toggleMaximize()
{
    if (m_shell.isMaximized())
        m_shell.restoreWnd();
    else
        m_shell.showMaximized();
}

void ShellSizeCommands::minimize()
{
    m_shell.showMinimized();
}

// Full screen is tested first, so a window in both states is logged as isFullScreen.
bool ShellSizeCommands::maySizeStep(const char* step) const
{
    qCDebug(lcWnd) << "[shell]" << step;
    const char* state = m_shell.isFullScreen() ? "isFullScreen" : m_shell.isMaximized() ? "isMaximized" : nullptr;
    if (state)
        qCDebug(lcWnd) << "[shell]"
                       << qPrintable(QString::fromLatin1(step) + QLatin1String(": ") + QLatin1String(state));
    return !state;
}

void ShellSizeCommands::sizeStepTo(const char* step, const QRect& from, const QSize& to)
{
    if (to == from.size()) {
        qCDebug(lcWnd) << "[shell]"
                       << qPrintable(QString::fromLatin1(step) + QLatin1String(": new_sz == rt_cur.size()"));
        return;
    }
    m_shell.setWndRect(WndPlacement::centeredOn(to, from.center()));
}

void ShellSizeCommands::increase()
{
    if (!maySizeStep("increaseWndSz"))
        return;
    QScreen* s = m_shell.getScreen();
    const QRect r = m_shell.placedWndRect();
    // With no screen known, the window's own size is passed as the screen size.
    sizeStepTo("increaseWndSz", r, WndPlacement::increasedSize(r.size(), s ? s->geometry().size() : r.size()));
}

void ShellSizeCommands::decrease()
{
    if (!maySizeStep("decreaseWndSz"))
        return;
    const QSize m = WndPlacement::scaleSize(kDefaultWndSize, m_shell.m_options->devicePixelRatio());
    const QRect r = m_shell.placedWndRect();
    if (m == r.size()) {
        qCDebug(lcWnd) << "[shell]"
                       << "decreaseWndSz: sz_min == rt_cur.size()";
        return;
    }
    sizeStepTo("decreaseWndSz", r, WndPlacement::decreasedSize(r.size(), m));
}

void ShellSizeCommands::switchFullAndNormal()
{
    if (m_shell.isFullScreen()) {
        m_shell.exitFullScreen();
        return;
    }
    const QRect r = m_shell.placedWndRect();
    QScreen* s = m_shell.getScreen();
    const QRect g = s ? s->geometry() : r;
    // A window that merely covers the screen exactly counts as large too, though neither state
    // flag is set.
    const bool large = r == g || m_shell.isMaximized();
    qCDebug(lcWnd) << "[shell]"
                   << "switchSizeBetweenFullAndNormal" << (large ? "showNormal" : "showFullScreen");
    if (!large) {
        m_shell.showFullScreen();
        return;
    }
    // If the normal geometry equals the current rectangle, showNormal would change nothing, so
    // such a window falls through to the loaded size, centred on the screen.
    const QRect normal = m_shell.midWidget()->normalGeometry();
    if (m_shell.isMaximized() || (normal.isValid() && normal != r)) {
        m_shell.showNormal();
        return;
    }
    m_shell.setWndRect(WndPlacement::centeredOn(m_shell.m_placement->boundedLoadedSize(s), g.center()));
}

void ShellSizeCommands::waggle()
{
    if (!m_shell.isWndVisible())
        return;
    if (!m_shake)
        m_shake = new QPropertyAnimation(&m_shell, "ani_pos", &m_shell);
    // A waggle started during another would take a displaced position as its start and leave the
    // window there.
    if (m_shake->state() == QAbstractAnimation::Running)
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "WaggleWnd";
    const QPoint p = m_shell.aniPos();
    // At ratio 1.5 the swing is 45: a window at x = 100 goes to 55, 145, 55 and back to 100. The
    // key values are set on each run because the window may have moved since the last.
    const double d = 30 * m_shell.m_options->devicePixelRatio();
    m_shake->setKeyValueAt(0, p);
    m_shake->setKeyValueAt(0.166, QPoint(int(p.x() - d), p.y()));
    m_shake->setKeyValueAt(0.498, QPoint(int(p.x() + d), p.y()));
    m_shake->setKeyValueAt(0.83, QPoint(int(p.x() - d), p.y()));
    m_shake->setKeyValueAt(1, p);
    m_shake->setDuration(540);
    m_shake->start();
}
