/*
 * Assembles the content of a preview window and routes calls and events to the parts that do the
 * work. The constructor builds the form and the parts, then init() creates the control bar, wires
 * everything and applies scale and theme. Afterwards many methods simply forward to one part,
 * which reaches back through the reference to this widget it was given. Viewer commands enter
 * through onViewerCommand(), property data through customEvent(), and size or visibility changes
 * of the watched bars and page stack through eventFilter(). cleanWnd() takes the loaded state down
 * again in a fixed order.
 */
#include "windows/mainwnd.h"

#include "framework/resolvers/pathrequest.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "platform/core/programnames.h"
#include "plugins/extensiontypes.h"
#include "services/subtask.h"
#include "settings/settingshelper.h"
#include "uikit/widgets/loadingwnd.h"
#include "uikit/widgets/textinputfocus.h"
#include "utilities/invokedlist.h"
#include "utilities/previewautoreloader.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/afterpaint.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/controlbar.h"
#include "windows/filehashrequest.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwndappearance.h"
#include "windows/mainwnddesktop.h"
#include "windows/mainwndpages.h"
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
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QToolTip>

#include <utility>

// ---- construction ------------------------------------------------------------------------------------------------

MainWnd::MainWnd(WndOptions* options, QWidget* parent)
    : QWidget(parent), m_stacked_wnd(new QStackedWidget), m_content_wgt(new QWidget),
      m_inspector(new InspectorController(options, this)), m_auto_reloader(new PreviewAutoReloader(this, 500)),
      m_host(new ViewerHost(this)), m_options(options), m_loader(std::make_unique<ViewerLoader>(*this, options)),
      m_commands(std::make_unique<ViewerCommandTable>(*this, options)),
      m_hash(std::make_unique<FileHashRequest>(*this, options)), m_bars(std::make_unique<MainWndBars>(*this, options)),
      m_presentation(std::make_unique<MainWndPresentation>(*this, options)),
      m_appearance(std::make_unique<MainWndAppearance>(*this, options)),
      m_desktop(std::make_unique<MainWndDesktop>(*this, options)),
      m_pages(std::make_unique<MainWndPages>(*this, options))
{
    // The form must exist before the title actions, which take the title bar pointer that
    // setupForm() fills in. That is why this one part is created here and not in the initialiser
    // list.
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
    // Goes through m_loader, so it has to run in the destructor body, before the members are
    // destroyed.
    releaseResolved();
    // Created without a parent. Once something has given it one, the parent deletes it; otherwise
    // it would leak, so it is deleted here.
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
    // The title bar creates the buttons, and the pointers taken from it below are only borrowed.
    // They stay valid as long as the title bar lives.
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
    // Row 0 holds the title bar and row 1 the container for the rest of the content.
    m_layout->addWidget(m_widget, 1, 0, 1, 1);
}

// Must run before cleanWnd(), which uses the control bar and the loading page without checking for
// null. Scale and theme are applied last, when the control bar already exists.
void MainWnd::init()
{
    setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_titleActions->init();
    initControlBar();
    connect(m_inspector, &InspectorController::sigClosePreview, this, &MainWnd::sig2ExEscPressed);
    m_pages->init();
    MainWndShortcuts::install(*this);
    m_bars->init();
    m_loader->init();
    updateDPR(m_options->devicePixelRatio());
    updateTheme(m_options->theme());
}

void MainWnd::initControlBar()
{
    m_ctrl_bar = new ControlBar(m_options, this);
    m_ctrl_bar->initUI();
    // Hands over a state that setExtensionState() may have stored before the bar existed. It is
    // null if none was set.
    m_ctrl_bar->setExtensionState(m_extension_state);
    m_ctrl_bar->hide();
    m_ctrl_bar->setAutoFillBackground(true);
    m_ctrl_bar->installEventFilter(this);
    m_options->addWndWidget(m_ctrl_bar);
    for (QWidget* w : m_ctrl_bar->getBarWidgets())
        m_options->addWndWidget(w);
    // Qt does not trigger the shortcuts of actions whose only widgets are hidden. Adding them to
    // this widget as well keeps them working while the bar is hidden, as it is at the start.
    addActions(m_ctrl_bar->getActions());
    connect(m_ctrl_bar, &ControlBar::sigHideMainWnd, this, &MainWnd::sig2ExHideWnd);
    connect(m_ctrl_bar, &ControlBar::sigWiggleMainWnd, this, &MainWnd::sig2ExWaggleWnd);
    connect(m_ctrl_bar, &ControlBar::sigToastMessage, this, [this](const QString& text) { showToast(text); });
    connect(m_ctrl_bar, &ControlBar::sigOpenByDefault, this, &MainWnd::openWithDefaultApp);
    connect(m_ctrl_bar, &ControlBar::sigRevealInExplorer, this, &MainWnd::revealInExplorer);
    connect(m_ctrl_bar, &ControlBar::sigSwitchFile, this, &MainWnd::loadPath);
}

