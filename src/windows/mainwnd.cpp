#include "windows/mainwnd.h"

#include "framework/resolvers/pathrequest.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "platform/core/programnames.h"
#include "platform/shell.h"
#include "plugins/extensiontypes.h"
#include "services/subtask.h"
#include "settings/settingshelper.h"
#include "windows/afterpaint.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/chromecontroller.h"
#include "windows/controlbar.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwndtitlebar.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtoast.h"
#include "windows/viewerhost.h"
#include "uikit/widgets/loadingwnd.h"
#include "uikit/widgets/textinputfocus.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"
#include "utilities/errorlog.h"
#include "utilities/invokedlist.h"
#include "utilities/previewautoreloader.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/unknownviewer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr char16_t kGlyphPin = 0xF008;
constexpr char16_t kGlyphPinned = 0xF009;
constexpr char16_t kGlyphSeparate = 0xE901;
constexpr char16_t kGlyphSeparated = 0xE900;
constexpr char16_t kGlyphStandalone = 0xF00A;
constexpr int kDeferredCommandMs = 200;
constexpr int kToastMs = 3000;

QString glyph(char16_t c)
{
    return QString(QChar(c));
}

bool shiftHeld()
{
    return QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier) ||
           QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

// The preview history that the main window's go_prev/go_next walk.
InvokedList& sharedHistory()
{
    static InvokedList history;
    return history;
}

int loadingDotCount(const QDate& today)
{
    if ((today.month() == 12 && today.day() == 18) || (today.month() == 9 && today.day() == 28))
        return 7;
    return today.dayOfWeek() == Qt::Friday ? 5 : 4;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------------------------

MainWnd::MainWnd(WndOptions* options, QWidget* parent)
    : QWidget(parent), m_stacked_wnd(new QStackedWidget), m_ctrl_bar_spacer(new QWidget),
      m_title_bar_spacer(new QWidget), m_content_wgt(new QWidget), m_inspector(new InspectorController(options, this)),
      m_auto_reloader(new PreviewAutoReloader(this, 500)), m_host(new ViewerHost(this)), m_options(options)
{
    setupForm();
    qCDebug(lcWnd) << "[wnd]" << this << (m_options ? m_options->wndIndex() : 0);
}

MainWnd::~MainWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "~" << this << (m_options ? m_options->wndIndex() : 0);
    // A running helper finishes on its own and deletes itself.
    m_hash_task = nullptr;
    releaseResolved();
    if (!m_content_wgt->parent())
        delete m_content_wgt;
}

void MainWnd::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWnd"));
    resize(857, 461);
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("layout"));
    m_wnd_title = new MainWndTitleBar(this);
    m_btn_sep = m_wnd_title->sepButton();
    m_btn_info = m_wnd_title->infoButton();
    m_btn_min = m_wnd_title->minButton();
    m_btn_max = m_wnd_title->maxButton();
    m_btn_close = m_wnd_title->closeButton();
    m_layout->addWidget(m_wnd_title, 0, 0, 1, 1);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_layout_child = new QGridLayout(m_widget);
    m_layout_child->setObjectName(QStringLiteral("Layout_child"));
    m_layout_child->setSpacing(0);
    m_layout_child->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_widget, 1, 0, 1, 1);
}

void MainWnd::init()
{
    setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    initTitleBar();
    initControlBar();
    initLoadingWnd();
    initShortcuts();
    initChrome();

    bool ok = false;
    const int delay = getSetting("loading_delay_ms", 200).toInt(&ok);
    qCDebug(lcWnd) << "[wnd]"
                   << "loading_delay_ms" << delay;
    if (!ok || delay < 200) {
        m_timer_loading_wnd.setInterval(0);
        qCDebug(lcWnd) << "[wnd]"
                       << "error val => no delay" << m_timer_loading_wnd.interval();
    } else {
        m_timer_loading_wnd.setInterval(delay);
        m_timer_loading_wnd.setSingleShot(true);
        connect(&m_timer_loading_wnd, &QTimer::timeout, this, &MainWnd::showLoadingWndDelayed);
    }

    m_auto_reloader->setEnabled(m_options->isMainOrReceiverWnd() &&
                                getSetting("Others/preview_auto_reload", false).toBool());
    connect(m_auto_reloader, &PreviewAutoReloader::sigReloadRequested, this, [this] {
        if (m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty())
            reload();
    });
    updateDPR(m_options->devicePixelRatio());
    updateTheme(m_options->theme());
}

void MainWnd::initTitleBar()
{
    for (QWidget* w : {static_cast<QWidget*>(m_wnd_title), static_cast<QWidget*>(m_wnd_title->label()),
                       m_wnd_title->leftArea(), m_wnd_title->rightArea()})
        m_options->addWndWidget(w);
    m_wnd_title->layout()->setSpacing(0);
    m_wnd_title->layout()->setContentsMargins(0, 0, 0, 0);
    m_wnd_title->hide();
    m_wnd_title->installEventFilter(this);
    m_wnd_title->setAutoFillBackground(true);
    updateMaxBtn();
    connect(m_wnd_title, &MainWndTitleBar::sigMaxButtonHovered, this, &MainWnd::updateMaxBtn);
    connect(m_btn_sep, &QPushButton::clicked, this, [this] {
        if (shiftHeld())
            onSepBtnClicked();
        else
            triggerSepAction();
    });
    connect(m_btn_info, &QPushButton::clicked, this, &MainWnd::onInfoBtnClicked);
    connect(m_btn_min, &QPushButton::clicked, this, &MainWnd::sig2ExMinimizeWnd);
    connect(m_btn_max, &QPushButton::clicked, this, [this] {
        emit sig2ExToggleMaximize();
        QTimer::singleShot(0, this, &MainWnd::updateMaxBtn);
    });
    connect(m_btn_close, &QPushButton::clicked, this, &MainWnd::onCloseBtnClicked);
    if (RemarkHelper* remarks = RemarkHelper::instance())
        connect(
            remarks, &RemarkHelper::sigProbeResult, this,
            [this](const QString& path, RemarkHelper::Presence presence) { onRemarkProbeResult(path, int(presence)); },
            Qt::QueuedConnection);
    retranslateTitleBar();
}

void MainWnd::initControlBar()
{
    m_ctrl_bar = new ControlBar(m_options, this);
    m_ctrl_bar->initUI();
    m_ctrl_bar->setExtensionState(m_extension_state);
    m_ctrl_bar->hide();
    m_ctrl_bar->setAutoFillBackground(true);
    m_ctrl_bar->installEventFilter(this);
    m_options->addWndWidget(m_ctrl_bar);
    for (QWidget* w : m_ctrl_bar->getBarWidgets())
        m_options->addWndWidget(w);
    addActions(m_ctrl_bar->getActions());
    connect(m_ctrl_bar, &ControlBar::sigHideMainWnd, this, &MainWnd::sig2ExHideWnd);
    connect(m_ctrl_bar, &ControlBar::sigWiggleMainWnd, this, &MainWnd::sig2ExWaggleWnd);
    connect(m_ctrl_bar, &ControlBar::sigToastMessage, this, [this](const QString& text) { showToast(text); });
    connect(m_ctrl_bar, &ControlBar::sigOpenByDefault, this, &MainWnd::openWithDefaultApp);
    connect(m_ctrl_bar, &ControlBar::sigRevealInExplorer, this, &MainWnd::revealInExplorer);
    connect(m_ctrl_bar, &ControlBar::sigSwitchFile, this, &MainWnd::loadPath);
}

