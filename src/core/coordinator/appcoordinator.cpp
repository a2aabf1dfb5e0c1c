#include "core/coordinator/appcoordinator.h"

#include "app/clihandler.h"
#include "app/glimapp.h"
#include "core/coordinator/compat.h"
#include "core/coordinator/extensionruntimepublisher.h"
#include "core/resolvers/archiveentryresolver.h"
#include "core/resolvers/cloudfileresolver.h"
#include "core/resolvers/pathrequest.h"
#include "core/resolvers/pathresolverregistry.h"
#include "core/viewermanager.h"
#include "explorers/commondlg.h"
#include "explorers/explorer.h"
#include "explorers/hookgate.h"
#include "explorers/keyboardhookcontroller.h"
#include "opt/updater/appupdater.h"
#include "platform/core/programnames.h"
#include "platform/foreground.h"
#include "platform/hotkey_x11.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagestore.h"
#include "settings/dialog/settingsdlg.h"
#include "settings/settingshelper.h"
#include "ui/aboutdlg.h"
#include "ui/borderless/borderlessbtm.h"
#include "ui/borderless/borderlessclass.h"
#include "ui/borderless/borderlessmid.h"
#include "ui/mainwnd.h"
#include "ui/mainwndshell.h"
#include "ui/systemtrayicon.h"
#include "ui/themes/apptheme.h"
#include "ui/widgets/basedlg.h"
#include "ui/wndmanager.h"
#include "ui/wndoptions.h"
#include "utilities/anihelper.h"
#include "utilities/dpihelper.h"
#include "utilities/errorlog.h"
#include "utilities/helpimage.h"
#include "utilities/utilitiesprj.h"
#include "viewers/text/highlighting/highlightingrepository.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSessionManager>
#include <QVersionNumber>
#include <QWindow>

#define COORD_ERROR GLIM_ERROR_LINE("src/core/appcoordinator")

