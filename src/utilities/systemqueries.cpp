// Screens, system settings, icons, network paths and shell actions (declared in utilitiesprj.h).
#include "utilities/utilitiesprj.h"

#include "platform/colorscheme.h"
#include "platform/core/programnames.h"
#include "platform/drivepaths.h"
#include "platform/memoryfigures.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "utilities/utilitieslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <mutex>

namespace {

// Empty until setDesktopItemPosSource assigns through the returned reference, so callers test it
// before calling. A function-local static is built on first use, whatever the order in which other
// statics are initialized.
std::function<bool(QPoint*)>& desktopItemPosSource()
{
    static std::function<bool(QPoint*)> source;
    return source;
}

std::function<quintptr()>& foregroundWindowSource()
{
    static std::function<quintptr()> source;
    return source;
}

} // namespace

void setDesktopItemPosSource(std::function<bool(QPoint*)> source)
{
    desktopItemPosSource() = std::move(source);
}

// Passing an empty function removes the source again, and targetScreenIndex then goes back to
// asking Qt for the focus window.
void setForegroundWindowSource(std::function<quintptr()> source)
{
    foregroundWindowSource() = std::move(source);
}

// ---- Screens and placement ---------------------------------------------------------------------------------------

bool moveIntoScreens(QWidget* widget)
{
    if (!widget)
        return false;
    QRect u;
    for (QScreen* s : QGuiApplication::screens())
        u = u.united(s->availableGeometry());
    // For a top-level widget pos(), move() and frameGeometry() all count the window frame, so the
    // title bar is kept on screen too. With screens spanning x 0 to 1920, a frame 800 wide at x
    // 1500 would end at 2300 and moves to 1120.
    QPoint pos = widget->pos();
    const QSize size = widget->frameGeometry().size();
    if (pos.x() < u.x())
        pos.setX(u.x());
    else if (u.x() + u.width() < pos.x() + size.width())
        pos.setX(u.x() + u.width() - size.width());
    if (pos.y() < u.y())
        pos.setY(u.y());
    else if (u.y() + u.height() < pos.y() + size.height())
        pos.setY(u.y() + u.height() - size.height());
    // False means nothing was moved, either because the widget already fits or because there is
    // none.
    if (pos == widget->pos())
        return false;
    widget->move(pos);
    return true;
}

void centerWidgetIn(QWidget* widget, const QRect& rect)
{
    if (!widget)
        return;
    // Halves are whole numbers and the widget's size is taken without its frame. For a rect at x
    // 100, 801 wide, and a widget 200 wide, x is 400 + 100 - 100 = 400.
    widget->move(rect.width() / 2 + rect.x() - widget->width() / 2,
                 rect.height() / 2 + rect.y() - widget->height() / 2);
}

bool isScreenSizedRect(const QRect& rect)
{
    if (!rect.isValid())
        return false;
    // Compares with the full geometry, panels included, and exactly: a rect one pixel off, or one
    // covering just the available area beside a panel, does not match.
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry() == rect)
            return true;
    return false;
}

QSize getAvailableScreenSize(QScreen* screen, double factor)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Still null when no screen is connected; the answer is then an invalid QSize (-1 x -1), which
    // callers can tell by isValid().
    if (!screen)
        return {};
    const QSize s = screen->availableSize();
    return QSize(qRound(s.width() * factor), qRound(s.height() * factor));
}

QScreen* GetScreen4Hwnd(quintptr hwnd)
{
    QScreen* answer = QGuiApplication::primaryScreen();
    if (!hwnd)
        return answer;
    // handle() is tested first because winId() would create a native window for one that has none
    // yet. The same order matters in targetScreenIndex.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && quintptr(w->winId()) == hwnd)
            return w->screen() ? w->screen() : answer;
    // Another program's window: its screen is the one holding its centre.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::unique_ptr<QWindow> foreign(QWindow::fromWinId(WId(hwnd)));
        if (foreign) {
            // screenAt answers null when the centre lies on no screen, as for a window dragged
            // mostly outside; the primary screen is used then.
            if (QScreen* s = QGuiApplication::screenAt(foreign->geometry().center()))
                return s;
        }
    }
    return answer;
}

// Asks the sources in order: the desktop item's position, then the foreground window, then the
// primary index. Works on plain rectangles and answers an index into `areas`, or `primary` as
// given, which may be -1.
int targetScreenIndex(const QList<QRect>& areas, int primary)
{
    // The first area holding the point wins. With areas 0..1919 and 1920..3199 across, a point at
    // x 2000 gives index 1; a point in no area, such as one on a panel, gives primary.
    auto holding = [&](const QPoint& p) {
        for (int i = 0; i < areas.size(); ++i)
            if (areas.at(i).contains(p))
                return i;
        return primary;
    };
    QPoint pos;
    if (desktopItemPosSource() && desktopItemPosSource()(&pos))
        return holding(pos);
    quintptr fg = 0;
    // The focus window is asked only when no source is set. A source that answers 0 leads to the
    // primary screen, not to the focus window.
    if (foregroundWindowSource())
        fg = foregroundWindowSource()();
    else if (QWindow* w = QGuiApplication::focusWindow())
        fg = quintptr(w->winId());
    if (!fg)
        return primary;
    // One of our windows: where Qt placed it; another program's: the screen holding its centre.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && quintptr(w->winId()) == fg)
            return holding(w->geometry().center());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::unique_ptr<QWindow> foreign(QWindow::fromWinId(WId(fg)));
        if (foreign)
            return holding(foreign->geometry().center());
    }
    return primary;
}