void MainWnd::initLoadingWnd()
{
    m_inspector->initWindow();
    connect(m_inspector, &InspectorController::sigClosePreview, this, &MainWnd::sig2ExEscPressed);
    m_loading_wnd = new LoadingWnd(quint8(loadingDotCount(QDate::currentDate())), app_theme::getColor(1), this);
    for (QWidget* dot : m_loading_wnd->widgets())
        m_options->addWndWidget(dot);
    m_stacked_wnd->addWidget(m_loading_wnd);
    m_stacked_wnd->setFrameStyle(0);
    auto* v = new QVBoxLayout(m_content_wgt);
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_title_bar_spacer);
    v->addWidget(m_stacked_wnd);
    v->addWidget(m_ctrl_bar_spacer);
    m_title_bar_spacer->hide();
    m_ctrl_bar_spacer->hide();
    m_layout_child->addWidget(m_content_wgt);
    connect(m_stacked_wnd, &QStackedWidget::currentChanged, this, &MainWnd::onStackedWndChanged);
    m_stacked_wnd->installEventFilter(this);
}

void MainWnd::addShortcut(const char* key, const char* fallback, std::function<void()> action)
{
    auto* a = new QAction(this);
    const QString k = QString::fromLatin1(key);
    const auto apply = [a, k, fallback] {
        const QVariant v = getSetting(k.toLatin1().constData(), QString::fromLatin1(fallback));
        a->setShortcut(QKeySequence(v.toString(), QKeySequence::PortableText));
    };
    apply();
    addAction(a);
    connect(a, &QAction::triggered, this, std::move(action));
    connect(this, &MainWnd::sigUpdateShortcuts, a, apply);
}

void MainWnd::initShortcuts()
{
    const auto fixed = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        addAction(a);
        connect(a, &QAction::triggered, this, std::move(action));
    };
    fixed(QKeySequence(QStringLiteral("Ctrl+W")), [this] { emit sig2ExHideWnd(); });
    fixed(QKeySequence(QStringLiteral("Esc")), [this] { emit sig2ExEscPressed(); });
    fixed(QKeySequence::Copy, [this] {
        if (ViewerBase* v = getCurrentViewer())
            v->onCopyTriggered();
    });
    addShortcut("Keyboard/property", "Ctrl+I", [this] { m_btn_info->click(); });
    addShortcut("Keyboard/reload", "F5", [this] { reload(); });
    addShortcut("Keyboard/reduce_window_size", "F9", [this] {
        if (isShowingViewer())
            emit sig2ExReduceWndSz();
    });
    addShortcut("Keyboard/increase_window_size", "F10", [this] {
        if (isShowingViewer())
            emit sig2ExIncreaseWndSz();
    });
    addShortcut("Keyboard/maximum_restore_window", "F11", [this] {
        if (isShowingViewer())
            emit sig2ExSwitchWndSz();
    });
    addShortcut("Keyboard/separate_window", "F4", [this] { triggerSepAction(); });
    addShortcut("Keyboard/close_all_pinned_window", "", [this] { emit sigCloseAllSubWnds(); });
    if (m_options->isMainWnd()) {
        addShortcut("Keyboard/show_settings_wnd", "Ctrl+,", [this] { emit sigShowSettingsWnd(); });
        addShortcut("Keyboard/go_prev", "Ctrl+Left", [this] {
            if (!isShowingViewer())
                return;
            const QString p = sharedHistory().prev(m_options->path());
            if (!p.isEmpty())
                loadPath(p);
        });
        addShortcut("Keyboard/go_next", "Ctrl+Right", [this] {
            if (!isShowingViewer())
                return;
            const QString p = sharedHistory().next(m_options->path());
            if (!p.isEmpty())
                loadPath(p);
        });
    }
    connect(this, &MainWnd::sigUpdateShortcuts, m_inspector, &InspectorController::updateShortcut);
    connect(this, &MainWnd::sigUpdateShortcuts, m_ctrl_bar, &ControlBar::updateShortcuts);
    connect(this, &MainWnd::sigUpdateShortcuts, this, &MainWnd::updateSepBtn);
    connect(this, &MainWnd::sigUpdateShortcuts, this, [this] {
        if (!getSetting("Others/remarks_enabled", true).toBool()) {
            updateRemarkMark(0);
        } else if (isShowingViewer() && !m_options->path().isEmpty()) {
            if (RemarkHelper* r = RemarkHelper::instance())
                r->probe(m_options->path());
        }
    });
}

// ---- loading pipeline --------------------------------------------------------------------------------------------

void MainWnd::stopAutoReload()
{
    m_auto_reloader->stop();
}

void MainWnd::prepare2load(bool showNow)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "prepare2load" << showNow;
    stopChrome();
    m_options->setViewer(nullptr);
    dropPendingHash();
    if (m_hash_task) {
        m_hash_task->end();
        m_hash_task = nullptr;
        BorderlessClass::forgetPropertyReply(m_options->wndIndex());
    }
    if (m_release_resolved) {
        std::function<void()> cleanup = std::move(m_release_resolved);
        m_release_resolved = nullptr;
        // Temporary files stay until the viewer that shows them is gone.
        if (ViewerBase* shown = m_host->viewer())
            connect(shown, &QObject::destroyed, this, [cleanup] { cleanup(); });
        else
            cleanup();
    }
    m_ctrl_bar->clearPendingControls();
    m_inspector->hideAndClear();
    updateRemarkMark(0);
    if (showNow)
        showLoadingWnd();
    m_timer_loading_wnd.start();
    qCDebug(lcWnd) << "[wnd]"
                   << "m_timer_loading_wnd started" << m_timer_loading_wnd.interval();
}

