/*
 * Gathers the properties of the shown file into one document and shows it in a separate window
 * made on first use. A load reads the basic properties on a pool thread; their reply then starts
 * the plug-in request and, where asked for, a 7-Zip listing, while remarks, viewer rows and hashes
 * come in on their own. Each result is checked against the current path, merged into the document
 * and published. A visible window takes a published document at once, a hidden one is marked stale
 * and catches up when shown. Late results are held off by the path check, the alive flag and the
 * listing's generation.
 */
#include "windows/inspector/inspectorcontroller.h"

#include "plugins/extensionstateservice.h"
#include "plugins/propertycapabilityhandler.h"
#include "services/sevenziprunner.h"
#include "settings/settingshelper.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/core/exedetails.h"
#include "viewers/unknown/core/inspectorlog.h"
#include "viewers/unknown/inspectorwidget.h"
#include "viewers/unknown/worker/propertyreader.h"
#include "viewers/unknown/worker/remarksection.h"
#include "windows/afterpaint.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/wndoptions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QThread>
#include <QThreadPool>

using namespace inspector;

namespace {

// A program's header listing is a few kilobytes; more is no header.
constexpr qint64 kDetailsOutputBytes = 1024 * 1024;

// Serves the log lines of the listing; a value outside the enumerators gives an empty text.
const char* endText(glim_core::sevenzip::Outcome::End end)
{
    using End = glim_core::sevenzip::Outcome::End;
    switch (end) {
    case End::Done:
        return "done";
    case End::Failed:
        return "failed";
    case End::TimedOut:
        return "timed out";
    case End::Cancelled:
        return "cancelled";
    case End::Stopped:
        return "stopped, output too large";
    case End::NotStarted:
        return "not started";
    }
    return "";
}

// splitExtRows: "<name>[ext]" pairs carry the exact value of <name>; the rest are rows in order.
std::pair<Rows, QHash<QString, QString>> splitExtRows(const Rows& rows)
{
    // With the rows "Size" = "1.2 MB" and "Size[ext]" = "1258291", plain keeps the first and exact
    // maps "Size" to "1258291". A repeated "[ext]" name keeps its last value, and one without a
    // plain partner is not shown.
    static const QString suffix = QStringLiteral("[ext]");
    Rows plain;
    QHash<QString, QString> exact;
    for (const auto& [name, text] : rows) {
        if (name.endsWith(suffix))
            exact.insert(name.chopped(suffix.size()), text);
        else
            plain.append({name, text});
    }
    return {plain, exact};
}

} // namespace

// The alive flag is shared with the pool work, which can outlast this object; the destructor turns
// it false.
InspectorController::InspectorController(WndOptions* options, QObject* parent)
    : InspectorDocumentSource(parent), m_alive(std::make_shared<std::atomic<bool>>(true)), m_options(options)
{
    registerInspectorMetaTypes();
    qRegisterMetaType<PropertyScriptResult>("PropertyScriptResult");
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]" << this;
}

InspectorController::~InspectorController()
{
    // Turned off before anything is torn down, so a queued remark reply that runs later does not
    // touch this object.
    if (m_alive)
        m_alive->store(false, std::memory_order_release);
    stopDetailsJob();
    // The window has no parent and must be deleted here. Its destroyed signal runs the lambda from
    // initWindow, which writes to members that are still alive in the destructor's body.
    delete m_window;
    m_window = nullptr;
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]"
                        << "~" << this;
}

QString InspectorController::currentPath() const
{
    return m_options ? m_options->path() : QString();
}

bool InspectorController::isCurrentPath(const QString& path) const
{
    // An empty path counts as current, so a result that names no file is accepted; callers that
    // need a real path test for empty themselves.
    if (path.isEmpty())
        return true;
    if (!m_options)
        return false;
    return path == m_options->path();
}

void InspectorController::publishDocument()
{
    emit sigDocumentChanged(m_document);
}

// Wraps the group in a document of its own, so that a single group is merged by the same rules as
// a full reply. Nothing is published here: the caller does that after its last merge.
void InspectorController::mergeGroup(const Group& group)
{
    InspectorDocument incoming;
    incoming.groups.append(group);
    mergeDocument(m_document, incoming);
}

