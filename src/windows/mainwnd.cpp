#include "windows/mainwnd.h"

#include "framework/resolvers/pathrequest.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "platform/core/programnames.h"
#include "platform/shell.h"
#include "plugins/extensionstateservice.h"
#include "plugins/extensiontypes.h"
#include "plugins/legacyconverters.h"
#include "services/subtask.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtoast.h"
#include "uikit/widgets/loadingwnd.h"
#include "uikit/widgets/textinputfocus.h"
#include "utilities/errorlog.h"
#include "utilities/invokedlist.h"
#include "utilities/previewautoreloader.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/afterpaint.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/chromecontroller.h"
#include "windows/controlbar.h"
#include "windows/filehashrequest.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwndshortcuts.h"
#include "windows/mainwndtitlebar.h"
#include "windows/titlebaractions.h"
#include "windows/viewercommandtable.h"
#include "windows/viewerhost.h"
#include "windows/viewerloader.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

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

constexpr int kToastMs = 3000;

int loadingDotCount(const QDate& today)
{
    if ((today.month() == 12 && today.day() == 18) || (today.month() == 9 && today.day() == 28))
        return 7;
    return today.dayOfWeek() == Qt::Friday ? 5 : 4;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------------------------

MainWnd::MainWnd(WndOptions* options, QWidget* parent)
    : QWidget(parent), m_stacked_wnd(new QStackedWidget), m_content_wgt(new QWidget),
      m_inspector(new InspectorController(options, this)), m_auto_reloader(new PreviewAutoReloader(this, 500)),
      m_host(new ViewerHost(this)), m_options(options), m_loader(std::make_unique<ViewerLoader>(*this, options)),
      m_commands(std::make_unique<ViewerCommandTable>(*this, options)),
      m_hash(std::make_unique<FileHashRequest>(*this, options))
{
    setupForm();
    m_titleActions = std::make_unique<TitleBarActions>(*this, options, m_wnd_title);
    qCDebug(lcWnd) << "[wnd]" << this << (m_options ? m_options->wndIndex() : 0);
}

MainWnd::~MainWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "~" << this << (m_options ? m_options->wndIndex() : 0);
    // The viewers outlive this object's parts by a moment: what they say while they go is not heard.
    for (ViewerBase* v : getAllViewers())
        disconnect(v, &ViewerBase::sigCommand, this, &MainWnd::onViewerCommand);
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
    m_titleActions->init();
    initControlBar();
    initLoadingWnd();
    MainWndShortcuts::install(*this);
    initChrome();

    bool ok = false;
    const int delay = SettingsHelper::instance()->getIni("loading_delay_ms", 200).toInt(&ok);
    qCDebug(lcWnd) << "[wnd]"
                   << "loading_delay_ms" << delay;
    m_loader->setLoadingDelay(ok ? delay : 0);

    m_auto_reloader->setEnabled(m_options->isMainOrReceiverWnd() &&
                                SettingsHelper::instance()->getIni("Others/preview_auto_reload", false).toBool());
    connect(m_auto_reloader, &PreviewAutoReloader::sigReloadRequested, this, [this] {
        if (m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty())
            reload();
    });
    updateDPR(m_options->devicePixelRatio());
    updateTheme(m_options->theme());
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
    connect(m_inspector, &InspectorController::sigClosePreview, this, &MainWnd::sig2ExEscPressed);
    m_loading_wnd = new LoadingWnd(quint8(loadingDotCount(QDate::currentDate())), app_theme::getColor(1), this);
    for (QWidget* dot : m_loading_wnd->widgets())
        m_options->addWndWidget(dot);
    m_stacked_wnd->addWidget(m_loading_wnd);
    m_stacked_wnd->setFrameStyle(0);
    auto* v = new QVBoxLayout(m_content_wgt);
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_stacked_wnd);
    m_layout_child->addWidget(m_content_wgt);
    connect(m_stacked_wnd, &QStackedWidget::currentChanged, this, &MainWnd::onStackedWndChanged);
    m_stacked_wnd->installEventFilter(this);
}

