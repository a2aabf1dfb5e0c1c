#include "app/coordinator/appcoordinator.h"

#include "app/clihandler.h"
#include "app/coordinator/coordinatorlog.h"
#include "app/coordinator/dialogcontroller.h"
#include "app/coordinator/extensionreloader.h"
#include "app/coordinator/extensionruntimepublisher.h"
#include "app/coordinator/extensionruntimeswitcher.h"
#include "app/coordinator/previewerrole.h"
#include "app/coordinator/triggercontroller.h"
#include "app/coordinator/updatechecker.h"
#include "app/glimapp.h"
#include "explorers/accessiblefilemanager.h"
#include "explorers/commondlg.h"
#include "explorers/explorer.h"
#include "explorers/hookgate.h"
#include "explorers/keyboardhookcontroller.h"
#include "framework/resolvers/archiveentryresolver.h"
#include "framework/resolvers/cloudfileresolver.h"
#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/viewermanager.h"
#include "platform/colorscheme.h"
#include "platform/core/programnames.h"
#include "platform/foreground.h"
#include "platform/hotkey_x11.h"
#include "platform/previewerservice.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagedeployer.h"
#include "services/buildinfo.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"
#include "utilities/dpihelper.h"
#include "utilities/errorlog.h"
#include "utilities/helpimage.h"
#include "utilities/utilitiesprj.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/highlighting/packagesyntaxfiles.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/systemtrayicon.h"
#include "windows/wndmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSessionManager>
#include <QUrl>

namespace {

SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

GlimApp* glimApp()
{
    return qobject_cast<GlimApp*>(QCoreApplication::instance());
}

int currentTheme()
{
    const GlimApp* app = glimApp();
    return app ? app->theme() : 0;
}

// A refused previewer call's URI as the user reads it: escapes decoded, cut to a line.
QString shownUri(const QString& uri)
{
    constexpr int kChars = 120;
    const QString text = QUrl::fromPercentEncoding(uri.left(3 * kChars).toUtf8());
    return text.size() > kChars ? text.left(kChars - 1) + QChar(0x2026) : text;
}

QString previewerRefusalText(glim::platform::PreviewerRefusal why)
{
    switch (why) {
    case glim::platform::PreviewerRefusal::NotUtf8:
        return AppCoordinator::tr("its name is not valid UTF-8, and only UTF-8 names can be opened");
    case glim::platform::PreviewerRefusal::BadName:
        return AppCoordinator::tr("its name holds a line break or another control character, or is too long");
    case glim::platform::PreviewerRefusal::NotLocal:
        break;
    }
    return AppCoordinator::tr("only a file in a folder of this computer can be previewed");
}

} // namespace