void InspectorController::initPropertyCapability(QObject* extensionState)
{
    m_extensionState = extensionState;
    // One handler at a time: a null state, or one without the service, makes none and leaves a
    // later call free to do so.
    if (!extensionState || m_propertyHandler)
        return;
    const ExtensionStateService* service = ExtensionStateService::fromObject(extensionState);
    if (!service)
        return;
    m_propertyHandler = new PropertyCapabilityHandler(service->currentState(), this);
    connect(m_propertyHandler, &PropertyCapabilityHandler::finished, this,
            &InspectorController::onPropertyExtensionFinished);
    // The handler reads the records the state object owns: it goes with them.
    connect(extensionState, &QObject::destroyed, this, [this] {
        delete m_propertyHandler.data();
        m_extensionState = nullptr;
    });
}

void InspectorController::asyncLoad()
{
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]"
                        << "asyncLoad" << QThread::currentThreadId();
    // Reset for the new load, so that remarks arriving early wait for this load's basic reply and
    // none are left over from the last one.
    m_basicLoaded = false;
    m_pendingRemarks.reset();
    if (!m_options)
        return;
    const QString path = m_options->path();
    const QString container = m_options->containerPath();
    // Remarks are read-only for a copy, and where the container path is set and differs from the
    // file's path. A container path equal to the file's path does not make them so.
    const bool forceReadOnly = m_options->isCopyOfSource() || (!container.isEmpty() && container != path);
    const bool onCloud = m_options->isOnCloud();
    auto* reader = new PropertyReader(PropertyReadRequest{path, m_options->suffix(), onCloud}, m_alive,
                                      [this](InspectorDocument doc, bool details, QString replyPath) {
                                          onBasicReply(std::move(doc), details, std::move(replyPath));
                                      });
    QThreadPool::globalInstance()->start(reader, 0);
    if (path.isEmpty())
        return;
    // The remarks library may still be loading (it waits for the first frame): the section follows once it is in.
    RemarkHelper::instance()->whenLoaded(this, [this, path, forceReadOnly] {
        // The wait for the library can outlast the shown file, so both the path and the setting
        // are checked when it ends, not when it began.
        if (path == currentPath() && RemarkHelper::instance()->isEnabled())
            startRemarkTask(path, forceReadOnly);
    });
}

void InspectorController::deferLoad(QWidget* window, int fallbackMs)
{
    // A second call replaces the first, so one load at most is waiting.
    delete m_deferredLoad.data();
    m_deferredLoad = new AfterPaint(
        window,
        [this] {
            // Deleted later rather than at once, because this callback belongs to the object and
            // is still running; the pointer is cleared now so that isLoadDeferred is already false
            // during the load.
            m_deferredLoad->deleteLater();
            m_deferredLoad = nullptr;
            asyncLoad();
        },
        fallbackMs, this);
}

void InspectorController::releaseDeferredLoad()
{
    // Does nothing once the load has run by the fallback time or was taken over by showWindow.
    if (m_deferredLoad)
        m_deferredLoad->watch();
}

bool InspectorController::isLoadDeferred() const
{
    return m_deferredLoad && m_deferredLoad->isPending();
}

void InspectorController::onBasicReply(InspectorDocument document, bool details, QString path)
{
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]"
                        << "asyncLoad callback enter";
    // Stricter than isCurrentPath: the basic reply must name a file, and it must be the one shown
    // now. A reply for the previous file is logged and dropped before it can mark the basics as
    // loaded.
    if (path.isEmpty() || path != currentPath()) {
        GLIM_ERROR(lcProperty) << glim_log::noquote << path << currentPath();
        return;
    }
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]" << details << QThread::currentThreadId();
    m_basicLoaded = true;
    mergeDocument(m_document, document);
    // Remarks that came first are merged after the basics and before the publish below, so a
    // visible window is given one document with both instead of two in a row.
    if (m_pendingRemarks) {
        const Group remarks = *m_pendingRemarks;
        m_pendingRemarks.reset();
        mergeGroup(remarks);
    }
    publishDocument();
    // Plug-ins and the listing are asked after the basics are published, so slow ones do not hold
    // back the first rows.
    requestPluginProperties(QFileInfo(path));
    if (details)
        startDetailsJob(path);
}