namespace {

SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

void setIni(const char* key, const QVariant& value)
{
    if (SettingsHelper* s = settings())
        s->setIni(QString::fromLatin1(key), value);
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

// The preview window's content (its BorderlessBtm) is the window the user sees.
bool isVisibleWnd(MainWndShell* w)
{
    return w && w->isWndVisible();
}

} // namespace

bool isStoreEdition()
{
    return false;
}

bool isUpdaterEnabled()
{
    return !isStoreEdition();
}

void checkUpdatesHelper(bool withWindow)
{
    if (!isUpdaterEnabled()) {
        qDebug() << "[main]"
                 << "checkUpdatesHelper disabled, skip";
        return;
    }
    const QString version = QCoreApplication::applicationVersion();
    if (version == QLatin1String("0.0.1")) {
        qDebug() << "[main]"
                 << "skip checkUpdatesHelper" << version;
        return;
    }
    const SettingsHelper* s = settings();
    // The update hosts (primary, then fallback) are configured, not built in; without them the check reports that
    // no update address is set.
    const QStringList feeds = updateFeedUrls(getSetting("Updates/feed_hosts").toStringList(), s && s->isLanguageZhCN());
    AppUpdater::checkForUpdates(
        withWindow, version, feeds, getTempDirPath(), [](const QString& v) { setIni("Updates/skipped", v); },
        [](const QString& v) { return getSetting("Updates/skipped").toString() == v; });
    setIni("Updates/last_checked", QDateTime::currentSecsSinceEpoch());
}

AppCoordinator::AppCoordinator(QObject* parent) : QObject(parent)
{
    m_viewerManager = new ViewerManager();
    m_trayIcon = new SystemTrayIcon();
    qDebug() << "[main]" << this;

    // The syntax definitions: built-in, the user's data folder, later the package roots of the viewer registry.
    m_repository = glim_text::highlighting::makeRepositoryHolder(getDataDirPath());
    updateI18nNFont(true);

    // The main window's focus hot key ("Keyboard/get_focus") is a global shortcut of the desktop.
    MainWndShell::setFocusShortcutFactory(
        [](const QKeySequence& keys, QObject* parent, std::function<void()> onActivated) -> QObject* {
            auto* hotKey = new glim::platform::GlobalHotKey(parent);
            if (!hotKey->setShortcut(keys))
                qDebug() << "[main]"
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
    m_extensionState =
        std::make_unique<ExtensionStateService>(settings() ? settings()->mainStore() : nullptr, context, 0);
    m_wndManager->setExtensionState(m_extensionState.get());
    glim_core::installFileTypeSuffixes();

    m_cli = new CLIHandler(this);
    connect(this, &AppCoordinator::sigNewInsRequested, m_cli, &CLIHandler::onNewInsActivated);
    connect(m_cli, &CLIHandler::sigHideWnd, m_wndManager, &WndManager::hideMainWnd);
    connect(m_cli, &CLIHandler::sigShakeWnd, m_wndManager, &WndManager::waggleMainWnd);
    connect(m_cli, &CLIHandler::sigPreviewAFile, this, &AppCoordinator::onCommandLinePreview);
    connect(m_cli, &CLIHandler::sigShowTrayIcon, this, [this] {
        setIni("Others/hide_tray_icon", false);
        QTimer::singleShot(0, m_trayIcon, &SystemTrayIcon::updateVisibility);
        qDebug() << "[main]"
                 << "tray icon shown";
    });
    connect(m_cli, &CLIHandler::sigDuplicatedIns, this,
            [this] { showBalloon(QCoreApplication::applicationName(), tr("Glim is already running.")); });

    connect(m_trayIcon, &SystemTrayIcon::sigTriggered, this, &AppCoordinator::onTrayTriggered);
    connect(m_trayIcon, &SystemTrayIcon::sigQuit, this, &AppCoordinator::quitApp);
    connect(m_trayIcon, &SystemTrayIcon::sigSettingsClicked, this, &AppCoordinator::showSettingsDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigHelp, this, &AppCoordinator::showHelpDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigAboutClicked, this, &AppCoordinator::showAboutDlg);
    connect(m_trayIcon, &SystemTrayIcon::sigUpdateRequest, this, &AppCoordinator::checkUpdatesWithUi);
    connect(m_trayIcon, &SystemTrayIcon::sigOpenUrlFailed, this, &AppCoordinator::onOpenUrlFailed);
    connect(m_trayIcon, &SystemTrayIcon::sigStayOnTop, this, [this](bool on) {
        qDebug() << "[main]"
                 << "onWndStayOnTop" << on;
        m_wndManager->setStayOnTop(on);
        setIni("Others/stay_on_top", on);
    });

    m_trackingTimer.setInterval(kTrackingIntervalMs);
    connect(&m_trackingTimer, &QTimer::timeout, this, &AppCoordinator::onTriggeredByTimer);
    connect(m_wndManager, &WndManager::sigReceiverShown, &m_trackingTimer, [this] {
        if (getSetting("tracking_file").toBool())
            m_trackingTimer.start();
    });
    connect(m_wndManager, &WndManager::sigReceiverHidden, &m_trackingTimer, &QTimer::stop);

    QTimer::singleShot(0, this, &AppCoordinator::delayInit);
    qDebug() << "[main]" << this << "done";
}

AppCoordinator::~AppCoordinator()
{
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete m_wndManager;
    m_wndManager = nullptr;
    WndManager::setHookGate({});
    explorers::setReplyRouter({});
    delete m_viewerManager;
    m_viewerManager = nullptr;
    explorers::ShutdownHookHelper();
    qDebug() << "[main]"
             << "~" << this;
    m_repository.reset();
    m_extensionState.reset();
}

void AppCoordinator::quitApp()
{
    qDebug() << "[main]"
             << "quitApp";
    m_wndManager->hideSeparatedWnds();
    m_wndManager->closeAllPinnedWnds();
    m_wndManager->hideMainWnd();
    delete m_settingsFrame.data();
    delete m_aboutFrame.data();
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

// ---- triggers and tracking -------------------------------------------------------------------------------------

QString AppCoordinator::querySelectedPath()
{
    if (!isHookGateOpen())
        return {};
    const QString answer = explorers::GetSelectedPath();
    if (answer.isEmpty())
        return {};
    QFileInfo fi(answer);
    if (fi.isSymLink())
        fi.setFile(fi.symLinkTarget());
    return fi.absoluteFilePath();
}

void AppCoordinator::onHookActived(bool full_scr)
{
    if (!m_monotonic.isValid())
        m_monotonic.start();
    const qint64 now = m_clock ? m_clock() : m_monotonic.elapsed();
    if (m_lastTriggerMs >= 0 && now - m_lastTriggerMs < kTriggerDebounceMs) {
        qDebug() << "[main]"
                 << "triggered too fast";
        return;
    }
    m_lastTriggerMs = now;

    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (isVisibleWnd(receiver) && receiver->isForeground()) {
        if (getSetting("use_trigger_key_close").toBool())
            m_wndManager->hideReceiver();
        emit sigTriggerHandled(QString(), full_scr);
        return;
    }

    const QString path = querySelectedPath();
    if (path.isEmpty()) {
        emit sigTriggerHandled(QString(), full_scr);
        return;
    }

    if (!m_ignoredLoaded) {
        m_ignoredLoaded = true;
        for (const QString& e : getSetting("ignored_extensions").toStringList()) {
            const QString v = e.trimmed().toLower();
            if (!v.isEmpty())
                m_ignoredExtensions.insert(v);
        }
        if (!m_ignoredExtensions.isEmpty())
            qDebug() << "[main]"
                     << "ignored_extensions" << m_ignoredExtensions.values();
    }
    if (!m_ignoredExtensions.isEmpty()) {
        const QFileInfo fi(path);
        if (!fi.isDir()) {
            const QString suffix = fi.suffix().toLower();
            if (m_ignoredExtensions.contains(suffix)) {
                qDebug() << "[main]"
                         << "ignored" << suffix << "ignored_extensions";
                emit sigTriggerHandled(QString(), full_scr);
                return;
            }
        }
    }

    qDebug() << "[main]"
             << "trigger" << path << full_scr;
    m_wndManager->show(path, 1);

    if (full_scr) {
        MainWndShell* shown = m_wndManager->currentReceiver();
        if (isVisibleWnd(shown)) {
            if (WndOptions* o = shown->wndOptions())
                o->setPlacedByTrigger(true);
            QScreen* screen = shown->getScreen();
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen && shown->midWidget())
                shown->midWidget()->setGeometry(screen->geometry());
        }
    }
    emit sigTriggerHandled(path, full_scr);
}

void AppCoordinator::onTriggeredByTimer()
{
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (!isVisibleWnd(receiver)) {
        m_trackingTimer.stop();
        return;
    }
    if (!getSetting("tracking_file").toBool()) {
        m_trackingTimer.stop();
        return;
    }
    MainWndShell* main = m_wndManager->mainWnd();
    if ((main && main->isForeground()) || receiver->isForeground())
        return;
    const QString selected = querySelectedPath();
    if (selected.isEmpty())
        return;
    const PathRequest request = makePathRequest(selected);
    const QString& path = request.raw;
    if (const WndOptions* o = receiver->wndOptions()) {
        if (isSameFilePath(path, o->path()) || isSameFilePath(path, o->requestedPath()) ||
            isSameFilePath(path, o->containerPath()))
            return;
    }
    if (request.isSamePreview(receiver->pendingRequest()))
        return;
    qDebug() << "[main]"
             << "tracking" << path;
    m_wndManager->show(request, 2);
}

void AppCoordinator::onHookDeleteActived()
{
    MainWndShell* receiver = m_wndManager->currentReceiver();
    if (isVisibleWnd(receiver) && receiver->isForeground()) {
        const WndOptions* o = receiver->wndOptions();
        if (!o || o->isLoading())
            return;
        const QString path = o->path();
        m_wndManager->hideWndsShowingPath(path);
        m_wndManager->hideReceiver();
        QString trashed;
        const bool ok = !path.isEmpty() && QFile::moveToTrash(path, &trashed);
        qDebug() << "[main]"
                 << "onHookDeleteActived" << ok << path << trashed;
        return;
    }
    const QString path = querySelectedPath();
    if (path.isEmpty())
        return;
    const PathRequest request = makePathRequest(path);
    if (isShowingPath(receiver, request))
        m_wndManager->hideReceiver();
    m_wndManager->hideWndsShowingPath(request);
}

void AppCoordinator::onHookEscActived()
{
    m_wndManager->hideReceiver();
}

void AppCoordinator::onHookFailed()
{
    QMessageBox::critical(nullptr, tr("Error"), tr("Monitoring 'Space' key failed, can't proceed."), QMessageBox::Ok);
    qDebug() << "[main]"
             << "Keyboard Hook Failed";
    quitApp();
}

void AppCoordinator::onTrayTriggered(bool is_mid)
{
    if (!isHookGateOpen())
        return;
    if (!explorers::IsForegroundSupported()) {
        const explorers::WindowHandle h = explorers::EnumTopWindows();
        if (!h)
            return;
        glim::platform::setForegroundWindow(h);
    }
    emit KeyboardHookController::instance()->sigKeyPressed(is_mid);
}

void AppCoordinator::onCommandLinePreview(const PathRequest& request)
{
    if (isHookGateOpen())
        m_wndManager->show(request, 3);
}

// ---- deferred start-up -----------------------------------------------------------------------------------------

void AppCoordinator::delayInit()
{
    PathResolverRegistry& registry = PathResolverRegistry::instance();
    registry.registerResolver(std::make_unique<ArchiveEntryResolver>());
    CloudFileResolverHooks hooks;
    hooks.isCloudFile = [](const QString& path) { return isCloudPlaceholderFile(path); };
    hooks.isLoadingEnabled = [] { return getSetting("Others/load_cloud_files").toBool(); };
    registry.registerResolver(std::make_unique<CloudFileResolver>(hooks));

    KeyboardHookController* kb = KeyboardHookController::instance();
    connect(kb, &KeyboardHookController::sigHookFailed, this, &AppCoordinator::onHookFailed);
    connect(kb, &KeyboardHookController::sigKeyPressed, this, &AppCoordinator::onHookActived, Qt::QueuedConnection);
    connect(kb, &KeyboardHookController::sigDeleteKeyPressed, this, &AppCoordinator::onHookDeleteActived,
            Qt::QueuedConnection);
    connect(kb, &KeyboardHookController::sigESCKeyPressed, this, &AppCoordinator::onHookEscActived,
            Qt::QueuedConnection);

    BorderlessClass::setSystemResumedCallback(
        [](const char* reason) { KeyboardHookController::instance()->onSystemResumed(QString::fromUtf8(reason)); });

    checkHotKey(getSetting("Keyboard/get_focus").toString());
    QTimer::singleShot(0, this, &AppCoordinator::checkHelperExe);
    QTimer::singleShot(0, this, &AppCoordinator::runStartupSequence);

    if (isUpdaterEnabled() && getSetting("auto_update").toBool()) {
        QTimer::singleShot(60000, this, [this] {
            if (isCheckedOnce())
                qDebug() << "[main]"
                         << "skip checkUpdates: isCheckedOnce";
            else
                checkUpdatesSilently();
        });
    }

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
    QSettings* store = settings() ? settings()->mainStore() : nullptr;
    glim_core::ExtensionRuntimePublisher::runStartupSequence(
        [store] {
            PluginPackageStore packages(store);
            const PackageTransactionResult recovered = packages.recoverTransaction();
            if (recovered.outcome == PackageTransactionOutcome::Failed) {
                COORD_ERROR << "plugin package recovery blocked:" << recovered.message;
                return false;
            }
            if (!recovered.message.isEmpty())
                qDebug() << "[main]"
                         << "plugin package recovery warning:" << recovered.message;
            return true;
        },
        [this] { checkVersion(); },
        [store] {
            PluginPackageStore packages(store);
            for (const QString& folder : packages.candidateDirectories()) {
                QStringList errors;
                if (!packages.recoverCandidate(folder, &errors)) {
                    for (const QString& e : std::as_const(errors))
                        COORD_ERROR << "plugin package candidate recovery blocked:" << e;
                }
            }
            return true;
        },
        [this] {
            reloadExtensionState();
            const glim_core::RuntimeSwitchResult switched =
                glim_core::ExtensionRuntimePublisher::switchRuntime(*m_wndManager, *m_viewerManager, *m_extensionState);
            if (!switched.switched) {
                COORD_ERROR << "plugin runtime switch failed on startup:" << switched.errors.join(QStringLiteral("; "));
                return false;
            }
            for (const QString& e : cleanPackageCandidates(switched.protection.retainedPackages))
                qDebug() << "[main]"
                         << "cleaner error on startup:" << e;
            return true;
        },
        [this] { m_viewerManager->loadBuiltInOnly(nullptr); });
    if (m_cli) {
        m_cli->parse(QCoreApplication::arguments(), true);
        qDebug() << "[main]"
                 << "init CL done";
    }
}

void AppCoordinator::reloadExtensionState()
{
    QSettings* store = settings() ? settings()->mainStore() : nullptr;
    const PluginPackageStore packages(store);
    const QList<PackageCandidate> candidates = packages.readCandidates();
    const QList<PendingDeletion> deletions = packages.readPendingDeletions();
    const QList<ExtensionRegistryReference> references = ExtensionRegistry(store, 0).loadReferences();
    const QString installRoot = getSetting("Plugins/install_dir").toString();
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.installRoot = installRoot;
    context.inventory = scanInstalledPackages(installRoot, references, deletions, candidates);
    m_extensionState->reload(context);
}

QStringList AppCoordinator::cleanPackageCandidates(const QStringList& retainedPackages)
{
    PluginPackageStore packages(settings() ? settings()->mainStore() : nullptr);
    glim_plugin::PluginPackageCleaner cleaner;
    QStringList errors;
    for (const QString& folder : packages.candidateDirectories()) {
        QStringList folderErrors;
        if (!cleaner.cleanCandidate(folder, m_extensionState->references(), retainedPackages, packages, &folderErrors))
            errors += folderErrors;
    }
    return errors;
}

void AppCoordinator::checkVersion()
{
    setIni("Others/app_path", QCoreApplication::applicationFilePath());
    const QString stored = getSetting("Others/version").toString();
    const QString running = QCoreApplication::applicationVersion();
    qDebug() << "[main]"
             << "checkVersion" << stored << running;
    if (stored == running)
        return;
    if (stored.isEmpty()) {
        // The version check runs before the startup sequence registers the viewers: show the help picture once
        // they are there, so that the picture viewer shows it.
        QTimer::singleShot(0, this, &AppCoordinator::showHelpDlg);
        showBalloon(QCoreApplication::applicationName(), tr("Application started."), 30000);
        setIni("Plugins/schema", 3);
    } else {
        const QVersionNumber old = QVersionNumber::fromString(stored);
        const QVersionNumber now = QVersionNumber::fromString(running);
        if (old.isNull() || now.isNull()) {
            COORD_ERROR << "unparsable version" << stored << running;
        } else if (old == QVersionNumber(0, 0, 1)) {
            qDebug() << "+++++++++++++++++++++++"
                     << "dev version" << stored << "->" << running;
        } else if (QVersionNumber::compare(old, now) < 0) {
            qDebug() << "+++++++++++++++++++++++"
                     << "first time after updates" << stored << "->" << running;
            showBalloon(QCoreApplication::applicationName() + QLatin1Char(' ') + running,
                        tr("Like Glim?") + QLatin1Char(' ') + tr("Please share with your friends."));
            setIni("Others/whatsnew", 0);
            if (!migrateSettings(old)) {
                COORD_ERROR << "migration failed for version" << stored
                            << "- keeping previous version string to retry next time";
                return;
            }
        } else {
            qDebug() << "+++++++++++++++++++++++"
                     << "downgrade" << stored << "->" << running;
        }
    }
    setIni("Others/version", running);
}

void AppCoordinator::checkHelperExe() const
{
    const QString name = QString::fromStdString(glim::platform::nativeFileName("glimhelper.exe"));
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return;
    COORD_ERROR << "helper missing" << path;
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

void AppCoordinator::checkUpdatesSilently()
{
    checkUpdatesHelper(false);
}

void AppCoordinator::checkUpdatesWithUi()
{
    checkUpdatesHelper(true);
}

// ---- dialogs ---------------------------------------------------------------------------------------------------

template <class T> BaseDlg* AppCoordinator::createDialog(T** dialog, const QString& title)
{
    auto* frame = new BaseDlg(title, nullptr);
    *dialog = new T(nullptr);
    frame->setContentWidget(*dialog);
    (*dialog)->setProperty("BaseDlg", QVariant::fromValue(frame));
    return frame;
}

namespace {

void showCentred(BaseDlg* frame)
{
    frame->move(-10000, -10000);
    frame->show();
    QTimer::singleShot(0, frame, [frame] {
        QWindow* handle = frame->windowHandle();
        QScreen* screen = handle ? handle->screen() : nullptr;
        if (handle && screen)
            centerWidgetIn(frame, screen->availableGeometry());
    });
}

void bringToFront(QWidget* frame)
{
    frame->activateWindow();
    frame->raise();
    Ani::ShakeWindow(frame, 420);
}

} // namespace

void AppCoordinator::showSettingsDlg()
{
    if (m_settingsFrame) {
        bringToFront(m_settingsFrame);
        return;
    }
    auto* disabler = new ScopedHookDisabler(this);
    prepareForModalDlg(0);
    reloadExtensionState();
    auto* holder = new QObject(this);
    SettingsDlg* dlg = nullptr;
    BaseDlg* frame = createDialog(&dlg, tr("Settings"));
    m_settingsFrame = frame;
    disabler->setParent(frame);
    connect(dlg, &SettingsDlg::sigReopenNow, this, [holder] { holder->setProperty("data_reopen_now", true); });
    connect(dlg, &SettingsDlg::sigReopenAfterClose, this,
            [holder] { holder->setProperty("data_reopen_delayed", true); });
    connect(dlg, &SettingsDlg::sigAccepted, this, [holder] { holder->setProperty("data_accept", true); });
    connect(dlg, &SettingsDlg::sigViewerReloadNeeded, this,
            [holder](bool runtime) { holder->setProperty("data_viewer_reload", runtime); });
    SettingsSnapshot snapshot;
    snapshot.holder = holder;
    snapshot.language = settings() ? settings()->getLanguage() : QString();
    snapshot.focusKey = getSetting("Keyboard/get_focus").toString();
    snapshot.autoUpdate = getSetting("auto_update").toBool();
    connect(frame, &QObject::destroyed, this, [this, snapshot] { onSettingsChanged(snapshot); });
    dlg->setExtensionServices(m_extensionState->currentSnapshot(), m_extensionState.get(),
                              m_extensionState->retainedReferences());
    dlg->retranslateNav();
    showCentred(frame);
}

void AppCoordinator::onSettingsChanged(const SettingsSnapshot& snapshot)
{
    m_settingsFrame = nullptr;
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
        qDebug() << "[main]"
                 << "i18n changed" << snapshot.language << "->" << language;
        updateI18nNFont(true);
    }
    if (getThemeId() != currentTheme()) {
        qDebug() << "[main]"
                 << "changing theme from Settings" << getThemeId();
        QTimer::singleShot(0, this, &AppCoordinator::updateTheme);
    }
    const bool autoUpdate = getSetting("auto_update").toBool();
    if (autoUpdate != snapshot.autoUpdate && autoUpdate) {
        qDebug() << "[main]"
                 << "update changed" << snapshot.autoUpdate << "->" << autoUpdate;
        QTimer::singleShot(0, this, &AppCoordinator::checkUpdatesSilently);
    }
    const QString focusKey = getSetting("Keyboard/get_focus").toString();
    if (focusKey != snapshot.focusKey) {
        qDebug() << "[main]"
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
    if (reload.toBool()) {
        reloadExtensionState();
        const glim_core::RuntimeSwitchResult switched =
            glim_core::ExtensionRuntimePublisher::switchRuntime(*m_wndManager, *m_viewerManager, *m_extensionState);
        if (!switched.switched) {
            qDebug() << "[main]"
                     << "package runtime switch deferred:";
            for (const QString& e : switched.errors)
                qDebug() << "[main]" << e;
        }
        for (const QString& e : cleanPackageCandidates(switched.protection.retainedPackages))
            qWarning() << "[AppCoordinator] cleaner error on refresh:" << e;
    } else {
        glim_core::ExtensionRuntimePublisher::refreshAndPublish(*m_wndManager, *m_viewerManager, *m_extensionState,
                                                                false);
    }
}

void AppCoordinator::prepareForModalDlg(const int& code)
{
    if (code != 3) {
        m_wndManager->hideSeparatedWnds();
        m_wndManager->closeAllPinnedWnds();
        m_wndManager->hideMainWnd();
    }
    if (code != 1 && m_aboutFrame)
        m_aboutFrame->close();
}

void AppCoordinator::showAboutDlg()
{
    if (m_aboutFrame) {
        bringToFront(m_aboutFrame);
        return;
    }
    prepareForModalDlg(1);
    AboutDlg* dlg = nullptr;
    BaseDlg* frame = createDialog(&dlg, tr("About"));
    m_aboutFrame = frame;
    connect(frame, &QObject::destroyed, this, [this] { m_aboutFrame = nullptr; });
    connect(dlg, &AboutDlg::sigOpenUrlFailed, this, &AppCoordinator::onOpenUrlFailed);
    frame->move(-10000, -10000);
    dlg->init();
    showCentred(frame);
}

void AppCoordinator::showHelpDlg()
{
    prepareForModalDlg(3);
    const QString path = QDir(getAutoDelDirPath()).filePath(QStringLiteral("Help.jpg"));
    double ratio = 1.0;
    if (MainWndShell* main = m_wndManager->mainWnd(); main && main->wndOptions())
        ratio = main->wndOptions()->devicePixelRatio();
    if (generateHelpImg(ratio, currentTheme(), path) || QFile::exists(path)) {
        m_wndManager->show(makeFileRequest(path), 3);
        return;
    }
    COORD_ERROR << "generate help img failed:" << path;
    showBalloon(QCoreApplication::applicationName(), tr("Failed to generate help image"));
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
    qDebug() << "[main]"
             << ">>> onOSDPIChanged";
    if (DpiHelper* dpi = DpiHelper::instance())
        dpi->clearCache();
    polishApplication();
    qDebug() << "[main]"
             << "<<< onOSDPIChanged";
}

void AppCoordinator::onOSThemeChanged()
{
    qDebug() << "[main]"
             << ">>> onOSThemeChanged";
    m_trayIcon->scheduleIconRefresh();
    if (getSetting("Others/theme_name").toInt() != 2) {
        qDebug() << "[main]"
                 << "onOSThemeChanged return: not auto";
        return;
    }
    const int shown = currentTheme();
    const int wanted = getThemeId();
    if (shown == wanted) {
        qDebug() << "[main]"
                 << "onOSThemeChanged return: no change";
        return;
    }
    updateTheme();
    qDebug() << "[main]"
             << "<<< onOSThemeChanged" << shown << wanted;
}

void AppCoordinator::updateTheme()
{
    const int id = getThemeId();
    if (GlimApp* app = glimApp())
        app->updateTheme(id);
    m_wndManager->updateTheme(id);
    if (m_aboutFrame) {
        if (auto* dlg = qobject_cast<AboutDlg*>(m_aboutFrame->contentWidget()))
            dlg->updateTheme(id);
    }
    if (m_settingsFrame) {
        if (auto* dlg = qobject_cast<SettingsDlg*>(m_settingsFrame->contentWidget()))
            dlg->updateTheme(id);
    }
}

void AppCoordinator::updateI18nNFont(bool show_error_msg)
{
    const GlimApp* app = glimApp();
    if (app && app->updateI18nNFont()) {
        if (m_wndManager)
            m_wndManager->updateI18nNFont();
        return;
    }
    COORD_ERROR << "load translator failed.";
    if (show_error_msg) {
        QTimer::singleShot(0, this, [this] {
            showBalloon(QObject::tr("Update language failed"), QObject::tr("Please check your \"i18n\" folder."));
        });
    }
}