AppCoordinator::AppCoordinator(QObject* parent) : QObject(parent)
{
    m_viewerManager = new ViewerManager();
    SystemTrayIcon::setUpdaterEnabledSource(&isUpdaterEnabled);
    m_trayIcon = new SystemTrayIcon();
    m_updates = std::make_unique<UpdateChecker>(m_trayIcon);
    connect(m_updates.get(), &UpdateChecker::sigFirstStart, this, &AppCoordinator::showFirstStartHelp);
    qCDebug(lcMain) << "[main]" << this;
    // Packages are prepared below this layer; their syntax files are checked with the text viewer's header reader.
    PluginPackageDeployer::setSyntaxCheck(&glim_text::highlighting::validatePackageSyntaxFiles);

    // The syntax definitions: built-in, the user's data folder, later the package roots of the viewer registry.
    m_repository = glim_text::highlighting::makeRepositoryHolder(getDataDirPath());
    updateI18nNFont(true);

    // The main window's focus hot key ("Keyboard/get_focus") is a global shortcut of the desktop.
    MainWndShell::setFocusShortcutFactory(
        [](const QKeySequence& keys, QObject* parent, std::function<void()> onActivated) -> QObject* {
            auto* hotKey = new glim::platform::GlobalHotKey(parent);
            if (!hotKey->setShortcut(keys))
                qCDebug(lcMain) << "[main]"
                                << "focus hot key not registered" << keys.toString();
            QObject::connect(hotKey, &glim::platform::GlobalHotKey::activated, hotKey, std::move(onActivated));
            return hotKey;
        });

    // The utilities sit below the selection readers, the desktop and the themes: they get their answers from here.
    setDesktopItemPosSource([](QPoint* pos) { return explorers::GetLastSelectionPoint(*pos); });
    setForegroundWindowSource([]() -> quintptr {
        const glim::platform::WindowHandle h = glim::platform::foregroundWindow();
        const quint64 xid = h ? glim::platform::windowXid(h) : 0;
        return quintptr(xid ? xid : glim::platform::focusedXWindow());
    });
    setHelpImgThemeSource([](int id) { return app_theme::getColor(id); }, {});

    m_wndManager = new WndManager();
    m_trigger = std::make_unique<TriggerController>(m_wndManager);
    m_previewerRole = std::make_unique<PreviewerRole>(m_trigger.get(), m_wndManager);
    // The window manager's commands from other programs obey the same gate as the trigger.
    WndManager::setHookGate(&isHookGateOpen);
    // A file manager's answer reaches the reader only from the process it asked.
    explorers::setReplyRouter({&BorderlessClass::expectFileManagerReply, &BorderlessClass::forgetFileManagerReply});

    // Queued: a second start's send returns at once, and its command line runs outside the message handler.
    connect(m_wndManager, &WndManager::sigNewInsRequestedFromWinMSG, this, &AppCoordinator::sigNewInsRequested,
            Qt::QueuedConnection);
    // The updater's quit request (6601) is meant for GlimViewer windows: Glim answers it and runs on.
    if (MainWndShell* main = m_wndManager->mainWnd()) {
        if (MainWnd* mw = main->mainWnd())
            connect(mw, &MainWnd::sigShowSettingsWnd, this, &AppCoordinator::showSettingsDlg);
    }
    if (MainWndShell* main = m_wndManager->mainWnd())
        main->installEventFilter(this);
    // The desktop's colour preference: its first answer, when it came after the style was made, and each change.
    if (auto* scheme = glim::platform::DesktopColorScheme::instance())
        connect(scheme, &glim::platform::DesktopColorScheme::changed, this, &AppCoordinator::onOSThemeChanged,
                Qt::QueuedConnection);
    // The session is ending: the hook host is terminated rather than asked to quit.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [] { explorers::setSessionEnding(true); });
    // The system's DPI: every screen's logical DPI.
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &AppCoordinator::onOSDPIChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, watchScreen);

    // The extension runtime: every preview window reads its records through the service.
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.programVersion = glim_core::buildinfo::version();
    m_extensionState =
        std::make_unique<ExtensionStateService>(settings() ? settings()->mainStore() : nullptr, context, 0);
    m_wndManager->setExtensionState(m_extensionState.get());
    m_reloader =
        std::make_unique<ExtensionReloader>(m_extensionState.get(), settings() ? settings()->mainStore() : nullptr);
    m_runtime = std::make_unique<ExtensionRuntimeSwitcher>(m_wndManager, m_viewerManager, m_extensionState.get(),
                                                           m_reloader.get());
    m_dialogs = std::make_unique<DialogController>(m_wndManager, m_trayIcon, m_extensionState.get(), m_reloader.get());
    connect(m_dialogs.get(), &DialogController::sigSettingsClosed, this, &AppCoordinator::onSettingsChanged);
    connect(m_dialogs.get(), &DialogController::sigOpenUrlFailed, this, &AppCoordinator::onOpenUrlFailed);
    // Until the start-up has read the plug-ins and switched the viewers to them, triggers wait for it.
    m_trigger->setHeld(true);
    glim_core::installFileTypeSuffixes();

    m_cli = new CLIHandler(this);
    connect(this, &AppCoordinator::sigNewInsRequested, m_cli, &CLIHandler::onNewInsActivated);
    connect(m_cli, &CLIHandler::sigHideWnd, m_wndManager, &WndManager::hideMainWnd);
    connect(m_cli, &CLIHandler::sigShakeWnd, m_wndManager, &WndManager::waggleMainWnd);
    connect(m_cli, &CLIHandler::sigPreviewAFile, m_trigger.get(), &TriggerController::onCommandLinePreview);
    connect(m_cli, &CLIHandler::sigShowTrayIcon, this, [this] {
        SettingsHelper::instance()->setIni("Others/hide_tray_icon", false);
        QTimer::singleShot(0, m_trayIcon, &SystemTrayIcon::updateVisibility);
        qCDebug(lcMain) << "[main]"
                        << "tray icon shown";
    });
    // What the user asked for wins over a first start's help picture.
    const auto noteRequest = [this] { m_requestSeen = true; };
    connect(m_cli, &CLIHandler::sigPreviewAFile, this, noteRequest);
    connect(m_cli, &CLIHandler::sigHideWnd, this, noteRequest);
    connect(m_trigger.get(), &TriggerController::sigTriggerHandled, this, [this](const QString& path) {
        if (!path.isEmpty())
            m_requestSeen = true;
    });
    connect(m_cli, &CLIHandler::sigPathNotShown, this, [this](const QString& path, const QString& reason) {
        m_requestSeen = true;
        showBalloon(QCoreApplication::applicationName(), tr("Can't show %1: %2").arg(path, reason));
    });
    // A file manager's call for an item Glim does not show is refused as a path the command line names is.
    connect(m_previewerRole.get(), &PreviewerRole::sigCallRefused, this,
            [this](const QString& uri, glim::platform::PreviewerRefusal why) {
                showBalloon(QCoreApplication::applicationName(),
                            tr("Can't show %1: %2").arg(shownUri(uri), previewerRefusalText(why)));
            });
    connect(m_cli, &CLIHandler::sigDuplicatedIns, this,
            [this] { showBalloon(QCoreApplication::applicationName(), tr("Glim is already running.")); });

    connect(m_trayIcon, &SystemTrayIcon::sigTriggered, m_trigger.get(), &TriggerController::onTrayTriggered);
    connect(m_trayIcon, &SystemTrayIcon::sigQuit, this, &AppCoordinator::quitApp);
    connect(m_trayIcon, &SystemTrayIcon::sigSettingsClicked, this, &AppCoordinator::showSettingsDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigHelp, this, &AppCoordinator::showHelpDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigAboutClicked, this, &AppCoordinator::showAboutDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigUpdateRequest, m_updates.get(), &UpdateChecker::checkUpdatesWithUi);
    connect(m_trayIcon, &SystemTrayIcon::sigOpenUrlFailed, this, &AppCoordinator::onOpenUrlFailed);
    connect(m_trayIcon, &SystemTrayIcon::sigStayOnTop, this, [this](bool on) {
        qCDebug(lcMain) << "[main]"
                        << "onWndStayOnTop" << on;
        m_wndManager->setStayOnTop(on);
        SettingsHelper::instance()->setIni("Others/stay_on_top", on);
    });

    QTimer::singleShot(0, this, &AppCoordinator::delayInit);
    qCDebug(lcMain) << "[main]" << this << "done";
}