QScreen* getTargetScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (QScreen* s : screens)
        areas << s->availableGeometry();
    // The areas were added in the order of `screens`, so one index serves both lists. Without a
    // primary screen this is -1, which value() below turns into null instead of failing.
    const int primary = int(screens.indexOf(QGuiApplication::primaryScreen()));
    QScreen* s = screens.value(targetScreenIndex(areas, primary), nullptr);
    return s ? s : QGuiApplication::primaryScreen();
}

// ---- System settings ---------------------------------------------------------------------------------------------

bool isSysDarkTheme()
{
    using glim::platform::ColorScheme;
    // A desktop that states a preference decides alone; the registry is read only when the scheme
    // is Unknown.
    const ColorScheme scheme = glim::platform::desktopColorScheme();
    if (scheme != ColorScheme::Unknown)
        return scheme == ColorScheme::Dark;
    // No desktop answer: the emulated setting, as Windows keeps it.
    const auto key = glim::platform::RegistryKey::open(
        glim::platform::RegistryRoot::HKCU,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"));
    const auto value =
        key.isOpen() ? key.value(QStringLiteral("SystemUsesLightTheme")) : glim::platform::RegistryValue();
    // Not set means light: the value exists only once the user has chosen a theme.
    if (!value.isValid())
        return false;
    bool ok = false;
    const quint64 n = value.toNumber(&ok);
    if (!ok) {
        // The value may also be stored as text, so \"0\" counts as dark just like the number 0.
        // Text that is no number is logged and taken as light.
        const qlonglong parsed = value.toString().toLongLong(&ok);
        if (!ok) {
            GLIM_ERROR(lcMain) << "SystemUsesLightTheme not a number:" << value.toString();
            return false;
        }
        return parsed == 0;
    }
    return n == 0;
}

bool isShowingHiddenFiles()
{
    quint32 error = 0;
    const auto key = glim::platform::RegistryKey::open(
        glim::platform::RegistryRoot::HKCU,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"), &error);
    if (!key.isOpen()) {
        GLIM_ERROR(lcMain) << "Failed to open registry key.";
        return false;
    }
    glim::platform::RegistryValue value;
    // `ok` carries through both steps: the type is looked at only after a successful read, and
    // toNumber runs only for a Dword and may still clear it.
    bool ok = key.read(QStringLiteral("Hidden"), &value) == 0 && value.type() == glim::platform::RegistryType::Dword;
    const quint64 n = ok ? value.toNumber(&ok) : 0;
    if (!ok) {
        GLIM_ERROR(lcMain) << "Failed to read registry value.";
        return false;
    }
    // Only 1 means shown; any other number, such as 0 or 2, counts as hidden.
    return n == 1;
}

// ---- Icons -------------------------------------------------------------------------------------------------------

QIcon GetFileIcon(const QString& path, bool fallback)
{
    QIcon icon;
    try {
        // The icon for the file's type comes first. If there is none and `fallback` is false, the
        // caller gets a null icon.
        const QImage img = glim::platform::mimeIconImage(path);
        if (!img.isNull())
            icon = QIcon(QPixmap::fromImage(img));
        if (icon.isNull() && fallback) {
            static QFileIconProvider* provider = nullptr;
            static std::once_flag once;
            // Created once even when several threads arrive together, then kept for the life of
            // the process.
            std::call_once(once, [] { provider = new QFileIconProvider; });
            // Asks for the generic file icon, which does not depend on `path`.
            icon = provider->icon(QAbstractFileIconProvider::File);
        }
    } catch (...) {
        GLIM_ERROR(lcMain);
    }
    return icon;
}

QIcon getStockAppIcon()
{
    const QImage img = glim::platform::applicationIconImage(16);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// ---- Paths -------------------------------------------------------------------------------------------------------

QString toUNCPathIfMapped(const QString& path)
{
    // The empty test must come first, since at(0) needs a character. Paths on unmapped drives
    // return unchanged here, without the errors GetUNCPathFromLocalPath would log.
    if (path.isEmpty() || !glim::platform::hasDriveLetter(path) || !glim::platform::isMappedDrive(path.at(0)))
        return path;
    return GetUNCPathFromLocalPath(path);
}

// Every failure but an empty path answers the path unchanged, so a caller can go on using the
// result.
QString GetUNCPathFromLocalPath(const QString& path)
{
    if (path.isEmpty()) {
        GLIM_ERROR(lcMain) << "Local path is empty.";
        return {};
    }
    if (path.size() < 2 || path.at(1) != QLatin1Char(':')) {
        GLIM_ERROR(lcMain) << "Invalid local path format:" << path;
        return path;
    }
    // Upper case makes \"z:\" and \"Z:\" look up the same mapping. For \"z:\\docs\\a.txt\" the
    // drive is \"Z:\" and the part joined to the remote name is \"\\docs\\a.txt\".
    const QString drive = path.left(2).toUpper();
    if (!drive.at(0).isLetter()) {
        GLIM_ERROR(lcMain) << "Invalid drive letter in path:" << path;
        return path;
    }
    const QString remote = glim::platform::mappedDriveTarget(drive.at(0));
    if (remote.isEmpty()) {
        GLIM_ERROR(lcMain) << "Failed to get UNC path from registry for drive letter:" << drive;
        return path;
    }
    return glim::platform::joinNetworkPath(remote, path.mid(2));
}

bool isCloudPlaceholderFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        return false;
    return glim::platform::hasPlaceholderAttribute(path);
}

QString findAssociatedExecutable(const QString& filePath)
{
    if (filePath.isEmpty())
        return {};
    return glim::platform::associatedExecutable(filePath);
}

// ---- Shell actions -----------------------------------------------------------------------------------------------

bool revealInExplorer(const QString& path)
{
    return glim::platform::revealInFileManager(path);
}

// The file manager is asked on a pool thread, so the caller does not wait. `done` runs later on
// the application object's thread, and must not be empty. A null or destroyed `context` means it
// is not called at all.
void revealInExplorerLater(const QString& path, QObject* context, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] {
        const bool asked = glim::platform::askFileManagerToShow(path);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [path, guard, done, asked] {
                // Checked only here, on the application's thread, so `context` should live on that
                // thread: it then cannot be destroyed between this test and the call.
                if (!guard)
                    return;
                // The containing folder is opened only when the file manager could not be asked;
                // `done` hears whether either way worked.
                done(asked || glim::platform::openContainingFolder(path));
            },
            Qt::QueuedConnection);
    });
}