void InspectorController::startRemarkTask(const QString& path, bool forceReadOnly)
{
    // The task holds the flag weakly and the controller as a bare pointer, which must not be used
    // before the flag has been checked.
    QThreadPool::globalInstance()->start(
        [self = this, alive = std::weak_ptr<std::atomic<bool>>(m_alive), path, forceReadOnly] {
            // Built on the pool thread; where there is no group, nothing is posted and the
            // document stays as it is.
            const std::optional<Group> group = buildRemarkGroup(path, forceReadOnly, true);
            if (!group)
                return;
            // Posted to the application object, not to the controller, which may be gone by then.
            // The flag is read inside the posted call, right before the pointer is used.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, alive, path, group = *group] {
                    const auto flag = alive.lock();
                    if (!flag || !flag->load(std::memory_order_acquire))
                        return;
                    self->onRemarkGroup(path, group);
                },
                Qt::QueuedConnection);
        },
        0);
}

void InspectorController::onRemarkGroup(const QString& path, const Group& group)
{
    if (path.isEmpty() || !isCurrentPath(path))
        return;
    // Remarks and basics finish in either order. If the remarks win, they are kept here and
    // onBasicReply merges them; if the basics win, they are merged and published at once.
    if (m_basicLoaded) {
        mergeGroup(group);
        publishDocument();
    } else {
        m_pendingRemarks = group;
    }
}

// Turns rows into one group and merges it without publishing. With a title the rows go into a
// subgroup of that name, without one they hang directly under the section.
void InspectorController::appendDocumentProperties(SectionKind section, ItemKind kind, const Rows& rows,
                                                   const QString& title, const QHash<QString, QImage>& images)
{
    if (rows.isEmpty()) {
        GLIM_ERROR(lcProperty) << glim_log::noquote;
        return;
    }
    const auto [plain, exact] = splitExtRows(rows);
    Group group(sectionId(section), sectionTitle(section), section, QString());
    Subgroup sub;
    // Row ids are made from the name and this parent, so a row under a titled subgroup gets the
    // subgroup as its parent, not the section.
    QString parentId = group.id;
    if (!title.isEmpty()) {
        sub = Subgroup(makeItemId(title, group.id), title, QString());
        parentId = sub.id;
    }
    for (const auto& [name, text] : plain) {
        // A name without an "[ext]" partner gets an empty exact value, and one without a picture a
        // null image.
        const Row row(makeItemId(name, parentId), name, text, exact.value(name), kind, name, images.value(name));
        if (title.isEmpty())
            group.children.append(GroupChild(row));
        else
            sub.rows.append(row);
    }
    if (!title.isEmpty())
        group.children.append(GroupChild(sub));
    mergeGroup(group);
}

void InspectorController::appendExtendedProperties(const QString& path, const Rows& rows, ItemKind kind)
{
    // A hash or another late result may belong to a file that is no longer shown; merging it would
    // mix two files in one document.
    if (!isCurrentPath(path)) {
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "extended: stale result ignored" << path << currentPath();
        return;
    }
    if (rows.isEmpty())
        return;
    appendDocumentProperties(SectionKind::Extended, kind, rows, QString(), {});
    publishDocument();
}

void InspectorController::appendFileProperty4Viewer(const QString& path, const Rows& rows)
{
    if (!isCurrentPath(path)) {
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "viewer: stale result ignored" << path << currentPath();
        return;
    }
    // No rows from a viewer is logged as an error, while appendExtendedProperties passes over an
    // empty list in silence.
    if (rows.isEmpty()) {
        GLIM_ERROR(lcProperty) << glim_log::noquote;
        return;
    }
    appendDocumentProperties(SectionKind::Viewer, ItemKind::Plain, rows, QString(), {});
    publishDocument();
}