QString MainWnd::chooseViewerType(const QFileInfo& fi)
{
    QString type = QStringLiteral("Unknown");
    if (fi.isDir()) {
        if (ViewerSelector::isFolderContentDisabled())
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "dir disabled => property only";
        else if (!ViewerSelector::hasViewer(QStringLiteral("Folder")))
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "dir viewer cannot use => property only";
        else {
            type = QStringLiteral("Folder");
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "dir viewer selected";
        }
        return type;
    }
    if (ViewerSelector::isCloudFileBlocked(fi)) {
        m_options->setOnCloud(true);
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "cloud loading disabled => property only";
        return type;
    }
    QString key;
    if (ViewerSelector::shouldDetectType(fi)) {
        key = ViewerSelector::getEffectiveSuffix(fi);
        if (key.isEmpty()) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "ext detect failed => property only";
            return type;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "ext detected, result: " << key;
    } else {
        key = fi.suffix().toLower();
    }
    m_options->setSuffix(key);
    if (ViewerSelector::isTypeDisabled(key)) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "ext disabled => property only";
        return type;
    }
    QStringList candidates;
    if (fi.suffix().toLower() == key) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "getAllViewers from fi";
        candidates = ViewerSelector::getViewersForFile(fi);
    } else {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "getAllViewers from ext" << key;
        candidates = ViewerSelector::getViewersForExt(key);
    }
    if (candidates.isEmpty()) {
        const QString detected = ViewerSelector::detect4Unknown(fi);
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "no matching viewer => mimeType detected:" << detected;
        candidates << detected;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "found viewers" << candidates;
    if (ViewerSelector::isMultiViewerExt(key)) {
        const QString last = ViewerSelector::getLastViewer4Ext(key);
        if (!last.isEmpty() && candidates.contains(last) && !ViewerSelector::isViewerDisabled(last)) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "using last used viewer: " << last;
            return last;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "isMultiViewerSupported, but no viewer found" << last << key;
    }
    for (const QString& c : std::as_const(candidates)) {
        if (ViewerSelector::isViewerDisabled(c)) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "viewer" << c << "disabled, skipping";
            continue;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "trying viewer: " << c;
        type = c;
        break;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "final viewer:" << type;
    return type;
}

void MainWnd::load(ResolvedPath resolved)
{
    m_loadFailureToast.clear();
    stopAutoReload();
    const QString path = resolved.localFilePath;
    const QFileInfo fi(path);
    const bool is_new_display = m_options->path().isEmpty();
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- begin"
                   << "is_new_display" << is_new_display << path << m_options->path();
    emit sig2ExBe4Load();
    prepare2load(m_timer_loading_wnd.interval() == 0 ? true : is_new_display);
    m_release_resolved = std::move(resolved.cleanup);
    resolved.cleanup = nullptr;
    m_options->setOnCloud(false);
    // A record made by a caller that passed no parsed request: this is where its text enters.
    if (resolved.request.previewPath.isEmpty())
        resolved.request = makePathRequest(resolved.requestText);
    m_shownRequest = resolved.request;
    WndOptions::Paths paths;
    paths.path = path;
    paths.requestedPath = m_shownRequest.previewPath;
    // The container came from the request, whose drive was mapped where it entered.
    paths.containerPath =
        resolved.containerPath.isEmpty() ? QString() : QFileInfo(resolved.containerPath).absoluteFilePath();
    paths.suffix = fi.suffix().toLower();
    paths.viewerType = QString();
    m_options->setPaths(paths);
    m_options->setMinViewerSize(calcMinViewerSize());

    const QString type = chooseViewerType(fi);
    m_options->setViewerType(type);
    if (m_options->isOnCloud()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "is_on_cloud";
        dropPendingHash();
    } else {
        deferFileHash(fi);
    }

    ViewerBase* viewer = createViewerWnd(type);
    updatePreviewPolicy(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown") : type);
    m_options->setMaxViewerSize(calcMaxViewerSize());
    viewer->setProperty("_original_path", m_options->path());
    ViewerContext* context =
        createViewerContext(viewer, resolved.hasResolver() ? resolved.contextProperties : QVariantMap());
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "viewer version" << context->property(QStringLiteral("plugin_version"));
    attachToViewer(viewer, context);
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- end" << m_options->path();
}

void MainWnd::attachToViewer(ViewerBase* viewer, ViewerContext* context)
{
    connect(viewer, &QObject::destroyed, this, [context] { delete context; });
    attachViewerContext(viewer, m_ctrl_bar->createContainer4Viewer(viewer), context);
}

ViewerBase* MainWnd::createViewerWnd(const QString& type)
{
    ViewerBase* viewer = nullptr;
    if (type != QLatin1String("Unknown"))
        viewer = ViewerManager::createInstanceByName(type, nullptr);
    if (!viewer) {
        auto* page = new UnknownViewer(nullptr);
        page->bindController(m_inspector);
        viewer = page;
    }
    const QString text = ptrToString(viewer);
    connect(viewer, &QObject::destroyed, this, [text] { qCDebug(lcWnd) << "[wnd]" << text << "destroyed"; });
    const int index = m_stacked_wnd->addWidget(viewer);
    qCDebug(lcWnd) << "[wnd]"
                   << "createViewerWnd: index" << index << viewer;
    connect(viewer, &ViewerBase::sigCommand, this, &MainWnd::onViewerCommand);
    connect(this, &MainWnd::sigSeparateWnd, viewer, [viewer] {
        ViewEvent e(ViewEvent::CT_BeforeSeparate, QVariant());
        QCoreApplication::sendEvent(viewer, &e);
    });
    m_host->startLoad(viewer);
    m_options->setViewer(viewer);
    return viewer;
}

QList<ViewerBase*> MainWnd::getAllViewers() const
{
    QList<ViewerBase*> viewers;
    for (int i = 0; i < m_stacked_wnd->count(); ++i) {
        QWidget* page = m_stacked_wnd->widget(i);
        if (page == m_loading_wnd)
            continue;
        if (auto* v = dynamic_cast<ViewerBase*>(page))
            viewers << v;
        else
            GLIM_ERROR(lcWnd) << page;
    }
    return viewers;
}

void MainWnd::delViewerWnd(ViewerBase* keep)
{
    QList<ViewerBase*> doomed;
    for (ViewerBase* v : getAllViewers()) {
        if (v == keep)
            continue;
        QCoreApplication::removePostedEvents(v, ViewEvent::kType);
        m_stacked_wnd->removeWidget(v);
        doomed << v;
    }
    for (ViewerBase* v : std::as_const(doomed)) {
        qCDebug(lcWnd) << "[wnd]"
                       << ">>> delViewerWnd" << v;
        delete v;
        qCDebug(lcWnd) << "[wnd]"
                       << "<<< delViewerWnd";
    }
    hideToast();
}

void MainWnd::closeDllViewer(const std::function<bool(ViewerBase*)>& predicate)
{
    for (ViewerBase* v : getAllViewers()) {
        if (!predicate(v))
            continue;
        qCDebug(lcWnd) << "[wnd]"
                       << ">> closeDllViewer" << v;
        if (m_host->viewer() == v)
            m_host->clear();
        QCoreApplication::removePostedEvents(v, ViewEvent::kType);
        m_stacked_wnd->removeWidget(v);
        delete v;
        qCDebug(lcWnd) << "[wnd]"
                       << "<< closeDllViewer";
    }
    hideToast();
}

ViewerBase* MainWnd::getCurrentViewer() const
{
    const QString path = m_options->path();
    if (path.isEmpty())
        return nullptr;
    if (ViewerBase* current = m_host->viewer(); current && current->property("_original_path").toString() == path)
        return current;
    const QList<ViewerBase*> viewers = getAllViewers();
    if (viewers.isEmpty()) {
        GLIM_ERROR(lcWnd) << "no viewer page";
        return nullptr;
    }
    for (ViewerBase* v : viewers)
        if (v->property("_original_path").toString() == path)
            return v;
    GLIM_ERROR(lcWnd) << viewers << viewers.last()->property("_original_path").toString();
    return viewers.last();
}

void MainWnd::showLoadingWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "showLoadingWnd";
    m_timer_loading_wnd.stop();
    resetChromeStatus();
    m_loading_wnd->stop();
    m_stacked_wnd->setCurrentWidget(m_loading_wnd);
    m_loading_wnd->start();
    delViewerWnd(nullptr);
    update();
}

void MainWnd::showLoadingWndDelayed()
{
    ViewerBase* current = getCurrentViewer();
    qCDebug(lcWnd) << "[wnd]"
                   << "showLoadingWndDelayed" << current;
    resetChromeStatus();
    m_loading_wnd->stop();
    m_stacked_wnd->setCurrentWidget(m_loading_wnd);
    m_loading_wnd->start();
    delViewerWnd(current);
}

void MainWnd::onStackedWndChanged(int index)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "onStackedWndChanged" << m_stacked_wnd->widget(index);
}

QSize MainWnd::calcMinViewerSize() const
{
    const double dpr = m_options->devicePixelRatio();
    QSize s(qRound(kDefaultWndSize.width() * dpr), qRound(kDefaultWndSize.height() * dpr));
    return s - QSize(0, titleBarSize().height() + controlBarSize().height());
}

QSize MainWnd::calcMaxViewerSize() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const double fraction = m_window_size.mode == 1 && m_window_size.maxRatio > 0 ? m_window_size.maxRatio : 1.0;
    QSize s;
    if (screen) {
        const QSize avail = screen->availableSize();
        s = QSize(qRound(avail.width() * fraction), qRound(avail.height() * fraction));
    }
    const bool keepCurrent = m_options->isMainWnd() ? (m_options->isPlacedByTrigger() ||
                                                       getSetting("Others/keep_wnd_sz_pos_mode", 0).toInt() == 1)
                                                    : m_options->isPlacedByTrigger();
    if (keepCurrent)
        s = window()->size();
    if (isChromeConstant())
        s -= QSize(0, titleBarSize().height() + controlBarSize().height());
    return s;
}

