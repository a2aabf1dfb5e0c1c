// GlimViewer: shows the one path of its command line in one ordinary application window and ends when the window
// hides.
#include "app/coordinator/extensionruntimepublisher.h"
#include "app/families/builtinfamilies.h"
#include "app/glimapp.h"
#include "app/viewercli.h"
#include "framework/resolvers/archiveentryresolver.h"
#include "framework/resolvers/cloudfileresolver.h"
#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/resolvers/pendingfileresolver.h"
#include "framework/viewermanager.h"
#include "framework/viewevent.h"
#include "platform/colorscheme.h"
#include "platform/core/fileaccess.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "platform/displaypluginpreload.h"
#include "platform/drivepaths.h"
#include "platform/fontpreload.h"
#include "platform/processheap.h"
#include "platform/qtmessagewindow.h"
#include "platform/terminationsignals.h"
#include "platform/thumbnails.h"
#include "plugins/extensionstateservice.h"
#include "services/buildinfo.h"
#include "services/crashreporter.h"
#include "services/logger.h"
#include "settings/plugininstalldir.h"
#include "settings/settingshelper.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitieslog.h"
#include "utilities/utilitiesprj.h"
#include "viewers/syshandler/shellextscan.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "windows/afterpaint.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndoptions.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// A window that shows no frame (hidden at once, or no screen) still ends the remarks library's hold this long after.
constexpr int kRemarksLoadFallbackMs = 1500;
// How long after the first frame the heap is trimmed: the start-up's workers (the text's highlighting, the remarks'
// load) are done by then, and what they freed is kept by the heap's pad for requests a settled window doesn't make.
constexpr int kHeapTrimAfterFirstFrameMs = 1000;

// Closes the crash reporter on every return path of main.
struct CrashReporterGuard {
    ~CrashReporterGuard() { closeCrashReporter(); }
};

// Waits at every return of main for a walk of the shell extensions started before the settings, if none took it.
struct ShellExtensionWalkGuard {
    ~ShellExtensionWalkGuard() { glim_syshandler::dropPrefetchedShellExtensions(); }
};

// The name the program was started by, for its messages to the terminal.
QString programName(char** argv)
{
    const QString name = argv && argv[0] ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
    return name.isEmpty() ? QStringLiteral("GlimViewer") : name;
}

// The log may go to a file only: what ends the program early is said where the caller sees it.
void tellCaller(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The arguments after the program path, as the application object would give them.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc && argv[i]; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Why a path can't be looked at, in words: "no such file or folder", or the system's reason when a folder on its way
// may not be entered (an existence check alone calls that missing too); empty when it can.
QString unreachableReason(const QString& path)
{
    const int error = glim::platform::accessError(QFile::encodeName(path).toStdString(), false);
    if (error == 0)
        return {};
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("no such file or folder");
    return QString::fromStdString(glim::platform::systemErrorText(error));
}

// A plain local path that can't be shown is known before any window or display is needed. Scheme texts and files
// still to come are left to the resolvers.
QString unreachableLocalPath(const ViewerCli& cli)
{
    if (cli.waitFile || cli.path.contains(QLatin1String("://")))
        return {};
    return unreachableReason(glim::platform::windowsFormToSlashes(cli.path));
}

// Why nothing was shown, in one line.
QString notShownReason(const QString& path, const PathRequest& request)
{
    if (request.isFile()) {
        const QString why = unreachableReason(request.naturalPath.isEmpty() ? request.raw : request.naturalPath);
        if (!why.isEmpty())
            return QStringLiteral("%1: %2").arg(path, why);
    }
    return QStringLiteral("%1: nothing could be shown").arg(path);
}

// Logs "first frame" once the window has painted for the first time and the frame has gone out.
class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(QWidget* window, const QElapsedTimer& sinceStart) : window_(window), sinceStart_(sinceStart)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && window_ &&
            static_cast<QWidget*>(watched)->window() == window_->window()) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    qCDebug(lcApp) << "[app]"
                                   << "first frame" << sinceStart_.elapsed() << "ms";
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    const QElapsedTimer& sinceStart_;
};