// ---- loading pipeline --------------------------------------------------------------------------------------------

QSize MainWnd::calcMinViewerSize() const
{
    return m_presentation->minViewerSize();
}

QSize MainWnd::calcMaxViewerSize() const
{
    return m_presentation->maxViewerSize();
}

bool MainWnd::hasShownPath() const
{
    // A path alone is not enough: the window must also have the main or receiver role, otherwise
    // the answer is false even with a path set.
    return m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty();
}

bool MainWnd::shownFileExists() const
{
    // Asks the file system at each call, so the answer turns false once the file is deleted.
    // Without a shown path the disk is not touched.
    return hasShownPath() && QFileInfo::exists(m_options->path());
}
void MainWnd::customEvent(QEvent* event)
{
    // The type is checked before the cast, as other custom events are not ViewEvent objects. View
    // events of another kind go on to QWidget.
    if (event->type() == ViewEvent::kType) {
        const auto* e = static_cast<ViewEvent*>(event);
        if (e->kind() == ViewEvent::CT_PropertyData) {
            m_hash->onPropertyData(e->data());
            return;
        }
    }
    QWidget::customEvent(event);
}

// ---- the parts: loading, commands, hashes, the separate button ----------------------------------------------------

void MainWnd::load(ResolvedPath resolved)
{
    // Taken by value and moved on, so the loader receives the object itself; `resolved` must not
    // be used after this line.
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
    // sender() is only set while a signal is being delivered to this slot. A direct call would
    // pass a null sender to the command table.
    m_commands->run(sender(), command, data);
}

// Begins a request whose results can come back by two routes: as property data through
// customEvent(), or as a JSON array through onCheckFileHash(). Both end in the same request
// object.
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
    // The title actions are created last, so a call arriving during construction finds null here
    // and does nothing.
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
    // What can still produce work, namely the auto reload, the bars and the hash request, is
    // stopped before the loader, inspector and viewers are cleared. The resolved path and the
    // stored paths go last, after the steps that may still refer to them. Keep this order when
    // adding a step.
    stopAutoReload();
    m_bars->stop();
    m_hash->stop();
    m_loader->clear();
    m_ctrl_bar->clearPendingControls();
    m_inspector->hideAndClear();
    m_loading_wnd->stop();
    m_loader->delViewerWnd(nullptr);
    m_bars->reset();
    releaseResolved();
    m_options->resetPaths();
    qCDebug(lcWnd) << "[wnd]"
                   << "cleanWnd end";
}

QSize MainWnd::getLoadedWindowSize() const
{
    return m_presentation->loadedWindowSize();
}

QSize MainWnd::titleBarSize() const
{
    return m_wnd_title->size();
}

QSize MainWnd::controlBarSize() const
{
    // Before init() there is no bar and the result is an invalid size of -1 by -1, not 0 by 0.
    // Callers that add the height should check isValid() first.
    return m_ctrl_bar ? QSize(m_ctrl_bar->width(), m_ctrl_bar->barHeight()) : QSize();
}

bool MainWnd::isShowingViewer() const
{
    // The loading page does not count as a viewer, so this stays false while it is the current
    // page. A minimised window still counts as visible in Qt.
    return window()->isVisible() && !m_options->path().isEmpty() && m_stacked_wnd->currentWidget() != m_loading_wnd;
}

QRect MainWnd::ownerRect() const
{
    // Global coordinates of the top-level window including its frame, not of this widget.
    return window()->frameGeometry();
}