void MainWnd::updatePreviewPolicy(const QString& type)
{
    // A built-in type's presentation comes from its settings group; a plug-in type carries it in its descriptor.
    const ViewerPresentation presentation = resolveViewerPresentation(
        type, QFileInfo(m_options->path()),
        [](QAnyStringView key) {
            const SettingsHelper* s = SettingsHelper::instance();
            return s ? s->getIni(key) : QVariant();
        },
        [](const QString& name, const QFileInfo&) {
            return ViewerManager::getDescriptor(name).value(QStringLiteral("__plugin_meta")).toMap();
        });
    m_chrome_visibility = presentation.chromeVisibility;
    m_window_size = presentation.windowSize;
}

ViewerContext* MainWnd::createViewerContext(ViewerBase* viewer, const QVariantMap& extra)
{
    // The context's properties are fixed when it is made: the record's own, the plug-in description of the viewer,
    // then what the caller adds (the resolution's context properties, a switch's parameters).
    ViewerContext* context = m_options->toViewerContext();
    for (const char* key : {"plugin_meta", "plugin_version", "plugin_cmd"}) {
        const QVariant v = viewer->property(key);
        if (v.isValid()) {
            context->setProperty(QString::fromLatin1(key), v);
            viewer->setProperty(key, QVariant());
        }
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        context->setProperty(it.key(), it.value());
    return context;
}

// ---- viewer commands ---------------------------------------------------------------------------------------------

void MainWnd::onViewerCommand(int command, const QVariant& data)
{
    QObject* s = sender();
    auto* viewer = qobject_cast<ViewerBase*>(s);
    if (!viewer && s && s->inherits("ViewerBase")) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "qobject_cast failed, using inherits() fallback " << s->metaObject()->className();
        viewer = static_cast<ViewerBase*>(s);
    }
    if (!viewer) {
        GLIM_ERROR(lcWnd) << "reject signal from non-ViewerBase sender";
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "onViewCommand" << viewCommandName(command) << viewer
                   << (command == VCT_AppendProperty ? QVariant(QString()) : data) << getCurrentViewer();
    switch (command) {
    case VCT_StateChange: {
        const int state = toStateChangeValue(data);
        if (state == VCV_Loading) {
            update();
        } else if (state == VCV_Loaded) {
            if (viewer == m_host->viewer())
                onLoaded();
            else
                qCDebug(lcWnd) << "[wnd]"
                               << "[load]"
                               << "ignore stale loaded signal" << viewer << m_host->viewer();
        } else if (state == VCV_LoadFailed) {
            if (viewer == m_host->viewer()) {
                m_host->markFailed();
                m_loadFailureToast = m_toastViewer == viewer ? m_toastText : QString();
                onLoadFailed();
            } else {
                qCDebug(lcWnd) << "[wnd]"
                               << "[load]"
                               << "ignore stale error signal" << viewer << m_host->viewer();
            }
        }
        break;
    }
    case VCT_OpenByDefaultSoftware:
        if (!m_host->isStale("open-by-default signal", viewer))
            openWithDefaultApp(data.toString());
        break;
    case VCT_RevealInExplorer:
        if (!m_host->isStale("reveal signal", viewer))
            revealInExplorer(data.toString());
        break;
    case VCT_AppendProperty:
        if (!m_host->isStale("property signal", viewer))
            m_inspector->appendFileProperty4Viewer(m_options->path(), data.value<inspector::Rows>());
        break;
    case VCT_WiggleWindow:
        if (!m_host->isStale("wiggle signal", viewer))
            emit sig2ExWaggleWnd();
        break;
    case VCT_ResizeWindow:
        if (!m_host->isStale("resize signal", viewer))
            emit sig2ExResizeWnd(data.toSize(), true);
        break;
    case VCT_HideWindow:
        if (!m_host->isStale("hide-window signal", viewer))
            emit sig2ExHideWnd();
        break;
    case VCT_ShowToastMsg:
        if (!m_host->isStale("toast signal", viewer)) {
            m_toastViewer = viewer;
            m_toastText = data.toString();
            showToast(m_toastText);
        }
        break;
    case VCT_HideToastMsg:
        if (!m_host->isStale("hide toast signal", viewer))
            hideToast();
        break;
    case VCT_LoadViewerWithNewPath:
        if (!m_host->isStale("load-viewer-path signal", viewer)) {
            const QString path = data.toString();
            m_host->runDeferred(
                viewer, [this, path] { loadViewerWithNewPath(path); }, "load-viewer-path");
        }
        break;
    case VCT_LoadWindowWithNewPath:
        if (!m_host->isStale("load-window-path signal", viewer)) {
            const QString path = data.toString();
            m_host->runDeferred(
                viewer, [this, path] { loadPath(path); }, "load-window-path");
        }
        break;
    case VCT_LoadViewerWithNewType:
        if (!m_host->isStale("load-viewer-type signal", viewer)) {
            const QString type = data.toString();
            m_host->runDeferred(
                viewer, [this, type] { loadViewerWithNewType(type, {}, PreviewPolicyUpdate::Update); },
                "load-viewer-type");
        }
        break;
    case VCT_LoadSeparated:
        if (m_host->isStale("load-separated signal", viewer)) {
            GLIM_ERROR(lcWnd) << "stale load-separated signal";
            break;
        }
        emit sigSeparateWnd(data.toString());
        break;
    case VCT_LoadViewerWithContext: {
        if (m_host->isStale("load-viewer-with-context signal", viewer)) {
            GLIM_ERROR(lcWnd) << "stale load-viewer-with-context signal";
            break;
        }
        const QVariantMap map = data.toMap();
        const QString name = map.value(QStringLiteral("viewer")).toString().trimmed();
        if (name.isEmpty()) {
            GLIM_ERROR(lcWnd) << "missing viewer" << map;
            break;
        }
        const QVariantMap context = map.value(QStringLiteral("context")).toMap();
        const bool keep = viewer->getViewerName() == QLatin1String("Plugin_Convert") ||
                          viewer->property("glim_preserve_preview_policy").toBool();
        m_host->runDeferred(
            viewer,
            [this, name, context, keep] {
                loadViewerWithNewType(name, context,
                                      keep ? PreviewPolicyUpdate::Preserve : PreviewPolicyUpdate::Update);
            },
            "load-viewer-with-context");
        break;
    }
    default:
        break;
    }
}

// ---- completion, fallback, switching -----------------------------------------------------------------------------

void MainWnd::onLoaded()
{
    const QPointer<ViewerBase> viewer = m_host->viewer();
    if (!viewer) {
        GLIM_ERROR(lcWnd);
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "onLoaded begin";
    if (m_timer_loading_wnd.isActive()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "remainingTime" << m_timer_loading_wnd.remainingTime();
        m_timer_loading_wnd.stop();
    }
    delViewerWnd(viewer);
    m_loading_wnd->stop();
    bool known = false;
    const bool shown = m_host->finishLoad({
        {"during afterLoaded", [this] { emit sig2ExAfterLoaded(); }},
        {"while switching stacked widget",
         [this, viewer] {
             if (isChromeConstant())
                 showChrome();
             m_stacked_wnd->setCurrentWidget(viewer);
         }},
        {"while updating title/control visibility",
         [this, viewer, &known] {
             known = viewer->getViewerName() != QLatin1String("Unknown");
             m_btn_info->setVisible(known);
             updateRemarkMark(0);
             m_inspector->asyncLoad();
             if (known)
                 if (RemarkHelper* r = RemarkHelper::instance())
                     r->probe(m_options->path());
             QTimer::singleShot(0, viewer, [viewer] {
                 if (viewer)
                     viewer->appendProperties();
             });
             m_inspector->appendFileProperty4Viewer(
                 m_options->path(),
                 {{tr("Name"), ViewerManager::getDisplayName(viewer->getViewerName(), QFileInfo(m_options->path()))}});
             refreshControlBar();
             applyChromeVisibility();
         }},
        {"before post loaded event",
         [this, &known] {
             updateTitleText();
             update();
             if (m_options->isMainWnd())
                 sharedHistory().add(m_options->path());
             if (known && m_options->isMainWnd() && ViewerSelector::isMultiViewerExt(m_options->suffix()))
                 ViewerSelector::setLastViewer4Ext(m_options->suffix(), m_options->viewerType());
             if (known && m_inspector->isPropertyButtonChecked())
                 m_btn_info->animateClick();
             updateAutoReload();
             m_auto_reloader->resume();
             qCDebug(lcWnd) << "[wnd]"
                            << "[load]"
                            << "onLoaded end";
             if (!m_loadFailureToast.isEmpty())
                 showToast(std::exchange(m_loadFailureToast, QString()));
         }},
    });
    if (shown) {
        QCoreApplication::postEvent(viewer.data(), new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        // Queued behind the viewer's post-load work, so the frame that releases the hash shows what it did.
        if (m_pending_hash)
            QMetaObject::invokeMethod(
                m_pending_hash.data(),
                [pending = m_pending_hash] {
                    if (pending)
                        pending->watch();
                },
                Qt::QueuedConnection);
    }
}

void MainWnd::onLoadFailed()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "onLoadFailed" << m_options->viewerType();
    if (m_options->viewerType() == QLatin1String("Folder") && QFileInfo(m_options->path()).isDir()) {
        loadViewerWithNewType(QStringLiteral("Unknown"), {}, PreviewPolicyUpdate::Update);
        return;
    }
    QList<QString> candidates;
    for (const QString& c : ViewerSelector::getViewersForExt(m_options->suffix()))
        if (!ViewerSelector::isViewerDisabled(c))
            candidates << c;
    candidates = ViewerSelector::removeHigherPriorityViewers(candidates, m_options->viewerType());
    if (candidates.isEmpty()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "onLoadFailed: no detect ret";
        loadViewerWithNewType(QStringLiteral("Unknown"), {}, PreviewPolicyUpdate::Update);
        return;
    }
    m_options->setViewerType(candidates.first());
    loadViewerWithNewType(candidates.first(), {}, PreviewPolicyUpdate::Update);
}

void MainWnd::loadViewerWithNewPath(const QString& path)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "loadViewerWithNewPath" << path;
    stopAutoReload();
    const QFileInfo fi(path);
    if (!fi.exists()) {
        GLIM_ERROR(lcWnd) << "file not exist" << path;
        return;
    }
    const QString absolute = fi.absoluteFilePath();
    const bool changed = absolute != m_options->path();
    emit sig2ExBe4Load();
    stopChrome();
    showLoadingWnd();
    QString type = QStringLiteral("Unknown");
    const QString suffix = fi.suffix().toLower();
    if (ViewerSelector::isTypeDisabled(suffix)) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "disabled => property only";
    } else {
        const QString preferred = ViewerManager::getPreferredViewer(fi);
        if (preferred.isEmpty()) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "no matching handler => property only";
        } else {
            type = preferred;
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "found handler" << type;
        }
    }
    if (changed)
        m_shownRequest = makeFileRequest(absolute);
    const WndOptions::Paths paths{absolute, changed ? m_shownRequest.previewPath : m_options->requestedPath(),
                                  m_options->containerPath(), suffix, type};
    m_options->setPaths(paths);
    ViewerBase* viewer = createViewerWnd(type);
    updatePreviewPolicy(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown") : type);
    m_options->setMaxViewerSize(calcMaxViewerSize());
    m_options->setMinViewerSize(calcMinViewerSize());
    viewer->setProperty("_original_path", m_options->path());
    attachToViewer(viewer, createViewerContext(viewer));
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- end" << m_options->path() << "===>" << absolute;
}