void InspectorController::requestPluginProperties(const QFileInfo& file)
{
    // Files on a cloud and cloud placeholders are not handed to the plug-ins at all.
    if (m_options && m_options->isOnCloud())
        return;
    if (isCloudPlaceholderFile(file.absoluteFilePath()))
        return;
    if (!m_propertyHandler)
        return;
    // Requests still waiting belong to an earlier call, so they are dropped before the new one
    // goes in.
    m_propertyHandler->cancelPending();
    m_propertyHandler->request(file.absoluteFilePath());
}

void InspectorController::onPropertyExtensionFinished(const PropertyScriptResult& result)
{
    if (!isCurrentPath(result.filePath)) {
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "extension: stale result ignored" << result.filePath << currentPath();
        return;
    }
    // A failed extension adds nothing, and the rows merged before stay in the document.
    if (!result.error.isEmpty()) {
        GLIM_ERROR(lcProperty) << glim_log::noquote << "extension failed" << result.extensionId << result.error;
        return;
    }
    if (result.rows.isEmpty() && result.images.isEmpty() && result.subgroups.isEmpty())
        return;
    Group group(sectionId(SectionKind::Plugin), sectionTitle(SectionKind::Plugin), SectionKind::Plugin, QString());
    // The extension's id is part of the parent id, so two extensions that both report "Version"
    // make their row ids from different parents. Without an id the rows fall under plain "plugin".
    const QString base = result.extensionId.isEmpty() ? QStringLiteral("plugin")
                                                      : makeItemId(result.extensionId, QStringLiteral("plugin"));
    QList<Subgroup> subgroups;
    QHash<QString, int> subgroupIndex;
    // Finds the subgroup of a title or adds it, so that pictures and rows with the same title
    // share one subgroup, in order of first appearance. The reference points into the list and may
    // dangle after the next new title: fetch it again for each use, as the loops below do.
    auto subgroupFor = [&](const QString& title) -> Subgroup& {
        auto it = subgroupIndex.constFind(title);
        if (it != subgroupIndex.cend())
            return subgroups[*it];
        Subgroup sub(makeItemId(title, base), title, QString());
        sub.order = result.order;
        // The size before the append is the new entry's index: 0 for the first title, 1 for the
        // second.
        subgroupIndex.insert(title, subgroups.size());
        subgroups.append(sub);
        return subgroups.last();
    };
    const auto [plain, exact] = splitExtRows(result.rows);
    for (const auto& [name, text] : plain) {
        Row row(makeItemId(name, base), name, text, exact.value(name), ItemKind::Plugin, name);
        row.order = result.order;
        group.children.append(GroupChild(row));
    }
    for (const auto& [title, name, image] : result.images) {
        // A picture without a name or without image data is skipped; the others still go in.
        if (name.isEmpty() || image.isNull())
            continue;
        // An untitled picture becomes a direct child of the group, a titled one joins its
        // subgroup.
        if (title.isEmpty()) {
            Chart chart(makeItemId(name, base), name, ItemKind::Plugin, name, image);
            chart.order = result.order;
            group.children.append(GroupChild(chart));
        } else {
            Subgroup& sub = subgroupFor(title);
            sub.charts.append(Chart(makeItemId(name, sub.id), name, ItemKind::Plugin, name, image));
        }
    }
    for (const auto& [title, rows] : result.subgroups) {
        if (title.isEmpty() || rows.isEmpty())
            continue;
        Subgroup& sub = subgroupFor(title);
        const auto [subPlain, subExact] = splitExtRows(rows);
        for (const auto& [name, text] : subPlain)
            sub.rows.append(Row(makeItemId(name, sub.id), name, text, subExact.value(name), ItemKind::Plugin, name));
    }
    // Added last, because the group takes its children by value here: a row put into a subgroup
    // after this would not reach it.
    for (const Subgroup& sub : std::as_const(subgroups))
        group.children.append(GroupChild(sub));
    QStringList labels;
    // The log names the first eight rows at most; mid takes fewer where the list is shorter.
    for (const auto& [name, text] : plain.mid(0, 8))
        labels << name;
    qCDebug(lcProperty) << "[wnd]"
                        << "[property]"
                        << "extension rows" << result.extensionId << plain.size() << labels;
    mergeGroup(group);
    publishDocument();
}