void MainWnd::openWithDefaultApp(const QString& path)
{
    m_desktop->openWithDefaultApp(path);
}

void MainWnd::revealInExplorer(const QString& path)
{
    m_desktop->revealInExplorer(path);
}

bool MainWnd::showToast(const QString& text)
{
    return m_desktop->showToast(text);
}

void MainWnd::hideToast()
{
    MainWndDesktop::hideToast();
}

void MainWnd::flushRemarks()
{
    if (m_inspector)
        m_inspector->flushRemarks();
    // Remarks can also be edited on the page for unknown files, so both places are flushed. The
    // cast gives null for another kind of viewer, or for none, and the step is skipped.
    if (auto* page = qobject_cast<UnknownViewer*>(m_host->viewer()))
        page->flushRemarks();
}

void MainWnd::setExtensionState(QObject* state)
{
    // Stored as a plain pointer without taking ownership. Storing it first lets initControlBar()
    // pass it on when this is called before the bar exists.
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
    // Unlike the extension state, a reset is not remembered: if the bar does not exist yet, there
    // is nothing to reset and it is skipped.
    if (m_ctrl_bar)
        m_ctrl_bar->resetPluginState();
}

void MainWnd::triggerGoAction(bool next)
{
    MainWndShortcuts::triggerGoAction(*this, next);
}

void MainWnd::updateDPR(double dpr)
{
    m_appearance->updateDPR(dpr);
}

void MainWnd::updateTheme(int theme)
{
    m_appearance->updateTheme(theme);
}

void MainWnd::updateFont()
{
    m_appearance->updateFont();
}

int MainWnd::loadingDelayMs() const
{
    return m_loader->loadingDelayMs();
}

QPushButton* MainWnd::titleButton(const char* objectName) const
{
    // Null when the title bar has no button of that object name, so the result needs a check.
    return m_wnd_title->findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QString MainWnd::shownText() const
{
    return m_pages->shownText();
}

QString MainWnd::titleText() const
{
    return m_wnd_title->label()->text();
}

bool MainWnd::onSeparateLoaded()
{
    // False tells the caller that this is not the main window and nothing was updated.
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
        // The title text is refreshed on resize and show, but not on hide, when it cannot be seen.
        // The space for the bars is adjusted in all three cases.
        if (t != QEvent::Hide)
            m_titleActions->updateTitleText();
        m_bars->keepSpace();
        if (t == QEvent::Show)
            m_titleActions->onTitleBarShown();
    } else if (watched == m_wnd_title && t == QEvent::Enter) {
        m_titleActions->onPointerEntered();
    } else if (watched == m_ctrl_bar && barChanged) {
        m_bars->keepSpace();
    } else if (watched == m_stacked_wnd && t == QEvent::Resize) {
        m_bars->onPageResized(static_cast<QResizeEvent*>(event));
    }
    // Only observes: returning false lets the watched widget still receive the event. Returning
    // true would swallow its resize or show handling.
    return false;
}

void MainWnd::keyPressEvent(QKeyEvent* event)
{
    // Holding Shift turns on close-all mode, except while a text input has the focus, where Shift
    // is part of typing.
    if (event->key() == Qt::Key_Shift && !isEditableTextInput(QApplication::focusWidget()))
        setCloseAllMode(true);
    QWidget::keyPressEvent(event);
}

void MainWnd::keyReleaseEvent(QKeyEvent* event)
{
    // No focus check here, unlike on press: the focus may have moved into a text input while Shift
    // was held, and the mode must still end.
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
    // Qt sends this when a translator is installed or removed. Only the title bar's texts are
    // renewed here.
    if (event->type() == QEvent::LanguageChange)
        m_titleActions->retranslate();
    QWidget::changeEvent(event);
}

// ---- title bar ---------------------------------------------------------------------------------------------------

void MainWnd::updateRemarkMark(int presence)
{
    // The mark needs both the setting, which counts as on when absent, and a presence of exactly
    // 2. With 0 or 1 it is cleared. The setting is read at each call, so a change shows at the
    // next one.
    m_btn_info->setRemarkMark(SettingsHelper::instance()->getIni("Others/remarks_enabled", true).toBool() &&
                              presence == 2);
}