void MainWnd::loadViewerWithNewType(const QString& type, const QVariantMap& parameters, PreviewPolicyUpdate policy)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "loadViewerWithNewType" << m_options->viewerType() << "=>" << type;
    stopAutoReload();
    emit sig2ExBe4Load();
    stopChrome();
    showLoadingWnd();
    if (m_options->viewerType() != QLatin1String("Unknown") && !ViewerManager::hasViewer(type)) {
        if (type != QLatin1String("Unknown"))
            GLIM_ERROR(lcWnd) << "no viewer for" << type;
        m_options->setViewerType(QStringLiteral("Unknown"));
    } else {
        m_options->setViewerType(type);
    }
    ViewerBase* viewer = createViewerWnd(m_options->viewerType());
    if (policy == PreviewPolicyUpdate::Update)
        updatePreviewPolicy(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown") : m_options->viewerType());
    m_options->setMaxViewerSize(calcMaxViewerSize());
    viewer->setProperty("_original_path", m_options->path());
    QVariantMap extra;
    if (!parameters.isEmpty())
        extra.insert(QStringLiteral("viewer_context"), parameters);
    attachToViewer(viewer, createViewerContext(viewer, extra));
}

bool MainWnd::reload()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "reload";
    if (!isShowingViewer())
        return false;
    m_auto_reloader->pause();
    if (m_options->containerPath().isEmpty() || m_options->requestedPath().isEmpty()) {
        const QString old = m_options->path();
        ResolvedPath r;
        r.requestText = m_options->requestedPath().isEmpty() ? old : m_options->requestedPath();
        r.request = m_options->requestedPath().isEmpty() ? makeFileRequest(old) : m_shownRequest;
        r.localFilePath = QFileInfo(old).absoluteFilePath();
        r.containerPath = m_options->containerPath();
        m_options->setPath(QString());
        load(std::move(r));
    } else {
        emit sig2ExLoadPath(m_options->requestedPath());
    }
    return true;
}

void MainWnd::loadPath(const QString& path)
{
    ResolvedPath r;
    r.requestText = path;
    r.request = makeFileRequest(path);
    r.localFilePath = QFileInfo(path).absoluteFilePath();
    load(std::move(r));
}

bool MainWnd::hasShownPath() const
{
    return m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty();
}

bool MainWnd::shownFileExists() const
{
    return hasShownPath() && QFileInfo::exists(m_options->path());
}

void MainWnd::updateAutoReload()
{
    m_auto_reloader->setEnabled(m_options->isMainOrReceiverWnd() &&
                                getSetting("Others/preview_auto_reload", false).toBool());
    if (!shownFileExists())
        stopAutoReload();
    m_auto_reloader->watchFile(m_options->path());
}

// ---- file hashes and folder statistics ---------------------------------------------------------------------------

void MainWnd::deferFileHash(const QFileInfo& item)
{
    dropPendingHash();
    // Starting a helper process costs the first frame several milliseconds and competes with it for the processor;
    // the digest is wanted only in the properties.
    m_pending_hash = new AfterPaint(
        this,
        [this, item] {
            if (m_pending_hash)
                m_pending_hash->deleteLater();
            m_pending_hash = nullptr;
            checkFileHash(item);
        },
        m_hash_fallback_ms, this);
}

void MainWnd::dropPendingHash()
{
    if (m_pending_hash)
        delete m_pending_hash.data();
    m_pending_hash = nullptr;
}

bool MainWnd::isHashPending() const
{
    return m_pending_hash && m_pending_hash->isPending();
}