bool openUrlWithDefaultApp(const QUrl& url)
{
    qCDebug(lcMain) << "open with default app" << url;
    return glim::platform::openUrlWithDefaultHandler(url);
}

bool openFileWithDefaultApp(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    QUrl url;
    if (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\")))
        url = QUrl(QStringLiteral("file:") + path, QUrl::TolerantMode);
    else
        url = QUrl::fromLocalFile(path);
    return openUrlWithDefaultApp(url);
}

QStringList standaloneViewerArguments(const QString& path, qint64 seekMs, bool fullscreen)
{
    QStringList args;
    // Any negative position means none was given; 0 is passed on as a real position.
    if (seekMs >= 0)
        args << QStringLiteral("--seek-ms=%1").arg(seekMs);
    if (fullscreen)
        args << QStringLiteral("--fullscreen");
    // The bare \"--\" ends the options, so a file named \"-a.mp4\" is not read as one. With 1500
    // and fullscreen the list is --seek-ms=1500 --fullscreen -- -a.mp4.
    args << QStringLiteral("--") << path;
    return args;
}

// Answers 0 when started, 1 when the viewer is not beside this program's executable, 2 when it is
// there but did not start.
int openInStandaloneViewer(const QString& path, qint64 seekMs, bool fullscreen, qint64* pid)
{
    const QString exe = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QString::fromLatin1(glim::platform::programs::kGlimViewer.data(),
                                            qsizetype(glim::platform::programs::kGlimViewer.size()));
    if (!QFileInfo(exe).isFile())
        return 1;
    return QProcess::startDetached(exe, standaloneViewerArguments(path, seekMs, fullscreen), QString(), pid) ? 0 : 2;
}

// ---- Other -------------------------------------------------------------------------------------------------------

void logMemoryUse()
{
    QHash<QByteArray, double> kb;
    QFileDevice::FileError error = QFileDevice::NoError;
    if (!glim::platform::readOwnMemoryFigures(&kb, &error)) {
        qCDebug(lcMain) << "mem use err" << error;
        return;
    }
    // The figures are in kB, so 2048 prints as 2. A name absent from the table prints as 0 rather
    // than failing.
    auto mib = [&kb](const char* name) { return kb.value(name) / 1024.0; };
    // Private bytes ~ anonymous resident memory; working set ~ resident set; page-file use ~ virtual size.
    qCDebug(lcMain) << "[main]"
                    << "mem use:" << mib("RssAnon") << "M,  "
                    << "WorkingSetSize" << mib("VmRSS") << "M" << mib("VmHWM") << "M,  "
                    << "PagefileUsage" << mib("VmSize") << "M" << mib("VmPeak") << "M";
}