// ---- loading pipeline --------------------------------------------------------------------------------------------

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
    const bool keepCurrent = m_options->isMainWnd()
                                 ? (m_options->isPlacedByTrigger() ||
                                    SettingsHelper::instance()->getIni("Others/keep_wnd_sz_pos_mode", 0).toInt() == 1)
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
        type, QFileInfo(m_options->path()), [](QAnyStringView key) { return SettingsHelper::instance()->getIni(key); },
        [this](const QString& name, const QFileInfo& file) {
            // One type serves every converter, so its bars and size are those of the converter that takes the file.
            if (name == QLatin1String("Plugin_Convert")) {
                const ExtensionStateService* service = ExtensionStateService::fromObject(m_extension_state);
                return legacyPluginsForFile(file, false, service ? service->currentState() : nullptr);
            }
            return ViewerManager::getDescriptor(name).value(QStringLiteral("__plugin_meta")).toMap();
        });
    m_chrome_visibility = presentation.chromeVisibility;
    m_window_size = presentation.windowSize;
}

bool MainWnd::hasShownPath() const
{
    return m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty();
}

bool MainWnd::shownFileExists() const
{
    return hasShownPath() && QFileInfo::exists(m_options->path());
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
            m_hash->onReply(list.at(0).toString(), list.at(1).toJsonArray());
            return;
        }
    }
    QWidget::customEvent(event);
}

// ---- the parts: loading, commands, hashes, the separate button ----------------------------------------------------

void MainWnd::load(ResolvedPath resolved)
{
    m_loader->load(std::move(resolved));
}

void MainWnd::loadPath(const QString& path)
{
    m_loader->loadPath(path);
}

void MainWnd::loadViewerWithNewPath(const QString& path)
{
    m_loader->loadViewerWithNewPath(path);
}

void MainWnd::loadViewerWithNewType(const QString& type, const QVariantMap& parameters, PreviewPolicyUpdate policy)
{
    m_loader->loadViewerWithNewType(type, parameters, policy);
}

bool MainWnd::reload()
{
    return m_loader->reload();
}

ViewerBase* MainWnd::getCurrentViewer() const
{
    return m_loader->getCurrentViewer();
}

QList<ViewerBase*> MainWnd::getAllViewers() const
{
    return m_loader->getAllViewers();
}

void MainWnd::closeDllViewer(const std::function<bool(ViewerBase*)>& predicate)
{
    m_loader->closeDllViewer(predicate);
}

const PathRequest& MainWnd::shownRequest() const
{
    return m_loader->shownRequest();
}

void MainWnd::releaseResolved()
{
    m_loader->releaseResolved();
}

void MainWnd::stopAutoReload()
{
    m_loader->stopAutoReload();
}

void MainWnd::onViewerCommand(int command, const QVariant& data)
{
    m_commands->run(sender(), command, data);
}

void MainWnd::checkFileHash(const QFileInfo& item)
{
    m_hash->start(item);
}

void MainWnd::onCheckFileHash(const QString& path, const QJsonArray& data)
{
    m_hash->onReply(path, data);
}

bool MainWnd::isHashPending() const
{
    return m_hash->isPending();
}

void MainWnd::setHashFallbackMs(int ms)
{
    m_hash->setFallbackMs(ms);
}

SubTask* MainWnd::hashTask() const
{
    return m_hash->task();
}

int MainWnd::titlebarSepAction() const
{
    return TitleBarActions::sepMode();
}

QString MainWnd::sepGlyph(bool pinMode) const
{
    return m_titleActions->glyphFor(pinMode);
}

void MainWnd::setPinned(bool pinned)
{
    m_titleActions->setPinned(pinned);
}

void MainWnd::updateSepBtn()
{
    if (m_titleActions)
        m_titleActions->update();
}

void MainWnd::setCloseAllMode(bool on)
{
    m_titleActions->setCloseAllMode(on);
}

void MainWnd::triggerSepAction()
{
    m_titleActions->trigger();
}

void MainWnd::launchStandaloneViewer()
{
    m_titleActions->launchStandaloneViewer();
}

// ---- frame, services, events -------------------------------------------------------------------------------------

