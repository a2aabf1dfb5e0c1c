#include "windows/mainwnddesktop.h"

#include "platform/shell.h"

#include "uikit/themes/materialtoast.h"
#include "utilities/utilitiesprj.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/mainwnd.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int kToastMs = 3000;

} // namespace

MainWndDesktop::MainWndDesktop(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void MainWndDesktop::openWithDefaultApp(const QString& path)
{
    const QString target = path.isEmpty() ? m_options->path() : path;
    // A viewer's request names a document: programs and desktop entries are not started this way.
    const bool ok = !glim::platform::isLaunchable(target) && openFileWithDefaultApp(target);
    if (!ok)
        qCDebug(lcWnd) << "[wnd]"
                       << "open with default app refused or failed" << target;
    MainWnd* wnd = &m_wnd;
    QTimer::singleShot(0, wnd, [wnd, ok] { ok ? emit wnd->sig2ExHideWnd() : emit wnd->sig2ExWaggleWnd(); });
}

void MainWndDesktop::revealInExplorer(const QString& path)
{
    const QString target = path.isEmpty() ? m_options->path() : path;
    // The file manager may have to start before it answers: the window hides or waggles once it has.
    MainWnd* wnd = &m_wnd;
    revealInExplorerLater(target, wnd,
                          [wnd](bool ok) { ok ? emit wnd->sig2ExHideWnd() : emit wnd->sig2ExWaggleWnd(); });
}

bool MainWndDesktop::showToast(const QString& text)
{
    if (!m_wnd.isShowingViewer())
        return false;
    QRect r = m_wnd.ownerRect();
    if (!r.isValid())
        return false;
    // An open inspector sits in the middle of the window: the notice goes beside it, not over its rows.
    InspectorController* controller = m_wnd.inspector();
    if (InspectorWindow* inspector = controller ? controller->window() : nullptr; inspector && inspector->isVisible())
        r = PropertyOverlayPresenter::noticeArea(r, inspector->frameGeometry(),
                                                 qRound(48 * m_options->devicePixelRatio()));
    MaterialToast::showToast(text, &m_wnd, r, kToastMs);
    return true;
}

void MainWndDesktop::hideToast()
{
    MaterialToast::hideToast();
}
