#include "app/glimapp.h"
#include "utilities/utilitieslog.h"

#include "app/clihandler.h"
#include "app/singleinstance.h"
#include "explorers/keyboardhookcontroller.h"
#include "external/utils/winadminaccess.h"
#include "platform/colorscheme.h"
#include "platform/core/programnames.h"
#include "platform/displayloss.h"
#include "platform/fontpreload.h"
#include "platform/graphicsdevice.h"
#include "platform/helperplacement.h"
#include "platform/sessionbus.h"
#include "platform/shell.h"
#include "services/buildinfo.h"
#include "services/logger.h"
#include "services/placeholders.h"
#include "settings/languagefiles.h"
#include "settings/settingshelper.h"
#include "settings/settingslocations.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/builtinpng.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/materialtooltip.h"
#include "uikit/widgets/textinputfocus.h"
#include "utilities/ownedremoval.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "utilities/widgetscreenshot.h"

#include "glimwebsite.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <atomic>
#include <future>

namespace {

void logIconFont(int id)
{
    if (id < 0)
        GLIM_ERROR(lcApp) << "icon font cannot be loaded!";
    else
        qCDebug(lcApp) << "[app]"
                       << "icon font added" << id;
}

QString glimHelperPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QString::fromStdString(glim::platform::nativeFileName("glimhelper.exe"));
}

// The helper outlives this process: it must not hold on to (or write into) our standard streams, which the parent
// may close as soon as we exit.
bool startHelperDetached(const QStringList& args)
{
    QProcess helper;
    helper.setProgram(glimHelperPath());
    helper.setArguments(args);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    return helper.startDetached();
}

} // namespace

// ---- before the application object --------------------------------------------------------------------------------

void preInitApplication()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING", "1");

    // Qt's offscreen platform draws with OpenGL through the X server named by DISPLAY when there is one: a process
    // that shows nothing there would still talk to it, load its GL driver and behave otherwise than without a desktop
    // around. Offscreen stays off every display.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");

    // Every variable the process adds is added here, before it starts a thread: adding one may move the
    // environment's table, and libraries read that table without Qt's lock. The media viewer sets this one for the
    // rest of the process when it first starts, and the web engine's graphics set-up sets the second whenever it
    // starts; then each only replaces the value.
    qputenv("XA2_SHARED", "0");
    qputenv("force_s3tc_enable", "true");
    glim::platform::skipOpenGLThreadProbe();
    glim::platform::holdSessionBusAutolaunch();

    QGuiApplication::setDesktopSettingsAware(false);
    // No Qt::AA_ShareOpenGLContexts: it would set up OpenGL in every process at start. The shared context is made
    // when the first view that draws with OpenGL is (glim_util::canUseOpenGL).
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    // The web site's host, which the about dialog links to.
    QCoreApplication::setOrganizationDomain(QLatin1String(glim_site::kWebHost));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Glim"));
    QCoreApplication::setApplicationVersion(glim_core::buildinfo::version());
    setThemeNameProvider(
        [] { return app_theme::currentTheme() == 1 ? QStringLiteral("dark") : QStringLiteral("light"); });

    QApplication::setEffectEnabled(Qt::UI_FadeMenu);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip);
    QApplication::setEffectEnabled(Qt::UI_AnimateToolBox);

    registerResourceBundles();

    const QString data = getDataDirPath();
    if (!QFileInfo::exists(data))
        QDir().mkpath(data);
}

namespace {

// The start-up worker, until the application object has waited for it.
std::shared_future<void>& startupWork()
{
    static std::shared_future<void> work;
    return work;
}

} // namespace