void MainWnd::cleanWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "cleanWnd begin";
    stopAutoReload();
    stopChrome();
    m_hash->stop();
    m_loader->clear();
    m_ctrl_bar->clearPendingControls();
    m_inspector->hideAndClear();
    m_loading_wnd->stop();
    m_loader->delViewerWnd(nullptr);
    resetChromeStatus();
    releaseResolved();
    m_options->resetPaths();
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
    if (m_window_size.mode == preview_window::Fixed) {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        // A fixed share of the screen, within the viewer's bounds; invalid (the viewer's wish below) otherwise.
        size = clampViewerSize(m_window_size, screen ? screen->availableSize() : QSize(), calcMinViewerSize(),
                               calcMaxViewerSize());
    }
    if (!size.isValid()) {
        size = viewer->getPreferredSize();
        if (m_window_size.hasMaxLimit()) {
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
    // The file manager may have to start before it answers: the window hides or waggles once it has.
    revealInExplorerLater(target, this, [this](bool ok) { ok ? emit sig2ExHideWnd() : emit sig2ExWaggleWnd(); });
}

bool MainWnd::showToast(const QString& text)
{
    if (!isShowingViewer())
        return false;
    QRect r = ownerRect();
    if (!r.isValid())
        return false;
    // An open inspector sits in the middle of the window: the notice goes beside it, not over its rows.
    if (InspectorWindow* inspector = m_inspector ? m_inspector->window() : nullptr; inspector && inspector->isVisible())
        r = PropertyOverlayPresenter::noticeArea(r, inspector->frameGeometry(),
                                                 qRound(48 * m_options->devicePixelRatio()));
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
    MainWndShortcuts::triggerGoAction(*this, next);
}

void MainWnd::updateDPR(double dpr)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "updateDPR" << dpr << "wnd" << m_options->wndIndex() << this;
    QFont f = font();
    f.setPixelSize(qMax(1, int(12 * dpr)));
    setFont(f);
    m_wnd_title->setFixedHeight(int(32 * dpr));
    const bool standalone = SettingsHelper::instance()->isReadOnly();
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
    m_titleActions->updateTitleText();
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
    return m_loader->loadingDelayMs();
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
    const bool barChanged = t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide;
    if (watched == m_wnd_title && barChanged) {
        if (t != QEvent::Hide)
            m_titleActions->updateTitleText();
        keepBarSpace();
        // The bar shows on the way to a frame: the state the last input brought, not a round trip to the server.
        if (t == QEvent::Show)
            setCloseAllMode(TitleBarActions::shiftLastKnown() && !isEditableTextInput(QApplication::focusWidget()));
    } else if (watched == m_wnd_title && t == QEvent::Enter) {
        // Shift pressed while another window had the keyboard reaches this one only through the server, asked now
        // that the pointer comes to the buttons.
        const bool on = TitleBarActions::shiftHeld() && !isEditableTextInput(QApplication::focusWidget());
        if (on != m_titleActions->isCloseAllMode())
            setCloseAllMode(on);
    } else if (watched == m_ctrl_bar && barChanged) {
        keepBarSpace();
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
    if (SettingsHelper::instance()->isReadOnly())
        m_titleActions->updateMaxButton();
    QWidget::resizeEvent(event);
}

void MainWnd::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_titleActions->retranslate();
    QWidget::changeEvent(event);
}

// ---- title bar and chrome ----------------------------------------------------------------------------------------

void MainWnd::updateRemarkMark(int presence)
{
    m_btn_info->setRemarkMark(SettingsHelper::instance()->getIni("Others/remarks_enabled", true).toBool() &&
                              presence == 2);
}

void MainWnd::refreshControlBar()
{
    m_ctrl_bar->updateData();
    for (QWidget* w : m_ctrl_bar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
}

void MainWnd::placeChrome()
{
    // The bars float over the page once a window has shown one; moving them hides them, so this goes before they
    // are shown.
    if (m_chrome_reparented || !window()->isVisible() || m_options->path().isEmpty())
        return;
    m_chrome_reparented = true;
    m_ctrl_bar->setParent(m_widget);
    m_layout->removeWidget(m_wnd_title);
    m_wnd_title->setParent(m_widget);
    m_wnd_title->move(0, 0);
    m_wnd_title->setFixedWidth(m_stacked_wnd->width());
    m_ctrl_bar->setFixedWidth(m_stacked_wnd->width());
}

void MainWnd::applyChromeVisibility()
{
    if (!m_host->viewer() || !isShowingViewer())
        return;
    placeChrome();
    m_chrome->apply();
    keepBarSpace();
}

void MainWnd::keepBarSpace()
{
    // Bars always shown keep their bands free of the page, bars that come and go lie over it. The bands are margins
    // of the page's layout rather than widgets of their own: a widget shown on a visible window lays its window out
    // at once and asks the X server where the pointer is.
    const bool keep = getCurrentViewer() && isChromeConstant();
    const int top = keep && !m_wnd_title->isHidden() ? m_wnd_title->height() : 0;
    const int bottom = keep && !m_ctrl_bar->isHidden() ? m_ctrl_bar->height() : 0;
    if (QLayout* layout = m_content_wgt->layout())
        layout->setContentsMargins(0, top, 0, bottom);
}

void MainWnd::initChrome()
{
    m_chrome = new ChromeController({m_wnd_title, m_ctrl_bar, m_stacked_wnd}, this);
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
