#include "windows/mainwndbars.h"

#include "uikit/widgets/loadingwnd.h"
#include "windows/chromecontroller.h"
#include "windows/controlbar.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "windows/mainwndtitlebar.h"
#include "windows/viewerhost.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QResizeEvent>
#include <QStackedWidget>

MainWndBars::MainWndBars(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void MainWndBars::init()
{
    m_chrome = new ChromeController({m_wnd.m_wnd_title, m_wnd.m_ctrl_bar, m_wnd.m_stacked_wnd}, &m_wnd);
    m_chrome->setConstant([this] { return m_wnd.isChromeConstant(); });
    m_chrome->setOwnerRect([this] { return m_wnd.ownerRect(); });
    m_chrome->setPollAllowed([this] {
        if (m_wnd.m_stacked_wnd->currentWidget() == m_wnd.m_loading_wnd ||
            QApplication::mouseButtons().testFlag(Qt::LeftButton))
            return false;
        // A resize drag of the frame runs with one of the size cursors.
        const Qt::CursorShape shape =
            QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : m_wnd.window()->cursor().shape();
        return shape != Qt::SizeFDiagCursor && shape != Qt::SizeBDiagCursor && shape != Qt::SizeHorCursor &&
               shape != Qt::SizeVerCursor;
    });
}

void MainWndBars::refresh()
{
    m_wnd.m_ctrl_bar->updateData();
    for (QWidget* w : m_wnd.m_ctrl_bar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWndBars::place()
{
    // The bars float over the page once a window has shown one; moving them hides them, so this goes before they
    // are shown.
    if (m_reparented || !m_wnd.window()->isVisible() || m_options->path().isEmpty())
        return;
    m_reparented = true;
    m_wnd.m_ctrl_bar->setParent(m_wnd.m_widget);
    m_wnd.m_layout->removeWidget(m_wnd.m_wnd_title);
    m_wnd.m_wnd_title->setParent(m_wnd.m_widget);
    m_wnd.m_wnd_title->move(0, 0);
    m_wnd.m_wnd_title->setFixedWidth(m_wnd.m_stacked_wnd->width());
    m_wnd.m_ctrl_bar->setFixedWidth(m_wnd.m_stacked_wnd->width());
}

void MainWndBars::apply()
{
    if (!m_wnd.m_host->viewer() || !m_wnd.isShowingViewer())
        return;
    place();
    m_chrome->apply();
    keepSpace();
}

void MainWndBars::keepSpace()
{
    // Bars always shown keep their bands free of the page, bars that come and go lie over it. The bands are margins
    // of the page's layout rather than widgets of their own: a widget shown on a visible window lays its window out
    // at once and asks the X server where the pointer is.
    const bool keep = m_wnd.getCurrentViewer() && m_wnd.isChromeConstant();
    const int top = keep && !m_wnd.m_wnd_title->isHidden() ? m_wnd.m_wnd_title->height() : 0;
    const int bottom = keep && !m_wnd.m_ctrl_bar->isHidden() ? m_wnd.m_ctrl_bar->height() : 0;
    if (QLayout* layout = m_wnd.m_content_wgt->layout())
        layout->setContentsMargins(0, top, 0, bottom);
}

void MainWndBars::show()
{
    m_chrome->show();
}

void MainWndBars::stop()
{
    if (m_chrome)
        m_chrome->stop();
}

void MainWndBars::reset()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "resetChromeStatus";
    m_wnd.m_btn_info->hide();
    m_wnd.updateRemarkMark(0);
    if (m_chrome)
        m_chrome->hide();
}

void MainWndBars::onPageResized(const QResizeEvent* event)
{
    ControlBar* bar = m_wnd.m_ctrl_bar;
    MainWndTitleBar* title = m_wnd.m_wnd_title;
    if (event->size().height() != event->oldSize().height()) {
        if (m_wnd.getCurrentViewer() && m_wnd.isChromeConstant()) {
            if (bar->isVisible())
                bar->updatePosition();
        } else {
            title->hide();
            bar->hide();
        }
    }
    const int w = event->size().width();
    if (title->width() != w)
        title->setFixedWidth(w);
    if (bar->width() != w) {
        bar->setFixedWidth(w);
        bar->updatePosition();
    }
}
