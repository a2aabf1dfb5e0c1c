/*
 * Runs a control item in two halves that meet through a pending entry. The first half finds the
 * item's record again, takes a screenshot if the arguments want one, notes the run under a fresh
 * id and hands it to the handler. The second half starts with the handler's finished signal, takes
 * the entry out by that id and decides whether the window hides, wiggles or stays as it is.
 * Entries go when their result arrives, when they are cleared, or with the extension state.
 */
#include "windows/controlrunner.h"
#include "utilities/utilitieslog.h"

#include "framework/resolvers/pathrequest.h"
#include "plugins/controlcapabilityhandler.h"
#include "plugins/extensionstateservice.h"
#include "services/placeholders.h"
#include "utilities/widgetscreenshot.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <optional>

namespace {

constexpr int kLoggedErrorLength = 256;

} // namespace

ControlRunner::ControlRunner(WndOptions* options, ControlBar* bar) : QObject(bar), m_wnd_options(options), m_bar(bar) {}

void ControlRunner::setExtensionState(QObject* state)
{
    // While a handler lives, a further state is ignored; once the first state is destroyed, the
    // next one can make a new handler.
    if (state && !m_control_handler) {
        const ExtensionStateService* service = ExtensionStateService::fromObject(state);
        m_control_handler = new ControlCapabilityHandler(service ? service->currentState() : nullptr, this);
        connect(m_control_handler, &ControlCapabilityHandler::invocationFinished, this,
                &ControlRunner::onControlActionFinished);
        // The handler reads the records the state object owns: it goes with them.
        connect(state, &QObject::destroyed, m_control_handler, [this] {
            emit sigRecordsGone();
            // No result can come from a deleted handler, so the runs waiting for one are dropped
            // as well.
            m_pending_controls.clear();
            delete m_control_handler;
            m_control_handler = nullptr;
        });
    }
}

// A result that still arrives after this finds no entry, and so neither hides nor wiggles the
// window.
void ControlRunner::clearPending()
{
    m_pending_controls.clear();
    if (m_control_handler)
        m_control_handler->clearPending();
}

void ControlRunner::run(const OpenerItem& item)
{
    if (!m_control_handler)
        return;
    const QString target = item.target.isEmpty() && m_wnd_options ? m_wnd_options->path() : item.target;
    std::optional<ExtensionRecord> record;
    // The item was collected earlier and holds just the record's id, so the record is looked up
    // again among those that match the target now.
    for (const ExtensionRecord& r : m_control_handler->matchingRecords(target)) {
        if (r.id == item.recordId) {
            record = r;
            break;
        }
    }
    if (!record) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "plugin control record disappeared" << item.recordId;
        emit sigWiggleMainWnd();
        return;
    }
    QString screenshot;
    // Leaves before an entry is added, so a failed capture leaves no run waiting.
    if (!prepareScreenshot(item, screenshot))
        return;
    const QUuid id = QUuid::createUuid();
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "invoke" << item.recordId << "request:" << id << "target:" << target;
    // Noted before the handler starts, so that a result delivered during the call would already
    // find its entry.
    m_pending_controls.append({id, QPointer<QWidget>(m_bar->getVisibleContainerWgt()), target, item.closeAfterSuccess});
    m_control_handler->run(*record, target, id, screenshot);
}

bool ControlRunner::prepareScreenshot(const OpenerItem& item, QString& screenshotPath)
{
    // Cleared first, so a false return never leaves an older path with the caller.
    screenshotPath.clear();
    if (!hasPlaceholder(item.arguments, QStringLiteral("${screenshot}")))
        return true;
    if (m_wnd_options->isLoading()) {
        emit sigToastMessage(ControlBar::tr("Loading, please try again shortly."));
        return false;
    }
    QWidget* viewer = m_wnd_options->viewer();
    if (!viewer) {
        emit sigToastMessage(ControlBar::tr("No current view to capture."));
        return false;
    }
    if (!viewer->isVisible()) {
        emit sigToastMessage(ControlBar::tr("The current view is not visible."));
        return false;
    }
    QString error;
    const QString path = saveWidgetScreenshot(viewer, &error);
    if (path.isEmpty()) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "screenshot capture failed" << error;
        emit sigToastMessage(ControlBar::tr("Failed to capture the current view."));
        return false;
    }
    screenshotPath = path;
    return true;
}

void ControlRunner::onControlActionFinished(const QUuid& invocationId, const QString& recordId, bool success,
                                            const QString& error)
{
    std::optional<PendingControlInvocation> entry;
    for (qsizetype i = 0; i < m_pending_controls.size(); ++i) {
        if (m_pending_controls.at(i).invocationId == invocationId) {
            entry = m_pending_controls.takeAt(i);
            break;
        }
    }
    // The container is tested for null first: a destroyed one reads as null and would otherwise
    // equal a missing visible container.
    const bool sameContainer = entry && entry->container && entry->container == m_bar->getVisibleContainerWgt();
    if (success) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[ctrl_bar]"
                       << "finished success" << recordId;
        // The path is compared too: a run started on a.png must not hide the window once b.png is
        // shown in the same container.
        if (entry && entry->closeAfterSuccess && sameContainer && m_wnd_options &&
            isSamePreviewPath(entry->target, m_wnd_options->path()))
            emit sigHideMainWnd();
        return;
    }
    // The log takes the first 256 characters, the toast below the whole text.
    GLIM_ERROR(lcWnd) << glim_log::noquote << "plugin control failed" << recordId << error.left(kLoggedErrorLength);
    if (sameContainer) {
        emit sigToastMessage(error);
        emit sigWiggleMainWnd();
    }
}
