/*
 * Resolves a viewer type's presentation once, in update(), and computes sizes from it on demand.
 * update() has to come before the size methods, which otherwise work with the previous type's
 * policy, or with bars that always show if there was none. The viewer's limits leave out the bars'
 * heights where needed, and loadedWindowSize() adds them back to get the window's size.
 */
#include "windows/mainwndpresentation.h"

#include "framework/viewerbase.h"
#include "framework/viewermanager.h"
#include "plugins/extensionstateservice.h"
#include "plugins/legacyconverters.h"
#include "settings/settingshelper.h"
#include "utilities/errorlog.h"
#include "windows/mainwnd.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

MainWndPresentation::MainWndPresentation(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void MainWndPresentation::update(const QString& type)
{
    // A built-in type's presentation comes from its settings group; a plug-in type carries it in its descriptor.
    const ViewerPresentation presentation = resolveViewerPresentation(
        type, QFileInfo(m_options->path()), [](QAnyStringView key) { return SettingsHelper::instance()->getIni(key); },
        [this](const QString& name, const QFileInfo& file) {
            // One type serves every converter, so its bars and size are those of the converter that takes the file.
            if (name == QLatin1String("Plugin_Convert")) {
                // Without the service a null state is passed on, and the converters are still
                // looked up.
                const ExtensionStateService* service = ExtensionStateService::fromObject(m_wnd.m_extension_state);
                return legacyPluginsForFile(file, false, service ? service->currentState() : nullptr);
            }
            return ViewerManager::getDescriptor(name).value(QStringLiteral("__plugin_meta")).toMap();
        });
    m_chrome_visibility = presentation.chromeVisibility;
    m_window_size = presentation.windowSize;
}

QSize MainWndPresentation::minViewerSize() const
{
    const double dpr = m_options->devicePixelRatio();
    QSize s(qRound(kDefaultWndSize.width() * dpr), qRound(kDefaultWndSize.height() * dpr));
    // The bars' heights come off even when the bars come and go, unlike in maxViewerSize().
    return s - QSize(0, m_wnd.titleBarSize().height() + m_wnd.controlBarSize().height());
}

QSize MainWndPresentation::maxViewerSize() const
{
    QScreen* screen = m_wnd.screen() ? m_wnd.screen() : QGuiApplication::primaryScreen();
    // A ratio counts only in mode 1 and above zero; otherwise the whole available area is the
    // limit. With 1920 x 1040 available, a ratio of 0.8 gives 1536 x 832.
    const double fraction = m_window_size.mode == 1 && m_window_size.maxRatio > 0 ? m_window_size.maxRatio : 1.0;
    QSize s;
    if (screen) {
        const QSize avail = screen->availableSize();
        s = QSize(qRound(avail.width() * fraction), qRound(avail.height() * fraction));
    }
    // A window placed by its trigger keeps its size; the main window also does so when the setting
    // is 1.
    const bool keepCurrent = m_options->isMainWnd()
                                 ? (m_options->isPlacedByTrigger() ||
                                    SettingsHelper::instance()->getIni("Others/keep_wnd_sz_pos_mode", 0).toInt() == 1)
                                 : m_options->isPlacedByTrigger();
    // Replaces the screen's share altogether, so maxRatio has no effect on a window that keeps its
    // size. With neither a screen nor a kept size the result stays invalid, which
    // loadedWindowSize() checks for.
    if (keepCurrent)
        s = m_wnd.window()->size();
    if (isChromeConstant())
        s -= QSize(0, m_wnd.titleBarSize().height() + m_wnd.controlBarSize().height());
    return s;
}

QSize MainWndPresentation::loadedWindowSize() const
{
    const double dpr = m_options->devicePixelRatio();
    ViewerBase* viewer = m_wnd.getCurrentViewer();
    // The fallback is already a whole window's size, so no bar heights are added.
    if (!viewer) {
        GLIM_ERROR(lcWnd) << "no current viewer";
        return QSize(qRound(kDefaultWndSize.width() * dpr), qRound(kDefaultWndSize.height() * dpr));
    }
    QSize size;
    if (m_window_size.mode == preview_window::Fixed) {
        QScreen* screen = m_wnd.screen() ? m_wnd.screen() : QGuiApplication::primaryScreen();
        // A fixed share of the screen, within the viewer's bounds; invalid (the viewer's wish below) otherwise.
        size = clampViewerSize(m_window_size, screen ? screen->availableSize() : QSize(), minViewerSize(),
                               maxViewerSize());
    }
    // Reached for a policy other than Fixed, or when clampViewerSize() gave no valid size. The
    // viewer's wish is cut to the maximum only if the policy has such a limit; the minimum isn't
    // applied here.
    if (!size.isValid()) {
        size = viewer->getPreferredSize();
        if (m_window_size.hasMaxLimit()) {
            const QSize maxSize = maxViewerSize();
            if (maxSize.isValid())
                size = size.boundedTo(maxSize);
        }
    }
    // Undoes the subtraction in maxViewerSize(): with a limit of 832 and bars 72 high together,
    // the viewer gets at most 760 and the window is 832 again.
    if (isChromeConstant())
        size.rheight() += m_wnd.controlBarSize().height() + m_wnd.titleBarSize().height();
    return size;
}