AppCoordinator::~AppCoordinator()
{
    // First: a reload's result still to come must find nothing to apply to.
    m_reloader.reset();
    m_runtime.reset();
    delete m_trayIcon;
    m_trayIcon = nullptr;
    m_previewerRole.reset();
    m_trigger.reset();
    delete m_wndManager;
    m_wndManager = nullptr;
    WndManager::setHookGate({});
    explorers::setReplyRouter({});
    delete m_viewerManager;
    m_viewerManager = nullptr;
    explorers::ShutdownHookHelper();
    explorers::StopAccessibleFileManagerReader();
    qCDebug(lcMain) << "[main]"
                    << "~" << this;
    m_repository.reset();
    m_extensionState.reset();
    m_dialogs.reset();
}

void AppCoordinator::quitApp()
{
    qCDebug(lcMain) << "[main]"
                    << "quitApp";
    m_wndManager->hideSeparatedWnds();
    m_wndManager->closeAllPinnedWnds();
    m_wndManager->hideMainWnd();
    m_dialogs->deleteDialogs();
    QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
}

void AppCoordinator::requestRestart()
{
    if (GlimApp* app = glimApp())
        app->setRestartOnExit(true);
    QTimer::singleShot(0, this, &AppCoordinator::quitApp);
}

void AppCoordinator::showBalloon(const QString& title, const QString& text, int ms)
{
    if (m_trayIcon)
        m_trayIcon->showBalloon(title, text, ms);
}

void AppCoordinator::onHookFailed()
{
    QMessageBox::critical(nullptr, tr("Error"), tr("Monitoring 'Space' key failed, can't proceed."), QMessageBox::Ok);
    qCDebug(lcMain) << "[main]"
                    << "Keyboard Hook Failed";
    quitApp();
}

// ---- deferred start-up -----------------------------------------------------------------------------------------