void prefetchStartupQueries(const QList<std::function<void()>>& then)
{
    // The font database locks itself; the first font used on this thread waits for the worker if it is not done.
    // The application object waits for the workers before its GUI part goes. A font configuration read ahead is
    // awaited first, so that the database finds it instead of reading it again. The icon font is added there too, so
    // that the user-interface thread waits neither for the configuration nor for the font; iconFont() waits for it.
    // The other queries go on a second worker: behind the fonts they came after the first caller had asked for them.
    const bool iconFont = app_theme::claimIconFontRegistration();
    struct Workers {
        std::promise<void> done;
        std::atomic<int> left{0};
        void finished()
        {
            if (left.fetch_sub(1) == 1)
                done.set_value();
        }
    };
    auto workers = std::make_shared<Workers>();
    workers->left = then.isEmpty() ? 1 : 2;
    startupWork() = workers->done.get_future().share();
    const int starter = glim::platform::currentProcessor();
    if (!then.isEmpty()) {
        QThreadPool::globalInstance()->start([then, workers, starter] {
            glim::platform::leaveProcessor(starter);
            for (const auto& work : then) {
                if (work)
                    work();
            }
            workers->finished();
        });
    }
    QThreadPool::globalInstance()->start([iconFont, workers, starter] {
        glim::platform::leaveProcessor(starter);
        glim::platform::awaitFontConfiguration();
        if (iconFont)
            logIconFont(app_theme::registerIconFont());
        QFontDatabase::families();
        // The default font's fallback families, fontconfig's sort of every font and the slowest part of a font's
        // first load: the font database keeps them for every thread, so the first widget's font finds them ready.
        QFontMetricsF(QGuiApplication::font()).height();
        workers->finished();
    });
}

// ---- application object -------------------------------------------------------------------------------------------

GlimApp::GlimApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // Before anything in the process asks for the session bus: without one, none is started on our behalf.
    if (glim::platform::preventSessionBusAutolaunch())
        qCDebug(lcApp) << "[app]"
                       << "no session bus";
    // Asked at once, whatever the theme setting (not read yet), and never waited for: a portal that D-Bus must start
    // first answers a few hundred milliseconds later, while the settings and the window are set up, and the theme
    // follows the answer when it comes after the style was made.
    glim::platform::DesktopColorScheme::instance();
}

GlimApp::~GlimApp()
{
    // The worker uses the font database, which needs the GUI application: a run that ends early (a restart with
    // other rights) must not take the application away under it. Qt waits for the global pool only once the GUI part
    // is gone.
    if (startupWork().valid())
        startupWork().wait();
    destroySettingsHelper();
    qCDebug(lcApp) << "[app]"
                   << "~GlimApp";
    shutdownLogger();
}

void ensureFolder(const QString& path, const QString& label)
{
    if (QFileInfo::exists(path))
        return;
    const bool ok = QDir().mkpath(path);
    qCDebug(lcApp) << "[app]" << qUtf8Printable(label) << "new:" << path << ok;
}

void ensureAppFolders()
{
    ensureFolder(getTempDirPath(), QStringLiteral("temp path"));
    ensureFolder(getDataDirPath(), QStringLiteral("data path"));
    ensureFolder(getPluginDirPath(), QStringLiteral("def plugin path"));
}

void initSettingsHelper(bool uwp, int mode)
{
    SettingsHelper::init(uwp, mode);
}

void destroySettingsHelper()
{
    // The settings object lives until the process ends; what must happen before the log closes is that both stores
    // reach the disk.
    const SettingsHelper* settings = SettingsHelper::instance();
    if (settings->userStore())
        settings->userStore()->sync();
    if (settings->mainStore())
        settings->mainStore()->sync();
}

static void sayLastWordsWithoutDisplay()
{
    // The settings are the main thread's; elsewhere they may be in the middle of a change.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        destroySettingsHelper();
    shutdownLogger();
}

bool logDisabledByArgs(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("-l"))
            return true;
    }
    return false;
}

void initLog(int argc, char** argv)
{
    if (logDisabledByArgs(argc, argv))
        return;
    setupLogger(getTempDirPath() + QStringLiteral("glim.log"));
}