void InspectorController::resetPluginProperties()
{
    if (m_propertyHandler)
        m_propertyHandler->cancelPending();
    // Plug-in groups already merged are taken out as well, since cancelling affects just the
    // requests still open.
    removePluginGroups(m_document);
    publishDocument();
}

void InspectorController::onRemarkChanged(const QString& filePath, const QString& text)
{
    if (filePath.isEmpty() || !isCurrentPath(filePath))
        return;
    // The text goes into the document without a publish, so the window's cards are not rebuilt
    // under the person typing. The next document handed to the window carries the new text.
    for (Group& group : m_document.groups) {
        if (group.id != QLatin1String("remarks"))
            continue;
        for (GroupChild& child : group.children)
            if (child.kind == GroupChildKind::Remark)
                child.remark.text = text;
    }
}

void InspectorController::clearSources()
{
    // A load still waiting for the first paint must not fill the document again after it has been
    // cleared.
    delete m_deferredLoad.data();
    // Flushed while the document still has its groups, so that a change reported by the flush can
    // be stored in it.
    flushRemarks();
    if (m_propertyHandler)
        m_propertyHandler->cancelPending();
    stopDetailsJob();
    m_basicLoaded = false;
    m_pendingRemarks.reset();
    m_document = InspectorDocument();
    // Publishing the empty document also marks a hidden window as stale, so it does not come up
    // with the old file's rows.
    publishDocument();
}

void InspectorController::stopDetailsJob()
{
    // A report still on its way is told apart by the generation and dropped.
    ++m_detailsGeneration;
    m_detailsRunning = false;
    m_detailsRun = glim_core::sevenzip::Pending();
}

void InspectorController::startDetailsJob(const QString& path)
{
    // Ends the listing before and raises the generation, so the value captured below belongs to
    // this run alone.
    stopDetailsJob();
    glim_core::sevenzip::Run request;
    request.name = "details+";
    request.program = m_sevenZipProgram;
    // Nothing is typed to 7-Zip: an archive asking for a password meets the end of input and fails at once. "--"
    // keeps a name that begins with "-" a name.
    request.arguments = {QStringLiteral("l"), QStringLiteral("-sccUTF-8"), QStringLiteral("--"), path};
    // 7-Zip reads a file from outside: a listing that hangs is ended, and so is one past any header's size.
    request.timeLimitMs = m_detailsTimeLimitMs;
    request.keepOutputBytes = kDetailsOutputBytes;
    m_detailsRunning = true;
    m_detailsRun = glim_core::sevenzip::start(
        std::move(request), this,
        [this, path, generation = m_detailsGeneration](const glim_core::sevenzip::Outcome& outcome) {
            // If this run started with generation 5 and another stop has raised it to 6, the
            // report is logged and dropped, even where both runs are for the same path.
            if (generation != m_detailsGeneration) {
                GLIM_ERROR(lcProperty) << "details+: replaced listing" << endText(outcome.end);
                return;
            }
            onDetailsEnded(path, outcome);
        });
}

