#pragma once
// The application object of Glim (and of GlimViewer): start-up steps, the application-wide event filter, fonts,
// translations and theme, and the sweep of temporary files at exit.

#include <QApplication>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

class GlimApp : public QApplication {
    Q_OBJECT
public:
    GlimApp(int& argc, char** argv);
    ~GlimApp() override;

    // Folders, window icon, settings, log and theme id.
    void initApp(int argc, char** argv);
    // Event filter, start-up report, application style.
    void setupApp();
    // At the end of a run that does not restart.
    void cleanTempFiles();

    bool updateI18nNFont() const;
    void updateTheme(int id);

    int theme() const { return m_theme; }
    bool restartOnExit() const { return m_restartOnExit; }
    void setRestartOnExit(bool restart) { m_restartOnExit = restart; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_theme = 1;
    bool m_restartOnExit = false;
};

// Registers the compiled-in resource bundles, in their fixed order.
void registerResourceBundles();

// Before the application object exists: Qt environment, names, resources, data folder.
void preInitApplication();

// True when no other instance runs; otherwise the arguments are forwarded to it and the result is false.
bool checkDuplicateInstance(const QStringList& args);

// The arguments (after the program path) whose bytes no text can hold, as text: a file name in another encoding than
// UTF-8 comes back from the text as another name, which would then be reported missing.
QStringList undecodableArguments(int argc, char** argv);
bool isDecodableArgument(const char* arg);
// Why such a name can't be opened, in words.
QString undecodableNameReason();

// Starts on a worker what start-up will ask for and that only waits on the system: the font list (several
// milliseconds of font configuration the first font would otherwise pay on this thread) and the work in `then`, in
// order; `then` goes first while the font configuration read ahead is not ready yet, after the font list otherwise.
// On a second worker, the desktop's colour scheme when the theme follows it. Needs the application object and the
// settings. One worker for several jobs: a new thread costs this thread a millisecond or more at start-up.
void prefetchStartupQueries(const QList<std::function<void()>>& then = {});

bool isPrivilegeMatched();
bool restartWithPrivilege(bool admin);
bool restartViaHelper();

void ensureAppFolders();
void ensureFolder(const QString& path, const QString& label);

void initLog(int argc, char** argv);
// Gives the application its window icon once a pool thread has read it; the reading ends with `owner`.
void setWindowIconSoon(QObject* owner);
// True when argv (after the program path) holds the exact argument "-l".
bool logDisabledByArgs(int argc, char** argv);
void initSettingsHelper(bool uwp, int mode);
void destroySettingsHelper();
bool isRunningAsAdmin();

// With `deferLoad` the remarks library waits for RemarkHelper::endHold() (or the first read or write).
void initRemarksEngine(bool deferLoad = false);
bool isRemarksEnabled();
bool isTextInputFocused();

// Theme id the settings ask for (0 light, 1 dark; "follow the system" resolved).
int getThemeId();
void polishApplication();

// Whether a temporary file is due: a 32-character base name (before the first ".") created `days` or more ago.
bool isExpiredTempFile(const QString& fileName, const QDateTime& created, const QDateTime& now, int days);

// The application-wide event filter: themed tooltips, context menus only inside preview windows.
bool filterApplicationEvent(QObject* watched, QEvent* event);
// Removes "*.json" entries and expired 32-character files from the top level of the temporary folder (days <= 0: 21).
void sweepTempFolder(const QString& tempDir, int days, const QDateTime& now);
// Interface font, icon font (once per process) and the translator of the stored language, owned by `owner`.
bool applyLanguageAndFont(QObject* owner);

// The language code as a translation file path inside the "i18n" folder; empty when the code can't name one there.
QString translationFilePath(const QString& language);