void MainWnd::checkFileHash(const QFileInfo& item)
{
    if (item.isRoot()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "check hash, pass for root folder";
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "check hash";
    if (m_hash_task) {
        m_hash_task->end();
        m_hash_task = nullptr;
    }
    auto* task = new SubTask("hash", true, nullptr);
    m_hash_task = task;
    const QStringList args{QString::number(m_options->wndIndex()),
                           item.isDir() ? QStringLiteral("3") : QStringLiteral("2"), item.absoluteFilePath(),
                           QString::number(quint64(m_options->owner()))};
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            QString::fromStdString(glim::platform::nativeFileName("glimhelper.exe"));
    task->start(program, args, QIODevice::ReadWrite);
    // Only this helper may answer for this window; a late reply of a killed one is refused by the window.
    BorderlessClass::expectPropertyReply(m_options->wndIndex(), task->processId());
}

void MainWnd::onCheckFileHash(const QString& path, const QJsonArray& data)
{
    if (data.isEmpty()) {
        GLIM_ERROR(lcWnd) << path;
        return;
    }
    if (!isSameFilePath(path, m_options->path())) {
        qCDebug(lcWnd) << "[wnd]"
                       << "ignoring stale hash reply for" << path << "current is" << m_options->path();
        return;
    }
    if (!m_hash_task) {
        GLIM_ERROR(lcWnd) << path;
        return;
    }
    const QStringList args = m_hash_task->arguments();
    // The reply names the path it worked on; it must be the one this request asked for.
    if (args.value(2) != path) {
        qCDebug(lcWnd) << "[wnd]"
                       << "ignoring stale hash reply for" << path << "request was" << args.value(2);
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "hash received";
    inspector::Rows rows;
    QString digest;
    for (const QJsonValue& element : data) {
        const QVariantMap map = element.toObject().toVariantMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            rows.append({it.key(), it.value().toString()});
            if (it.key().compare(QLatin1String("md5"), Qt::CaseInsensitive) == 0)
                digest = it.value().toString().trimmed();
        }
    }
    if (ViewerBase* v = getCurrentViewer())
        QCoreApplication::postEvent(v, new ViewEvent(ViewEvent::CT_HashReady, QStringList{digest, args.value(2)}));
    else
        qCDebug(lcWnd) << "[wnd]"
                       << "no wnd to receive hash";
    m_inspector->appendExtendedProperties(path, rows, inspector::ItemKind::Hash);
}

void MainWnd::customEvent(QEvent* event)
{
    if (event->type() == ViewEvent::kType) {
        const auto* e = static_cast<ViewEvent*>(event);
        if (e->kind() == ViewEvent::CT_PropertyData) {
            const QVariantList list = e->data().toList();
            if (list.size() != 2) {
                GLIM_ERROR(lcWnd) << "data error" << list;
                return;
            }
            onCheckFileHash(list.at(0).toString(), list.at(1).toJsonArray());
            return;
        }
    }
    QWidget::customEvent(event);
}

// ---- frame, services, events -------------------------------------------------------------------------------------

void MainWnd::cleanWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "cleanWnd begin";
    stopAutoReload();
    stopChrome();
    m_timer_loading_wnd.stop();
    dropPendingHash();
    if (m_hash_task) {
        m_hash_task->end();
        m_hash_task = nullptr;
        BorderlessClass::forgetPropertyReply(m_options->wndIndex());
    }
    if (m_options->isMainWnd())
        sharedHistory().clear();
    m_ctrl_bar->clearPendingControls();
    m_inspector->hideAndClear();
    m_loading_wnd->stop();
    delViewerWnd(nullptr);
    resetChromeStatus();
    releaseResolved();
    m_options->resetPaths();
    m_shownRequest = {};
    qCDebug(lcWnd) << "[wnd]"
                   << "cleanWnd end";
}

QSize MainWnd::getLoadedWindowSize() const
{
    const double dpr = m_options->devicePixelRatio();
    ViewerBase* viewer = getCurrentViewer();
    if (!viewer) {
        GLIM_ERROR(lcWnd) << "no current viewer";
        return QSize(qRound(kDefaultWndSize.width() * dpr), qRound(kDefaultWndSize.height() * dpr));
    }
    QSize size;
    if (m_window_size.mode == 2) {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QSize avail = screen ? screen->availableSize() : QSize();
        if (avail.isValid() && !avail.isEmpty()) {
            QSize candidate(qRound(avail.width() * m_window_size.widthRatio),
                            qRound(avail.height() * m_window_size.heightRatio));
            if (candidate.width() > 0 && candidate.height() > 0) {
                const QSize maxSize = calcMaxViewerSize();
                if (maxSize.isValid())
                    candidate = candidate.boundedTo(maxSize);
                const QSize minSize = calcMinViewerSize();
                if (minSize.isValid())
                    candidate = candidate.expandedTo(minSize);
                size = candidate;
            }
        }
    }
    if (!size.isValid()) {
        size = viewer->getPreferredSize();
        if (m_window_size.mode == 1 && m_window_size.maxRatio > 0) {
            const QSize maxSize = calcMaxViewerSize();
            if (maxSize.isValid())
                size = size.boundedTo(maxSize);
        }
    }
    if (isChromeConstant())
        size.rheight() += controlBarSize().height() + titleBarSize().height();
    return size;
}

QSize MainWnd::titleBarSize() const
{
    return m_wnd_title->size();
}

QSize MainWnd::controlBarSize() const
{
    return m_ctrl_bar ? QSize(m_ctrl_bar->width(), m_ctrl_bar->barHeight()) : QSize();
}

bool MainWnd::isShowingViewer() const
{
    return window()->isVisible() && !m_options->path().isEmpty() && m_stacked_wnd->currentWidget() != m_loading_wnd;
}

QRect MainWnd::ownerRect() const
{
    return window()->frameGeometry();
}

void MainWnd::releaseResolved()
{
    if (!m_release_resolved)
        return;
    std::function<void()> cleanup = std::move(m_release_resolved);
    m_release_resolved = nullptr;
    cleanup();
}

void MainWnd::openWithDefaultApp(const QString& path)
{
    const QString target = path.isEmpty() ? m_options->path() : path;
    // A viewer's request names a document: programs and desktop entries are not started this way.
    const bool ok = !glim::platform::isLaunchable(target) && openFileWithDefaultApp(target);
    if (!ok)
        qCDebug(lcWnd) << "[wnd]"
                       << "open with default app refused or failed" << target;
    QTimer::singleShot(0, this, [this, ok] { ok ? emit sig2ExHideWnd() : emit sig2ExWaggleWnd(); });
}

void MainWnd::revealInExplorer(const QString& path)
{
    const QString target = path.isEmpty() ? m_options->path() : path;
    const bool ok = ::revealInExplorer(target);
    QTimer::singleShot(0, this, [this, ok] { ok ? emit sig2ExHideWnd() : emit sig2ExWaggleWnd(); });
}

bool MainWnd::showToast(const QString& text)
{
    if (!isShowingViewer())
        return false;
    const QRect r = ownerRect();
    if (!r.isValid())
        return false;
    MaterialToast::showToast(text, this, r, kToastMs);
    return true;
}

void MainWnd::hideToast()
{
    MaterialToast::hideToast();
}

void MainWnd::flushRemarks()
{
    if (m_inspector)
        m_inspector->flushRemarks();
    if (auto* page = qobject_cast<UnknownViewer*>(m_host->viewer()))
        page->flushRemarks();
}

void MainWnd::setExtensionState(QObject* state)
{
    m_extension_state = state;
    if (m_inspector)
        m_inspector->initPropertyCapability(state);
    if (m_ctrl_bar)
        m_ctrl_bar->setExtensionState(state);
}

void MainWnd::resetPluginState()
{
    if (m_inspector)
        m_inspector->resetPluginProperties();
    if (m_ctrl_bar)
        m_ctrl_bar->resetPluginState();
}