void setWindowIconSoon(QObject* owner)
{
    // Decoded on a pool thread: the first image read also makes Qt index its image plug-ins. Windows made before it
    // arrives take it then.
    auto* watcher = new QFutureWatcher<QImage>(owner);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [watcher] {
        const QImage image = watcher->result();
        if (!image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
        else
            GLIM_ERROR(lcApp) << "the window icon can't be read";
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([] { return readBuiltInPng(QStringLiteral("://icons/32.png")); }));
}

void GlimApp::initApp(int argc, char** argv)
{
    ensureAppFolders();
    cleanOldScreenshots();
    setWindowIconSoon(this);
    initSettingsHelper(false, 0);
    initLog(argc, argv);
    glim::platform::endAtOnceWhenDisplayBreaks(sayLastWordsWithoutDisplay);
    const SettingsHelper* settings = SettingsHelper::instance();
    qCDebug(lcApp) << "[app]"
                   << "ini" << (settings->mainStore() ? settings->mainStore()->fileName() : QString())
                   << getUserIniPath();
}

void GlimApp::setupApp()
{
    installEventFilter(this);
    qCDebug(lcApp) << "[app]"
                   << "desktop" << (isRunningAsAdmin() ? "*privileged*" : "") << (isPortableMode() ? "portable" : "")
                   << QLocale::system() << QSysInfo::prettyProductName() << QSysInfo::kernelVersion() << qVersion()
                   << glim_core::buildinfo::compilerVersion() << glim_core::buildinfo::languageLevel()
                   << glim_core::buildinfo::timeStamp() << glim_core::buildinfo::revision();
    qCDebug(lcApp) << "[app]"
                   << "main thread" << QThread::currentThreadId() << "pid" << QCoreApplication::applicationPid();
    qCDebug(lcApp) << "[app]"
                   << "module: UPDATER" << true;
    qCDebug(lcApp) << "[app]"
                   << "built for Desktop";
    qCDebug(lcApp) << "[app]"
                   << "exe path" << QCoreApplication::applicationFilePath();
    qCDebug(lcApp) << "[app]"
                   << "temp path" << getTempDirPath();
    qCDebug(lcApp) << "[app]"
                   << "data path" << getDataDirPath();
    qCDebug(lcApp) << "[app]"
                   << "def plugin path" << getPluginDirPath();

    // Asked for only where the style needs it: a desktop's answer about its colours comes over the session bus
    // while the start-up does the rest.
    m_theme = getThemeId();
    auto* style = new MaterialStyle();
    style->applyTheme(MaterialStyle::Theme(m_theme));
    QApplication::setStyle(style);
}

bool isExpiredTempFile(const QString& fileName, const QDateTime& created, const QDateTime& now, int days)
{
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    return base.size() == 32 && created.isValid() && created.addDays(days) <= now;
}

void GlimApp::cleanTempFiles()
{
    const bool reset = resetAutoDelDir();
    qCDebug(lcApp) << "[app]"
                   << "clean" << reset << getAutoDelDirPath();

    bool isNumber = false;
    const int days = SettingsHelper::instance()->getIni("temp_file_expire_days").toInt(&isNumber);
    sweepTempFolder(getTempDirPath(), isNumber ? days : 0, QDateTime::currentDateTime());

    if (QSettings* main = SettingsHelper::instance()->mainStore())
        main->sync();
}

void sweepTempFolder(const QString& temp, int days, const QDateTime& now)
{
    if (days <= 0)
        days = 21;
    const QDir dir(temp);
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.json")}, QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const bool ok = fi.isFile() && !fi.isSymLink() ? removeOwnedFile(fi.absoluteFilePath(), temp) : false;
        qCDebug(lcApp) << "[app]"
                       << "rm json" << ok << fi.absoluteFilePath();
    }
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // Where the file system keeps no birth time the last change stands in; either way the earlier one counts.
        QDateTime created = fi.birthTime();
        const QDateTime modified = fi.lastModified();
        if (!created.isValid() || (modified.isValid() && modified < created))
            created = modified;
        if (!isExpiredTempFile(fi.fileName(), created, now, days))
            continue;
        const bool ok = removeOwnedFile(fi.absoluteFilePath(), temp);
        qCDebug(lcApp) << "[app]"
                       << "rm expired" << ok << fi.absoluteFilePath();
    }
}

