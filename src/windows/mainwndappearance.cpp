/*
 * Hands a new pixel ratio, theme or application font from the window to its parts. Sizes are
 * computed from fixed base pixel counts times the ratio, not from the current sizes, so repeated
 * calls don't add up. The control bar, loading page and viewer are skipped when absent; the title
 * bar and the inspector must exist before updateDPR() or updateTheme() runs.
 */
#include "windows/mainwndappearance.h"

#include "framework/viewerbase.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/loadingwnd.h"
#include "windows/controlbar.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "windows/mainwndtitlebar.h"
#include "windows/titlebaractions.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPushButton>

MainWndAppearance::MainWndAppearance(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void MainWndAppearance::updateDPR(double dpr)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "updateDPR" << dpr << "wnd" << m_options->wndIndex() << &m_wnd;
    QFont f = m_wnd.font();
    // The product is cut, not rounded: 12 * 1.3 = 15.6 gives 15. QFont refuses a pixel size of
    // zero or less, hence the floor of 1.
    f.setPixelSize(qMax(1, int(12 * dpr)));
    m_wnd.setFont(f);
    MainWndTitleBar* title = m_wnd.m_wnd_title;
    title->setFixedHeight(int(32 * dpr));
    const bool standalone = SettingsHelper::instance()->isReadOnly();
    for (QAbstractButton* b : title->findChildren<QAbstractButton*>()) {
        b->setFont(app_theme::iconFont(int(22 * dpr)));
        // Only a read-only window gets wide minimize, maximize and close buttons: at 1.25 they are
        // 58 x 40, the other buttons 40 x 40.
        if (standalone && (b == m_wnd.m_btn_min || b == m_wnd.m_btn_max || b == m_wnd.m_btn_close))
            b->setFixedSize(qRound(46 * dpr), int(32 * dpr));
        else
            b->setFixedSize(int(32 * dpr), int(32 * dpr));
    }
    // Copied after the window's font was set above, so the labels share its family and differ in
    // size only.
    QFont lf = m_wnd.font();
    lf.setPixelSize(qMax(1, int(14 * dpr)));
    for (QLabel* l : title->findChildren<QLabel*>())
        l->setFont(lf);
    m_wnd.m_titleActions->updateTitleText();
    if (m_wnd.m_ctrl_bar)
        m_wnd.m_ctrl_bar->updateDPR(dpr);
    if (m_wnd.m_loading_wnd)
        m_wnd.m_loading_wnd->updateDPR(dpr);
    // A current viewer whose page isn't showing is passed over here, and likewise in
    // updateTheme().
    if (ViewerBase* v = m_wnd.getCurrentViewer(); v && m_wnd.isShowingViewer())
        v->updateDPR(dpr);
    m_wnd.m_inspector->updateDPR(dpr);
}

void MainWndAppearance::updateTheme(int theme)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "updateTheme" << theme << "wnd" << m_options->wndIndex() << &m_wnd;
    // Starts from the application's palette, so the label follows its active colours; only the
    // inactive window's text gets a colour of its own.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Inactive, QPalette::WindowText, app_theme::getColor(4));
    m_wnd.m_wnd_title->label()->setPalette(pal);
    if (m_wnd.m_ctrl_bar)
        m_wnd.m_ctrl_bar->updateTheme(theme);
    if (ViewerBase* v = m_wnd.getCurrentViewer(); v && m_wnd.isShowingViewer())
        v->updateTheme(theme);
    if (m_wnd.m_loading_wnd)
        m_wnd.m_loading_wnd->updateTheme();
    m_wnd.m_inspector->updateTheme(theme);
    m_wnd.m_btn_info->updateTheme(theme);
}

void MainWndAppearance::updateFont()
{
    const QFont app = QApplication::font();
    QFont f = m_wnd.font();
    // Only the families are compared and replaced, so the pixel size that updateDPR() set survives
    // a change of the application's font.
    if (app.families() != f.families()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "font" << f.toString() << "->" << app.toString();
        f.setFamilies(app.families());
        m_wnd.setFont(f);
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "updateFont" << m_wnd.font().toString();
}