void InspectorController::onDetailsEnded(const QString& path, const glim_core::sevenzip::Outcome& outcome)
{
    // Cleared before the checks, so that no early return leaves the job marked as running.
    m_detailsRunning = false;
    m_detailsRun = glim_core::sevenzip::Pending();
    using End = glim_core::sevenzip::Outcome::End;
    // A listing with a non-zero exit still shows what it read; one killed, stopped or never started shows nothing.
    if (outcome.end != End::Done && !(outcome.end == End::Failed && outcome.exitCode >= 0)) {
        // Reached by a timeout, for example, or by a failure with exit code -1; a failure with
        // exit code 2 goes on to the parser with what was printed.
        GLIM_ERROR(lcProperty) << "details+: no listing," << endText(outcome.end) << outcome.exitCode << outcome.error;
        return;
    }
    const QByteArray& output = outcome.output;
    if (!isCurrentPath(path)) {
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "details+: stale result ignored" << path << currentPath();
        return;
    }
    ExeDetailStop stop = ExeDetailStop::NoHeader;
    const Rows rows = parseExeDetailListing(output, &stop);
    // Where the parser stopped decides just which debug line is written; the rows are used in each
    // case.
    switch (stop) {
    case ExeDetailStop::ColumnHeader:
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "details+: break after empty line";
        break;
    case ExeDetailStop::EmptyLine:
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "details+: break at empty line";
        break;
    case ExeDetailStop::CommentLine:
        qCDebug(lcProperty) << "[wnd]"
                            << "[property]"
                            << "details+: break at Comment line";
        break;
    default:
        break;
    }
    if (rows.isEmpty())
        return;
    // The title puts these rows into a subgroup, apart from the hash rows that
    // appendExtendedProperties hangs directly under the same section.
    appendDocumentProperties(SectionKind::Extended, ItemKind::ExecutableDetail, rows, trFileProperty("Details") + u'+',
                             {});
    publishDocument();
}

// ---- the property window ----------------------------------------------------------------------------------------

void InspectorController::initWindow()
{
    if (m_window)
        return;
    m_window = new InspectorWindow(nullptr);
    // The action is a child of the window and dies with it, so both pointers are cleared; the next
    // showWindow then builds a new pair.
    connect(m_window, &QObject::destroyed, this, [this] {
        m_window = nullptr;
        m_toggleAction = nullptr;
    });
    connect(m_window, &InspectorWindow::sigOverlayHidden, this, [this] {
        if (m_presenter)
            m_presenter->hideBackdrop();
    });
    connect(m_window, &InspectorWindow::sigHideParent, this, [this] {
        if (m_presenter)
            m_presenter->hideOverlay();
    });
    connect(m_window, &InspectorWindow::sigClosePreview, this, &InspectorController::sigClosePreview);
    connect(m_window, &InspectorWindow::sigCopyValue, this,
            [](const QString& value) { QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard); });
    InspectorWidget* widget = m_window->inspectorWidget();
    // The widget is the context of the connection, so it ends with the widget and a new window
    // does not add to an old one.
    connect(this, &InspectorDocumentSource::sigDocumentChanged, widget, [this] { onDocumentForWindow(); });
    m_window->installEventFilter(this);
    // Documents published before the window existed never reached it; the mark makes the first
    // sync hand over the current one.
    m_windowStale = true;
    connect(widget, &InspectorWidget::sigRemarkChanged, this, &InspectorController::onRemarkChanged);
    const bool mainWnd = m_options && m_options->isMainWnd();
    // Only the main window's widget keeps its state, and only that window gets the pin button.
    widget->setPersistUiState(mainWnd);
    if (mainWnd)
        m_window->showPinButton();
    m_toggleAction = new QAction(m_window);
    m_toggleAction->setObjectName(QStringLiteral("inspector_toggle"));
    connect(m_toggleAction, &QAction::triggered, this, &InspectorController::closeWindow);
    m_window->addAction(m_toggleAction);
    updateShortcut();
    // The presenter outlives a destroyed window and is reused, which is why it is given the window
    // anew.
    if (!m_presenter)
        m_presenter = new PropertyOverlayPresenter(this);
    m_presenter->setWindow(m_window);
    // The look the owner gave while there was no window yet.
    if (m_dpr > 0)
        m_window->updateDPR(m_dpr);
    if (m_theme >= 0)
        m_window->updateTheme(m_theme);
}

// Building the cards is the dearest part of a document change; a hidden window (the usual case, and always during a
// window's first load) builds them only once it is about to be shown.
void InspectorController::onDocumentForWindow()
{
    // A visible window gets each published document at once. For a hidden one several publishes
    // cost a single build, since the mark is merely set again.
    if (m_window && m_window->isVisible())
        m_window->inspectorWidget()->setDocument(m_document);
    else
        m_windowStale = true;
}