void AppCoordinator::delayInit()
{
    PathResolverRegistry& registry = PathResolverRegistry::instance();
    registry.registerResolver(std::make_unique<ArchiveEntryResolver>());
    CloudFileResolverHooks hooks;
    hooks.isCloudFile = [](const QString& path) { return isCloudPlaceholderFile(path); };
    hooks.isLoadingEnabled = [] { return SettingsHelper::instance()->getIni("Others/load_cloud_files").toBool(); };
    registry.registerResolver(std::make_unique<CloudFileResolver>(hooks));

    KeyboardHookController* kb = KeyboardHookController::instance();
    // Accessibility on, and the window in front watched, before the user first presses the trigger.
    explorers::StartAccessibleFileManagerReader();
    connect(kb, &KeyboardHookController::sigHookFailed, this, &AppCoordinator::onHookFailed);
    m_trigger->connectKeySource(kb);
    // Nautilus and Nemo ask the desktop's previewer for their Space.
    m_previewerRole->start();

    BorderlessClass::setSystemResumedCallback(
        [](const char* reason) { KeyboardHookController::instance()->onSystemResumed(QString::fromUtf8(reason)); });

    checkHotKey(SettingsHelper::instance()->getIni("Keyboard/get_focus").toString());
    QTimer::singleShot(0, this, &AppCoordinator::checkHelperExe);
    QTimer::singleShot(0, this, &AppCoordinator::runStartupSequence);

    m_updates->scheduleStartupCheck();

    SettingsHelper* s = settings();
    if (s && s->testWritePermission())
        return;
    if (isPortableMode()) {
        QTimer::singleShot(1000, this, [this] {
            showBalloon(tr("Warning"), tr("Portable directory is read-only. Please move Glim to a writable folder."));
        });
    } else {
        showBalloon(QStringLiteral("Error"),
                    QStringLiteral("Unable to write settings. Please check your permissions."));
    }
}

void AppCoordinator::runStartupSequence()
{
    m_runtime->runStartupSequence([this] { m_updates->checkVersion(); }, [this](bool) { finishStartup(); });
}

void AppCoordinator::finishStartup()
{
    m_started = true;
    // The command line's request, then the triggers that came meanwhile, then a first start's help picture: as when
    // the start-up ran in one go.
    m_trigger->setHeld(false, [this] {
        if (!m_cli)
            return;
        m_cli->parse(QCoreApplication::arguments(), true);
        qCDebug(lcMain) << "[main]"
                        << "init CL done";
    });
    if (m_helpAfterStart)
        QTimer::singleShot(0, this, &AppCoordinator::showFirstStartHelp);
}

void AppCoordinator::checkHelperExe() const
{
    const QString name = QString::fromStdString(glim::platform::nativeFileName("glimhelper.exe"));
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return;
    GLIM_ERROR(lcMain) << "helper missing" << path;
    const_cast<AppCoordinator*>(this)->showBalloon(
        tr("Required helper missing"), tr("%1 was not found. Some features may not work correctly.").arg(name));
}

void AppCoordinator::checkHotKey(const QString& keySequence)
{
    if (keySequence.isEmpty())
        return;
    glim::platform::GlobalHotKey probe;
    if (!probe.setShortcut(QKeySequence(keySequence)))
        showBalloon(tr("Register shortcut failed"), keySequence + tr(" is registered by other application."));
}

// ---- dialogs ---------------------------------------------------------------------------------------------------

BaseDlg* AppCoordinator::settingsFrame() const
{
    return m_dialogs->settingsFrame();
}

BaseDlg* AppCoordinator::aboutFrame() const
{
    return m_dialogs->aboutFrame();
}

void AppCoordinator::showSettingsDlg()
{
    m_dialogs->showSettingsDlg();
}