bool GlimApp::eventFilter(QObject* watched, QEvent* event)
{
    return filterApplicationEvent(watched, event);
}

bool filterApplicationEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave: {
        MaterialToolTip* tip = MaterialToolTip::instance();
        if (tip && tip->isVisible())
            tip->hide();
        return false;
    }
    case QEvent::ContextMenu: {
        for (QWidget* w = qobject_cast<QWidget*>(watched); w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String("MainWnd"))
                return false;
        }
        return true;
    }
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        MaterialToolTip::showTextAt(help->globalPos(), widget->toolTip(), widget, -1);
        return true;
    }
    default:
        return false;
    }
}

// ---- instance, elevation, restart ---------------------------------------------------------------------------------

bool isDecodableArgument(const char* arg)
{
    const QByteArray bytes(arg);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QStringList undecodableArguments(int argc, char** argv)
{
    QStringList names;
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (!isDecodableArgument(argv[i]))
            names << QFile::decodeName(argv[i]);
    }
    return names;
}

QString undecodableNameReason()
{
    return QStringLiteral("its name is not valid UTF-8, and only UTF-8 names can be opened");
}

bool checkDuplicateInstance(const QStringList& args)
{
    if (!isAppExist4Uwp(QStringLiteral("Glim")))
        return true;
    // The running instance has its own current folder: relative paths are resolved here, where they were given.
    QString failure;
    forwardArgsToFirstInstance(QStringLiteral("GlimWindowClass"), absoluteArguments(args, QDir::currentPath()),
                               &failure);
    qCDebug(lcApp) << "[app]"
                   << "duplicate ins" << args;
    // The log of this short run goes to the default output only; whoever started it must learn that the command
    // line was lost.
    if (!failure.isEmpty()) {
        const QByteArray line = QStringLiteral("Glim: another instance runs but did not take the command line (%1)\n")
                                    .arg(failure)
                                    .toLocal8Bit();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }
    return false;
}

bool isRunningAsAdmin()
{
    return hasAdminRights();
}

bool isPrivilegeMatched()
{
    const bool wanted = SettingsHelper::instance()->getIni("Others/run_as_admin").toBool();
    const bool elevated = isRunningAsAdmin();
    qCDebug(lcApp) << "[app]"
                   << "isPrivilegeMatched" << wanted << elevated;
    if (wanted && !elevated) {
        qCDebug(lcApp) << "[app]"
                       << "isPrivilegeMatched admin need";
        return false;
    }
    if (!wanted && elevated)
        qCDebug(lcApp) << "[app]"
                       << "isPrivilegeMatched admin remove, ignore";
    return true;
}

bool restartWithPrivilege(bool admin)
{
    const bool ok = startHelperDetached({QStringLiteral("0"), admin ? QStringLiteral("6") : QStringLiteral("7")});
    qCDebug(lcApp) << "[app]"
                   << "restart with privilege" << admin << ok;
    return ok;
}

bool restartViaHelper()
{
    const bool ok = startHelperDetached({QStringLiteral("0"), QStringLiteral("4")});
    qCDebug(lcApp) << "[app]"
                   << "restart" << ok;
    return ok;
}

// ---- remarks and text focus ---------------------------------------------------------------------------------------

bool isRemarksEnabled()
{
    const QVariant v = SettingsHelper::instance()->getIni("Others/remarks_enabled");
    return !v.isValid() || v.toBool();
}