void InspectorController::syncWindowDocument()
{
    // Without a window the mark stays set, so the document is not lost but handed over on a later
    // call.
    if (!m_windowStale || !m_window || !m_window->inspectorWidget())
        return;
    m_windowStale = false;
    m_window->inspectorWidget()->setDocument(m_document);
}

// Installed on the property window by initWindow. After showWindow the document is already in
// step, so the Show event finds no mark and builds nothing twice.
bool InspectorController::eventFilter(QObject* watched, QEvent* event)
{
    // A show that did not come through showWindow still shows the current document.
    if (watched == m_window && event->type() == QEvent::Show)
        syncWindowDocument();
    // The event is passed on in either case; the filter itself never swallows it.
    return InspectorDocumentSource::eventFilter(watched, event);
}

void InspectorController::updateShortcut()
{
    if (!m_toggleAction)
        return;
    const SettingsHelper* settings = SettingsHelper::instance();
    const QString key = settings->getIni(QLatin1String("Keyboard/property")).toString();
    // An empty setting takes the shortcut away, also one set by an earlier call.
    if (key.isEmpty())
        m_toggleAction->setShortcuts({});
    else
        m_toggleAction->setShortcut(QKeySequence(key, QKeySequence::NativeText));
}

void InspectorController::closeWindow()
{
    // An edit still in progress is written out before the window goes; the document is kept,
    // unlike in hideAndClear.
    flushRemarks();
    if (m_presenter)
        m_presenter->hideOverlay();
}

bool InspectorController::showWindow(const QRect& area)
{
    // Asked for before the preview painted (or in a window that paints nothing): read now.
    if (isLoadDeferred()) {
        // The waiting load is removed before it is run by hand, otherwise the same file would be
        // read a second time after the paint.
        delete m_deferredLoad.data();
        asyncLoad();
    }
    // Made on its first show: most windows never show their properties.
    initWindow();
    if (!m_presenter || !m_window)
        return false;
    m_presenter->setWindow(m_window);
    // Kept for updateDPR, which lays the open window out again in the same area.
    m_area = area;
    syncWindowDocument();
    // Taken after the sync, so the size hint is that of the current document and not of the one
    // shown last.
    const QSize hint = (m_window && m_window->inspectorWidget()) ? m_window->inspectorWidget()->sizeHint() : QSize();
    return m_presenter->showOverlay(area, m_options ? m_options->devicePixelRatio() : 1.0, hint);
}

void InspectorController::hideAndClear()
{
    // Animations stop first, so that none goes on moving a window that is being hidden. The window
    // is hidden before the sources are cleared, so the empty document published there just marks
    // it stale and no cards are built.
    if (m_presenter)
        m_presenter->stopAnimations();
    if (m_window)
        m_window->hide();
    if (m_presenter)
        m_presenter->hideBackdrop();
    clearSources();
}

void InspectorController::flushRemarks()
{
    if (m_window && m_window->inspectorWidget())
        m_window->inspectorWidget()->flushRemarks();
}

void InspectorController::updateDPR(double ratio)
{
    // Stored even without a window: initWindow applies it later, if it is above zero.
    m_dpr = ratio;
    if (!m_window)
        return;
    m_window->updateDPR(ratio);
    // With neither the window nor its backdrop on screen there is nothing to lay out; the next
    // showWindow does that with its own area.
    if (!m_window->isVisible() && !(m_presenter && m_presenter->isBackdropVisible()))
        return;
    const QSize hint = m_window->inspectorWidget() ? m_window->inspectorWidget()->sizeHint() : QSize();
    if (m_presenter)
        m_presenter->relayout(m_area, ratio, hint);
}

void InspectorController::updateTheme(int theme)
{
    // Stored for a window made later; initWindow takes a value below zero as no theme given yet.
    m_theme = theme;
    if (m_window)
        m_window->updateTheme(theme);
}

bool InspectorController::isPropertyButtonChecked() const
{
    // Tells whether the window is pinned, not whether it is visible; false as long as no window
    // has been made.
    return m_window && m_window->isPinned();
}