void AppCoordinator::onSettingsChanged(const DialogController::SettingsSnapshot& snapshot)
{
    QObject* holder = snapshot.holder;
    if (holder && (holder->property("data_reopen_now").toBool() || holder->property("data_reopen_delayed").toBool())) {
        requestRestart();
        return;
    }
    KeyboardHookController::instance()->reloadOptions();
    if (!holder)
        return;
    holder->deleteLater();
    if (!holder->property("data_accept").toBool())
        return;
    const QString language = settings() ? settings()->getLanguage() : QString();
    if (!language.isEmpty() && language != snapshot.language) {
        qCDebug(lcMain) << "[main]"
                        << "i18n changed" << snapshot.language << "->" << language;
        updateI18nNFont(true);
    }
    if (getThemeId() != currentTheme()) {
        qCDebug(lcMain) << "[main]"
                        << "changing theme from Settings" << getThemeId();
        QTimer::singleShot(0, this, &AppCoordinator::updateTheme);
    }
    const bool autoUpdate = SettingsHelper::instance()->getIni("auto_update").toBool();
    if (autoUpdate != snapshot.autoUpdate && autoUpdate) {
        qCDebug(lcMain) << "[main]"
                        << "update changed" << snapshot.autoUpdate << "->" << autoUpdate;
        QTimer::singleShot(0, m_updates.get(), &UpdateChecker::checkUpdatesSilently);
    }
    const QString focusKey = SettingsHelper::instance()->getIni("Keyboard/get_focus").toString();
    if (focusKey != snapshot.focusKey) {
        qCDebug(lcMain) << "[main]"
                        << "focus_key changed" << snapshot.focusKey << "->" << focusKey;
        checkHotKey(focusKey);
    }
    m_trayIcon->updateIcon();
    m_trayIcon->updateVisibility();
    if (MainWndShell* main = m_wndManager->mainWnd()) {
        if (MainWnd* mw = main->mainWnd())
            emit mw->sigUpdateShortcuts();
    }
    const QVariant reload = holder->property("data_viewer_reload");
    if (!reload.isValid() || !m_viewerManager)
        return;
    m_runtime->reloadViewers(reload.toBool());
}

void AppCoordinator::prepareForModalDlg(const int& code)
{
    m_dialogs->prepareForModalDlg(code);
}

void AppCoordinator::showAboutDlg()
{
    m_dialogs->showAboutDlg();
}

void AppCoordinator::showHelpDlg()
{
    m_dialogs->showHelpDlg();
}

void AppCoordinator::showFirstStartHelp()
{
    // Asked for by the version check, before the viewers are registered and the command line read.
    if (!m_started) {
        m_helpAfterStart = true;
        return;
    }
    const MainWndShell* main = m_wndManager ? m_wndManager->mainWnd() : nullptr;
    if (m_requestSeen || (main && main->isWndVisible())) {
        qCDebug(lcMain) << "[main]"
                        << "first start: no help picture, a request came first";
        return;
    }
    showHelpDlg();
}

void AppCoordinator::onOpenUrlFailed()
{
    showBalloon(QCoreApplication::applicationName(), tr("The system default application not found."));
}

bool AppCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ThemeChange && m_wndManager && watched == m_wndManager->mainWnd())
        QTimer::singleShot(0, this, &AppCoordinator::onOSThemeChanged);
    return QObject::eventFilter(watched, event);
}

// ---- theme, DPI, language --------------------------------------------------------------------------------------

void AppCoordinator::onOSDPIChanged()
{
    m_trayIcon->scheduleIconRefresh();
    qCDebug(lcMain) << "[main]"
                    << ">>> onOSDPIChanged";
    if (DpiHelper* dpi = DpiHelper::instance())
        dpi->clearCache();
    polishApplication();
    qCDebug(lcMain) << "[main]"
                    << "<<< onOSDPIChanged";
}

void AppCoordinator::onOSThemeChanged()
{
    qCDebug(lcMain) << "[main]"
                    << ">>> onOSThemeChanged";
    m_trayIcon->scheduleIconRefresh();
    if (SettingsHelper::instance()->getIni("Others/theme_name").toInt() != 2) {
        qCDebug(lcMain) << "[main]"
                        << "onOSThemeChanged return: not auto";
        return;
    }
    const int shown = currentTheme();
    const int wanted = getThemeId();
    if (shown == wanted) {
        qCDebug(lcMain) << "[main]"
                        << "onOSThemeChanged return: no change";
        return;
    }
    updateTheme();
    qCDebug(lcMain) << "[main]"
                    << "<<< onOSThemeChanged" << shown << wanted;
}

void AppCoordinator::updateTheme()
{
    const int id = getThemeId();
    if (GlimApp* app = glimApp())
        app->updateTheme(id);
    m_wndManager->updateTheme(id);
    m_dialogs->updateTheme(id);
}

void AppCoordinator::updateI18nNFont(bool show_error_msg)
{
    const GlimApp* app = glimApp();
    if (app && app->updateI18nNFont()) {
        if (m_wndManager)
            m_wndManager->updateI18nNFont();
        return;
    }
    GLIM_ERROR(lcMain) << "load translator failed.";
    if (show_error_msg) {
        QTimer::singleShot(0, this, [this] {
            showBalloon(QObject::tr("Update language failed"), QObject::tr("Please check your \"i18n\" folder."));
        });
    }
}