void MainWnd::triggerGoAction(bool next)
{
    const QString keys =
        QKeySequence(
            getSetting(next ? "Keyboard/go_next" : "Keyboard/go_prev", next ? "Ctrl+Right" : "Ctrl+Left").toString(),
            QKeySequence::PortableText)
            .toString(QKeySequence::PortableText);
    if (keys.isEmpty())
        return;
    for (QAction* a : actions()) {
        if (a->isEnabled() && a->shortcut().toString(QKeySequence::PortableText) == keys) {
            a->trigger();
            return;
        }
    }
}

void MainWnd::updateDPR(double dpr)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "updateDPR" << dpr << "wnd" << m_options->wndIndex() << this;
    QFont f = font();
    f.setPixelSize(qMax(1, int(12 * dpr)));
    setFont(f);
    m_wnd_title->setFixedHeight(int(32 * dpr));
    const bool standalone = isStandaloneViewer();
    for (QAbstractButton* b : m_wnd_title->findChildren<QAbstractButton*>()) {
        b->setFont(app_theme::iconFont(int(22 * dpr)));
        if (standalone && (b == m_btn_min || b == m_btn_max || b == m_btn_close))
            b->setFixedSize(qRound(46 * dpr), int(32 * dpr));
        else
            b->setFixedSize(int(32 * dpr), int(32 * dpr));
    }
    QFont lf = font();
    lf.setPixelSize(qMax(1, int(14 * dpr)));
    for (QLabel* l : m_wnd_title->findChildren<QLabel*>())
        l->setFont(lf);
    updateTitleText();
    if (m_ctrl_bar)
        m_ctrl_bar->updateDPR(dpr);
    if (m_loading_wnd)
        m_loading_wnd->updateDPR(dpr);
    if (ViewerBase* v = getCurrentViewer(); v && isShowingViewer())
        v->updateDPR(dpr);
    m_inspector->updateDPR(dpr);
}

void MainWnd::updateTheme(int theme)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "updateTheme" << theme << "wnd" << m_options->wndIndex() << this;
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Inactive, QPalette::WindowText, app_theme::getColor(4));
    m_wnd_title->label()->setPalette(pal);
    if (m_ctrl_bar)
        m_ctrl_bar->updateTheme(theme);
    if (ViewerBase* v = getCurrentViewer(); v && isShowingViewer())
        v->updateTheme(theme);
    if (m_loading_wnd)
        m_loading_wnd->updateTheme();
    m_inspector->updateTheme(theme);
    m_btn_info->updateTheme(theme);
}

void MainWnd::updateFont()
{
    const QFont app = QApplication::font();
    QFont f = font();
    if (app.families() != f.families()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "font" << f.toString() << "->" << app.toString();
        f.setFamilies(app.families());
        setFont(f);
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "updateFont" << font().toString();
}

int MainWnd::loadingDelayMs() const
{
    return m_timer_loading_wnd.interval();
}

QPushButton* MainWnd::titleButton(const char* objectName) const
{
    return m_wnd_title->findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QString MainWnd::shownText() const
{
    QWidget* page = m_stacked_wnd->currentWidget();
    if (!page || page == m_loading_wnd)
        return {};
    if (auto* unknown = qobject_cast<UnknownViewer*>(page))
        return unknown->shownText();
    QStringList parts;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
            parts << pe->toPlainText();
        else if (auto* te = qobject_cast<QTextEdit*>(w))
            parts << te->toPlainText();
        else if (auto* l = qobject_cast<QLabel*>(w))
            parts << l->text();
    }
    return parts.join(QLatin1Char('\n'));
}

QString MainWnd::titleText() const
{
    return m_wnd_title->label()->text();
}

bool MainWnd::onSeparateLoaded()
{
    if (!m_options->isMainWnd())
        return false;
    updateSepBtn();
    return true;
}

bool MainWnd::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (watched == m_wnd_title) {
        if (t == QEvent::Resize) {
            updateTitleText();
            if (m_wnd_title->height() != m_title_bar_spacer->height())
                m_title_bar_spacer->setFixedHeight(m_wnd_title->height());
        } else if (t == QEvent::Show) {
            updateTitleText();
            if (getCurrentViewer() && isChromeConstant())
                m_title_bar_spacer->show();
            setCloseAllMode(shiftHeld() && !isEditableTextInput(QApplication::focusWidget()));
        } else if (t == QEvent::Hide) {
            m_title_bar_spacer->hide();
        }
    } else if (watched == m_ctrl_bar) {
        if (t == QEvent::Resize) {
            if (m_ctrl_bar->height() != m_ctrl_bar_spacer->height())
                m_ctrl_bar_spacer->setFixedHeight(m_ctrl_bar->height());
        } else if (t == QEvent::Show) {
            if (getCurrentViewer() && isChromeConstant())
                m_ctrl_bar_spacer->show();
        } else if (t == QEvent::Hide) {
            m_ctrl_bar_spacer->hide();
        }
    } else if (watched == m_stacked_wnd && t == QEvent::Resize) {
        const auto* re = static_cast<QResizeEvent*>(event);
        if (re->size().height() != re->oldSize().height()) {
            if (getCurrentViewer() && isChromeConstant()) {
                if (m_ctrl_bar->isVisible())
                    m_ctrl_bar->updatePosition();
            } else {
                m_wnd_title->hide();
                m_ctrl_bar->hide();
            }
        }
        const int w = re->size().width();
        if (m_wnd_title->width() != w)
            m_wnd_title->setFixedWidth(w);
        if (m_ctrl_bar->width() != w) {
            m_ctrl_bar->setFixedWidth(w);
            m_ctrl_bar->updatePosition();
        }
    }
    return false;
}

void MainWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift && !isEditableTextInput(QApplication::focusWidget()))
        setCloseAllMode(true);
    QWidget::keyPressEvent(event);
}

void MainWnd::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        setCloseAllMode(false);
    QWidget::keyReleaseEvent(event);
}

void MainWnd::resizeEvent(QResizeEvent* event)
{
    if (isStandaloneViewer())
        updateMaxBtn();
    QWidget::resizeEvent(event);
}

void MainWnd::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateTitleBar();
    QWidget::changeEvent(event);
}

// ---- title bar and chrome ----------------------------------------------------------------------------------------

void MainWnd::retranslateTitleBar()
{
    m_btn_close->setToolTip(QCoreApplication::translate("QObject", "Close"));
    m_btn_min->setToolTip(tr("Minimize"));
    updateMaxBtn();
    m_btn_info->updateToolTip();
    updateSepBtn();
}

void MainWnd::updateTitleText()
{
    if (!m_wnd_title->isVisible())
        return;
    const QString path = m_options->path();
    const QFileInfo fi(path);
    QString name = fi.fileName();
    if (!path.isEmpty() && fi.isRoot())
        name = QStorageInfo(path).displayName();
    m_wnd_title->setShownName(name, m_options->devicePixelRatio());
}

QString MainWnd::maxBtnToolTip() const
{
    return MainWndTitleBar::maxButtonToolTip(window()->isMaximized());
}

void MainWnd::updateMaxBtn()
{
    if (m_wnd_title)
        m_wnd_title->updateMaxButton(window()->isMaximized());
}

int MainWnd::titlebarSepAction() const
{
    return getSetting("Others/titlebar_sep_action", 1).toInt();
}

QString MainWnd::sepGlyph(bool pinMode) const
{
    if (pinMode)
        return glyph(m_pinned ? kGlyphPinned : kGlyphPin);
    if (!m_options->isMainWnd())
        return glyph(kGlyphSeparated);
    return glyph(titlebarSepAction() == 2 ? kGlyphStandalone : kGlyphSeparate);
}