// GlimViewer has one window: what a viewer asks to open in a separate window (an archive entry, a folder item) goes
// to a running Glim, on a pool thread since that waits on another process. Without one the user is told so.
void openSeparatelyInGlim(const QPointer<MainWndShell>& window, const QString& path)
{
    QThreadPool::globalInstance()->start([window, path] {
        bool delivered = false;
        if (const glim::platform::WindowHandle glim = glim::platform::findWindow("GlimWindowClass")) {
            QByteArray text(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
            text.append(2, '\0');
            const glim::platform::SendResult r =
                glim::platform::sendMessage(glim, glim::platform::WM_COPYDATA, 0, CDC_NewPathSeparated,
                                            std::string_view(text.constData(), size_t(text.size())), 5000);
            delivered = r.ok();
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [window, path, delivered] {
            if (delivered) {
                qCDebug(lcApp) << "[app]"
                               << "separate request sent to Glim" << path;
                return;
            }
            GLIM_ERROR(lcApp) << glim_log::noquote << "separate request not delivered, Glim is not running:" << path;
            if (window)
                window->mainWnd()->showToast(QCoreApplication::translate(
                    "GlimViewer", "Glim is not running: start Glim to open this item in a window of its own."));
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer whole;
    whole.start();
    glim::platform::prepareProcessHeap();
    // Before the first thread: see there.
    glim::platform::preloadDisplayPlugin(argc, argv);
    preInitApplication();
    initCrashReporter(getDataDirPath(), QStringLiteral("Glim"), glim_core::buildinfo::version());
    CrashReporterGuard crashGuard;

    // The arguments are read before the application object exists: usage and errors need no display.
    const QString program = programName(argv);
    auto cli = std::make_unique<ViewerCli>();
    if (!parseViewerArgs(argumentsOf(argc, argv), *cli)) {
        const QString usage = viewerUsage(program);
        if (cli->help) {
            tellCaller(stdout, usage);
            return 0;
        }
        GLIM_ERROR(lcApp) << glim_log::noquote << cli->error;
        tellCaller(stderr, QStringLiteral("%1: %2").arg(program, cli->error));
        tellCaller(stderr, usage);
        return -1;
    }
    if (undecodableArguments(argc, argv).contains(cli->path)) {
        const QString why = undecodableNameReason();
        GLIM_ERROR(lcApp) << glim_log::noquote << "nothing to show for" << cli->path << why;
        tellCaller(stderr, QStringLiteral("%1: %2: %3").arg(program, cli->path, why));
        return -2;
    }
    if (const QString why = unreachableLocalPath(*cli); !why.isEmpty()) {
        GLIM_ERROR(lcApp) << glim_log::noquote << "nothing to show for" << cli->path << why;
        tellCaller(stderr, QStringLiteral("%1: %2: %3").arg(program, cli->path, why));
        return -2;
    }

    // The picture's decode is most of what a JPEG waits for: begun now, it runs beside the whole start-up.
    if (!cli->waitFile && !cli->path.contains(QLatin1String("://")))
        startEarlyPictureDecode(glim::platform::windowsFormToSlashes(cli->path));

    // Made beside the application object, settings, fonts and window set-up: the syntax repository (the text family
    // needs it before the first paint), the font configuration (the font database needs it before the first text),
    // the log's queue, the suffixes the thumbnailers take and the walk of the shell extensions (the system family's
    // registration waits for both). The read-only settings keep no suffix cache of the shell extensions, and those
    // settings come too late for the walk to end in time.
    glim_text::highlighting::prebuildBuiltinRepository({defaultTextThemeName(0), defaultTextThemeName(1)});
    glim::platform::preloadFontConfiguration();
    prepareLogQueue();
    glim::platform::prefetchThumbnailerSuffixes();
    glim_syshandler::startShellExtensionWalk();
    ShellExtensionWalkGuard walkGuard;
    QElapsedTimer step;
    step.start();
    auto app = std::make_unique<GlimApp>(argc, argv);
    qCDebug(lcApp) << "[app]"
                   << "ins" << step.restart() << "ms";

    BorderlessClass::setClassName(QStringLiteral("GlimViewerWindowClass"));
    // The first call decides: read-only for the whole run; the one inside initApp changes nothing.
    initSettingsHelper(false, 1);
    prefetchStartupQueries({readBuiltInViewerSuffixSources});
    app->initApp(argc, argv);
    // The module loads under the dynamic loader's lock, which this thread's window set-up would otherwise wait for.
    glim::platform::QtMessageWindow::prepareThread();
    // After the log is open: a module that can't be loaded says why in it, once for the run.
    preloadFamilyModuleFor(cli->path);
    // Ending on a termination signal runs the clean-up at the end of main; what a killed run left goes now.
    glim::platform::quitEventLoopOnTermination();
    glim::platform::enumWindows();
    qCDebug(lcApp) << "[app]"
                   << "app init" << step.restart() << "ms";
    // Nothing in the first frame needs the remarks library: it loads once the window has shown it, and only if a
    // store of remarks exists or something asks for one.
    initRemarksEngine(true);
    if (!app->updateI18nNFont())
        GLIM_ERROR(lcApp) << glim_log::noquote << "updateI18nNFont failed";
    app->setupApp();
    qCDebug(lcApp) << "[app]"
                   << "app setup" << step.restart() << "ms";

    PathResolverRegistry& registry = PathResolverRegistry::instance();
    registry.registerResolver(std::make_unique<ArchiveEntryResolver>());
    registry.registerResolver(std::make_unique<CloudFileResolver>(standardCloudFileHooks()));
    registry.registerResolver(std::make_unique<PendingFileResolver>(cli->waitTimeoutMs));

    auto repository = glim_text::highlighting::makeRepositoryHolder(getDataDirPath());

    // The extension state, read-only here: the refresh never writes the stored registry.
    auto extensionContext = std::make_unique<ExtensionServiceContext>();
    extensionContext->environment = QProcessEnvironment::systemEnvironment();
    extensionContext->programVersion = glim_core::buildinfo::version();
    const SettingsHelper* settings = SettingsHelper::instance();
    // The install root too, so that canonical packages pass the same containment checks as in Glim.
    if (settings->mainStore())
        extensionContext->installRoot = pluginInstallDir(settings->mainStore());
    auto extensionState = std::make_unique<ExtensionStateService>(settings->mainStore(), *extensionContext, 1);
    auto refreshResult = std::make_unique<ExtensionRefreshSummary>(extensionState->refresh());
    if (!refreshResult->errors.isEmpty())
        GLIM_ERROR(lcApp) << glim_log::noquote << "extension registry errors" << refreshResult->errors;

    installBuiltInViewerFamilies();
    auto viewerManager = std::make_unique<ViewerManager>(nullptr);
    viewerManager->loadBuiltInOnly(extensionState->currentState());
    glim_core::installFileTypeSuffixes();

    bool quitRequested = false;
    // The window takes its first title from the display name: set now, its description is written once.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("GlimViewer"));
    auto* shell = new MainWndShell;
    QPointer<MainWndShell> window(shell);
    shell->init(1);
    // The desktop's colour preference, when its first answer came after the style was made, or changes.
    if (auto* scheme = glim::platform::DesktopColorScheme::instance()) {
        QObject::connect(scheme, &glim::platform::DesktopColorScheme::changed, shell, [app = app.get(), shell] {
            const int id = getThemeId();
            if (id == app->theme())
                return;
            app->updateTheme(id);
            shell->updateTheme(id);
        });
    }
    shell->wndOptions()->setReceiverWnd(true);
    shell->setAppWindowMode(true);
    shell->midWidget()->setWindowTitle(QStringLiteral("GlimViewer"));
    if (auto* mw = shell->midWidget()->messageWindow())
        mw->setTitle("GlimViewer");
    shell->setExtensionState(extensionState.get());
    auto* remarksAfterFirstFrame = new AfterPaint(
        shell, [] { RemarkHelper::instance()->endHold(); }, kRemarksLoadFallbackMs, shell);
    remarksAfterFirstFrame->watch();
    auto* trimAfterFirstFrame = new AfterPaint(
        shell,
        [shell] {
            QTimer::singleShot(kHeapTrimAfterFirstFrameMs, shell, [] {
                // A JPEG's early decode no viewer took by now (the type shown by another family) is not kept; its
                // thread is joined on a worker.
                QThreadPool::globalInstance()->start([] { dropEarlyPictureDecode(); });
                QElapsedTimer took;
                took.start();
                const bool trimmed = glim::platform::trimProcessHeap();
                qCDebug(lcApp) << "[app]"
                               << "heap trimmed" << trimmed << took.nsecsElapsed() / 1000 << "us";
            });
        },
        kRemarksLoadFallbackMs, shell);
    trimAfterFirstFrame->watch();

    // With one window and no window manager, the window's commands end here.
    QObject::connect(shell, &BorderlessBtm::sigPropertyData, shell,
                     [window](int index, const QString& path, const QJsonArray& data) {
                         qCDebug(lcApp) << "[app]"
                                        << "property data" << index;
                         if (!window)
                             return;
                         ViewEvent e(ViewEvent::CT_PropertyData, QVariant(QVariantList{path, data}));
                         QCoreApplication::sendEvent(window->mainWnd(), &e);
                     });
    QObject::connect(shell, &MainWndShell::sigAfterHidden, app.get(), &QCoreApplication::quit);
    QObject::connect(shell, &BorderlessBtm::sigQuitRequested, shell, [&quitRequested, window](const QString& reason) {
        qCDebug(lcApp) << "[app]"
                       << "quit requested" << reason;
        if (window && window->isWndVisible())
            window->hideWnd(true);
        else
            quitRequested = true;
    });
    QObject::connect(shell, &BorderlessBtm::sigNewPathStandalone, shell, [](const QString& path, bool& handled) {
        qCDebug(lcApp) << "[app]"
                       << "ignoring GLIM_INVOKE_W32_STANDALONE in standalone viewer" << path;
        handled = false;
    });
    QObject::connect(shell, &BorderlessBtm::sigNewPathPinned, shell, [window](const QString& path, bool& handled) {
        qCDebug(lcApp) << "[app]"
                       << "sigNewPathPinned in viewer" << path;
        handled = window ? window->pinAndLoad(path) : false;
    });

    QObject::connect(shell->mainWnd(), &MainWnd::sigSeparateWnd, shell,
                     [window](const QString& path) { openSeparatelyInGlim(window, path); });

    if (cli->seekMs >= 0)
        shell->wndOptions()->setExtraProperties(
            {{QStringLiteral("standalone_seek_ms"), QVariant::fromValue(cli->seekMs)}});
    shell->setStandaloneMode();
    if (cli->readonly)
        shell->wndOptions()->setCopyOfSource(true);

    const PathRequest request = makePathRequest(cli->path);
    if (cli->waitFile)
        shell->loadPath(makePendingRequest(request.raw));
    else
        shell->loadPath(request);
    qCDebug(lcApp) << "[app]"
                   << "load" << step.restart() << "ms";

    int code = 0;
    if (quitRequested) {
        qCDebug(lcApp) << "[app]"
                       << "exiting before show (update quit)";
    } else if (shell->isWndVisible()) {
        if (cli->fullscreen)
            shell->showFullScreen();
        qCDebug(lcApp) << "[app]"
                       << "viewer up" << cli->readonly;
        FirstFrameProbe probe(shell, whole);
        code = app->exec();
    } else {
        GLIM_ERROR(lcApp) << glim_log::noquote << "nothing shown for" << cli->path;
        tellCaller(stderr, QStringLiteral("%1: %2").arg(program, notShownReason(cli->path, request)));
        code = -2;
    }

    // The window object itself stays until the process ends; only its native window goes now.
    if (window)
        window->midWidget()->destroyNativeWnd();
    // Entries extracted for this run must not outlive it, whether the window closed or a signal ended the loop.
    const bool cleaned = resetAutoDelDir();
    qCDebug(lcApp) << "[app]"
                   << "clean" << cleaned << getAutoDelDirPath();
    viewerManager.reset();
    refreshResult.reset();
    extensionState.reset();
    extensionContext.reset();
    repository.reset();
    cli.reset();
    // A request still on its way to Glim ends within its send time-out.
    QThreadPool::globalInstance()->waitForDone(6000);
    dropEarlyPictureDecode();
    app.reset();
    qCDebug(lcApp) << "[app]"
                   << "return" << code;
    return code;
}