void initRemarksEngine(bool deferLoad)
{
    RemarkHelper::instance()->init(getDataDirPath(), isRemarksEnabled, deferLoad);
    KeyboardHookController::setTextInputFocusCheck(isTextInputFocused);
}

bool isTextInputFocused()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (focus->inherits("RemarkTextEdit") || isEditableTextInput(focus))
        return true;
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->inherits("FindBar") || w->objectName() == QLatin1String("FindBar"))
            return true;
    }
    return false;
}

// ---- fonts, translations, theme -----------------------------------------------------------------------------------

QString translationFilePath(const QString& language)
{
    const QString path = qmFilePath(language);
    if (path.isEmpty())
        return {};
    // The code names a file directly inside the "i18n" folder, never anything beside or above it.
    const QString dir = QDir::cleanPath(getI18nDirPath());
    const QFileInfo fi(QDir::cleanPath(path));
    if (fi.absolutePath() != dir)
        return {};
    return fi.absoluteFilePath();
}

bool GlimApp::updateI18nNFont() const
{
    return applyLanguageAndFont(const_cast<GlimApp*>(this));
}

bool applyLanguageAndFont(QObject* owner)
{
    SettingsHelper* settings = SettingsHelper::instance();
    const QString language = settings->getLanguage();
    const QStringList families = app_theme::uiFontFamilies(language);
    qCDebug(lcApp) << "[app]"
                   << "updating font";
    qCDebug(lcApp) << "[app]"
                   << "ini:" << language << "sys:" << QLocale::system().name() << "families:" << families;

    // The icon font, unless the start-up worker has taken it on. Adding a font reads the font configuration: the one
    // being read ahead, not a second copy of it.
    if (app_theme::claimIconFontRegistration()) {
        glim::platform::awaitFontConfiguration();
        logIconFont(app_theme::registerIconFont());
    }

    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(9);
    QApplication::setFont(font);
    qCDebug(lcApp) << "[app]"
                   << "app font" << QApplication::font() << QApplication::font().families();

    qCDebug(lcApp) << "[app]"
                   << "updating i18n";
    const QList<QTranslator*> old = owner->findChildren<QTranslator*>();
    if (!old.isEmpty()) {
        qCDebug(lcApp) << "[app]"
                       << "removing" << old.size() << "translators";
        for (QTranslator* t : old) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    if (language.isEmpty() || language.startsWith(QLatin1String("en"), Qt::CaseInsensitive)) {
        qCDebug(lcApp) << "[app]"
                       << "i18n: pass" << language;
        return true;
    }

    auto* translator = new QTranslator(owner);
    const QString file = language + QStringLiteral(".qm");
    const QString path = translationFilePath(language);
    if (path.isEmpty() || !translator->load(path)) {
        GLIM_ERROR(lcApp) << "load translator failed." << file;
        translator->deleteLater();
        if (settings && !settings->isReadOnly())
            settings->setLanguage(QString());
        return false;
    }
    qCDebug(lcApp) << "[app]"
                   << "i18n: setting" << file;
    if (settings && !settings->isReadOnly())
        settings->setLanguage(language);
    if (!QCoreApplication::installTranslator(translator)) {
        GLIM_ERROR(lcApp) << language;
        return false;
    }
    return true;
}

void GlimApp::updateTheme(int id)
{
    if (id != 0 && id != 1)
        GLIM_ERROR(lcApp);
    m_theme = id;
    if (auto* material = qobject_cast<MaterialStyle*>(style()))
        material->applyTheme(MaterialStyle::Theme(id));
    else
        GLIM_ERROR(lcApp);
    style()->polish(this);
}

int getThemeId()
{
    const int value = SettingsHelper::instance()->getIni("Others/theme_name").toInt();
    if (value != 2)
        return value;
    return isSysDarkTheme() ? 1 : 0;
}

void polishApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->style()->polish(app);
}
