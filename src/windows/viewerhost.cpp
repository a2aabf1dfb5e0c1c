/*
 * Keeps the viewer a window shows and how far its load has got, and guards work that depends on
 * that viewer still being there. The loader calls startLoad for a new viewer and finishLoad once
 * it reports success; commands are checked against the same weak pointer, at once by isStale and
 * later by runDeferred.
 */
#include "windows/viewerhost.h"

#include "framework/viewerbase.h"
#include "windows/wndlog.h"
#include "utilities/errorlog.h"

#include <QDebug>
#include <QTimer>

#include <atomic>

namespace {

// One delay for all windows of the process.
std::atomic<int> s_deferredDelayMs{200};

} // namespace

ViewerHost::ViewerHost(QObject* parent) : QObject(parent) {}

ViewerBase* ViewerHost::viewer() const
{
    return m_viewer.data();
}

void ViewerHost::startLoad(ViewerBase* viewer)
{
    m_viewer = viewer;
    m_phase = viewer ? LoadPhase::Loading : LoadPhase::Idle;
}

void ViewerHost::clear()
{
    m_viewer = nullptr;
    m_phase = LoadPhase::Idle;
}

void ViewerHost::markFailed()
{
    m_phase = LoadPhase::Failed;
}

bool ViewerHost::isStale(const char* label, const QObject* sender) const
{
    // A null sender does not count as stale.
    if (sender && sender != m_viewer.data()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "ignoreStaleViewerCommand" << label << sender << m_viewer.data();
        return true;
    }
    return false;
}

bool ViewerHost::finishLoad(std::initializer_list<Step> steps)
{
    if (!m_viewer) {
        GLIM_ERROR(lcWnd);
        m_phase = LoadPhase::Idle;
        return false;
    }
    m_phase = LoadPhase::Finishing;
    // A step may point m_viewer at another viewer, so the loop watches this load's viewer through
    // its own weak pointer.
    const QPointer<ViewerBase> viewer = m_viewer;
    for (const Step& step : steps) {
        step.run();
        if (!viewer) {
            GLIM_ERROR(lcWnd) << "viewer deleted" << step.during;
            // If a step has already started another load, that load's phase is left alone.
            if (!m_viewer)
                m_phase = LoadPhase::Idle;
            return false;
        }
    }
    // A step may have started the next load already.
    if (viewer == m_viewer)
        m_phase = LoadPhase::Loaded;
    return true;
}

void ViewerHost::runDeferred(QObject* sender, std::function<void()> action, const char* what)
{
    QPointer<QObject> weak(sender);
    // The host is the timer's context object, so the action is dropped when the host is destroyed
    // first.
    QTimer::singleShot(deferredDelayMs(), this, [this, weak, action = std::move(action), what] {
        if (!weak || weak.data() != m_viewer.data()) {
            GLIM_ERROR(lcWnd) << "deferred command dropped: sender replaced or gone" << what;
            emit sigDeferredSettled(QString::fromLatin1(what), false);
            return;
        }
        action();
        emit sigDeferredSettled(QString::fromLatin1(what), true);
    });
}

void ViewerHost::setDeferredDelayMs(int ms)
{
    s_deferredDelayMs = ms < 0 ? 0 : ms;
}

int ViewerHost::deferredDelayMs()
{
    return s_deferredDelayMs.load();
}