void MainWnd::setPinned(bool pinned)
{
    m_pinned = pinned;
    updateSepBtn();
}

void MainWnd::updateSepBtn()
{
    if (!m_btn_sep || !m_options)
        return;
    if (isStandaloneViewer()) {
        m_btn_sep->hide();
        m_btn_min->show();
        m_btn_max->show();
        updateMaxBtn();
        return;
    }
    m_btn_min->hide();
    m_btn_max->hide();
    const int mode = titlebarSepAction();
    if (mode == 0) {
        m_btn_sep->show();
        m_btn_sep->setCheckable(true);
        m_btn_sep->setChecked(m_pinned);
        m_btn_sep->setEnabled(!m_pinned);
        m_btn_sep->setText(sepGlyph(true));
        m_btn_sep->setToolTip(m_pinned ? tr("Pinned") : tr("Pin"));
    } else if (m_options->isMainWnd()) {
        m_btn_sep->setCheckable(false);
        m_btn_sep->setChecked(false);
        m_btn_sep->setEnabled(true);
        m_btn_sep->setText(sepGlyph(false));
        m_btn_sep->setVisible(!getSetting("titlebar_hide_separate_btn", false).toBool());
        m_btn_sep->setToolTip(mode == 2 ? tr("Open in Standalone Window") : tr("Separate"));
    } else {
        m_btn_sep->show();
        m_btn_sep->setCheckable(true);
        m_btn_sep->setChecked(true);
        m_btn_sep->setEnabled(false);
        m_btn_sep->setText(glyph(kGlyphSeparated));
        m_btn_sep->setToolTip(tr("Separate"));
    }
}

void MainWnd::setCloseAllMode(bool on)
{
    if (!m_options->isMainWnd() || !m_wnd_title->isVisible())
        return;
    if (!on) {
        updateSepBtn();
        return;
    }
    quint16 count = 0;
    emit sigGetSubWndCount(count);
    m_btn_sep->setEnabled(count != 0);
    m_btn_sep->setText(count != 0 ? QString(app_theme::indexGlyph(count)) : sepGlyph(isPinMode()));
}

void MainWnd::triggerSepAction()
{
    if (isStandaloneViewer())
        return;
    const int mode = titlebarSepAction();
    if (mode == 0) {
        emit sig2ExTogglePin();
        return;
    }
    if (!m_options->isMainWnd() || !m_btn_sep->isEnabled())
        return;
    if (mode == 2)
        launchStandaloneViewer();
    else
        onSepBtnClicked();
}

void MainWnd::onSepBtnClicked()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "onSepBtnClicked";
    if (shiftHeld()) {
        emit sigCloseAllSubWnds();
        return;
    }
    const QString path = m_options->requestedPath().isEmpty() ? m_options->path() : m_options->requestedPath();
    if (isShowingViewer() && !path.isEmpty()) {
        m_btn_sep->setEnabled(false);
        emit sigSeparateWnd(path);
    }
}

void MainWnd::launchStandaloneViewer()
{
    if (isStandaloneViewer())
        return;
    const QString path = m_options->requestedPath().isEmpty() ? m_options->path() : m_options->requestedPath();
    if (path.isEmpty())
        return;
    // A media viewer hands its position over; the window knows it only through its meta-object.
    qint64 position = -1;
    ViewerBase* viewer = m_host->viewer();
    const bool media = viewer && viewer->getViewerName() == QLatin1String("Media");
    if (media)
        QMetaObject::invokeMethod(viewer, "currentPositionMs", Qt::DirectConnection, Q_RETURN_ARG(qint64, position));
    const QRect r = ownerRect();
    const bool fullscreen = r.isValid() && isScreenSizedRect(r);
    const int result = openInStandaloneViewer(path, position, fullscreen);
    if (result == 0) {
        if (media && m_host->viewer())
            QMetaObject::invokeMethod(m_host->viewer(), "pauseIfPlaying", Qt::DirectConnection);
        emit sig2ExHideWnd();
    } else if (result == 1) {
        showToast(tr("GlimViewer.exe is missing.\nPlease reinstall Glim or check the installation folder."));
        emit sig2ExWaggleWnd();
    } else {
        showToast(tr("Failed to start GlimViewer.exe. It may be blocked by antivirus software."));
        emit sig2ExWaggleWnd();
    }
}

void MainWnd::onCloseBtnClicked()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "onCloseBtnClicked" << m_options->wndIndex();
    if (m_options->isMainWnd())
        QTimer::singleShot(0, this, [this] {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_btn_close, &leave);
        });
    emit sig2ExHideWnd();
}

void MainWnd::onInfoBtnClicked()
{
    if (!isShowingViewer())
        return;
    auto* viewer = qobject_cast<ViewerBase*>(m_stacked_wnd->currentWidget());
    if (!viewer)
        return;
    if (viewer->getViewerName() == QLatin1String("Unknown")) {
        GLIM_ERROR(lcWnd) << "the property page is itself the inspector";
        return;
    }
    const QRect r = ownerRect();
    if (!r.isValid())
        return;
    const double dpr = m_options->devicePixelRatio();
    const int top = qRound(32 * dpr);
    const int bottom = qRound(36 * dpr);
    m_inspector->showWindow(QRect(r.left(), r.top() + top, r.width(), qMax(0, r.height() - top - bottom)));
}

void MainWnd::updateRemarkMark(int presence)
{
    m_btn_info->setRemarkMark(getSetting("Others/remarks_enabled", true).toBool() && presence == 2);
}

void MainWnd::onRemarkProbeResult(const QString& path, int presence)
{
    // Letter case counts where the file system counts it: a.txt and A.txt are two files here.
    if (isSameFilePath(path, m_options->path()))
        updateRemarkMark(presence);
}

void MainWnd::refreshControlBar()
{
    m_ctrl_bar->updateData();
    for (QWidget* w : m_ctrl_bar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWnd::applyChromeVisibility()
{
    if (!m_host->viewer() || !isShowingViewer())
        return;
    if (!m_chrome_reparented) {
        m_chrome_reparented = true;
        m_ctrl_bar->setParent(m_widget);
        m_layout->removeWidget(m_wnd_title);
        m_wnd_title->setParent(m_widget);
        m_wnd_title->move(0, 0);
        m_wnd_title->setFixedWidth(m_stacked_wnd->width());
        m_ctrl_bar->setFixedWidth(m_stacked_wnd->width());
    }
    m_chrome->apply();
}

void MainWnd::initChrome()
{
    m_chrome =
        new ChromeController({m_wnd_title, m_ctrl_bar, m_stacked_wnd, m_title_bar_spacer, m_ctrl_bar_spacer}, this);
    m_chrome->setConstant([this] { return isChromeConstant(); });
    m_chrome->setOwnerRect([this] { return ownerRect(); });
    m_chrome->setPollAllowed([this] {
        if (m_stacked_wnd->currentWidget() == m_loading_wnd || QApplication::mouseButtons().testFlag(Qt::LeftButton))
            return false;
        // A resize drag of the frame runs with one of the size cursors.
        const Qt::CursorShape shape =
            QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : window()->cursor().shape();
        return shape != Qt::SizeFDiagCursor && shape != Qt::SizeBDiagCursor && shape != Qt::SizeHorCursor &&
               shape != Qt::SizeVerCursor;
    });
}

void MainWnd::stopChrome()
{
    if (m_chrome)
        m_chrome->stop();
}

void MainWnd::showChrome()
{
    m_chrome->show();
}

void MainWnd::resetChromeStatus()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "resetChromeStatus";
    m_btn_info->hide();
    updateRemarkMark(0);
    if (m_chrome)
        m_chrome->hide();
}
