#pragma once
// Application paths, portable mode, system queries and shell actions. Paths use "/"; every folder path ends with "/"
// except the program folder.

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <functional>

class QObject;
class QScreen;
class QWidget;

// ---- Application paths and portable mode -------------------------------------------------------------------------

QString getExeDirPath();
bool detectPortableMode();
bool isPortableMode();
QString getDataDirPath();
QString getPluginDirPath();
QString getSysTempDirPath();
// The program's own temporary folder: private to the user (0700, owned, not a link), fixed at the first call.
QString getTempDirPath();
// This process's auto-delete folder inside "<temp>/autodel/". Each process has its own (held by a lock for its
// lifetime), so Glim and GlimViewer never delete each other's files; the first call empties it and sweeps the
// folders of processes that have ended.
QString getAutoDelDirPath();
// Empties this process's auto-delete folder and sweeps those of ended processes; false when refused or failed.
bool resetAutoDelDir();
QString getDocumentsAppDirPath();
bool isDirWritable(const QString& folder);

// ---- Random names ------------------------------------------------------------------------------------------------

// Letters and digits; each thread draws from its own generator with its own seed.
QString GetRandomStr(qint16 length);
// A free 8-character base name (no extension) in the folder, which is created when missing. Only a hint: create the
// file itself with createUniqueFile, which cannot lose a race.
QString getUniqueFileBase(const QString& folder);
// Creates a new empty file "<folder><random 8><suffix>" exclusively (O_EXCL, 0600) and answers its path; empty on
// failure. The suffix includes its dot (".jpg").
QString createUniqueFile(const QString& folder, const QString& suffix);

// ---- Screens and placement ---------------------------------------------------------------------------------------

bool moveIntoScreens(QWidget* widget);
void centerWidgetIn(QWidget* widget, const QRect& rect);
bool isScreenSizedRect(const QRect& rect);
QSize getAvailableScreenSize(QScreen* screen, double factor);
// The screen a new preview opens on: the one holding the desktop item last read, else the foreground window's.
QScreen* getTargetScreen();
// The same choice among screens given by their available areas, in the platform's order; `primary` when no area
// holds the point asked about or nothing tells.
int targetScreenIndex(const QList<QRect>& areas, int primary);
QScreen* GetScreen4Hwnd(quintptr hwnd);

// The selection readers answer where the last desktop item was (explorers::GetLastDesktopItemPos) and the desktop
// layer which window is in front; start-up hands them in here, since this layer sits below both.
void setDesktopItemPosSource(std::function<bool(QPoint*)> source);
void setForegroundWindowSource(std::function<quintptr()> source);

// ---- System settings ---------------------------------------------------------------------------------------------

bool isSysDarkTheme();
bool isShowingHiddenFiles();

// ---- Icons -------------------------------------------------------------------------------------------------------

QIcon GetFileIcon(const QString& path, bool fallback);
QIcon getStockAppIcon();

// ---- Paths -------------------------------------------------------------------------------------------------------

QString toUNCPathIfMapped(const QString& path);
QString GetUNCPathFromLocalPath(const QString& path);
bool isCloudPlaceholderFile(const QString& path);
QString findAssociatedExecutable(const QString& filePath);

// ---- Shell actions -----------------------------------------------------------------------------------------------

bool revealInExplorer(const QString& path);
// revealInExplorer without waiting on the user-interface thread: the file manager is asked on a pool thread (it may
// have to start first); the folder fallback and `done` (with the result) run on the application's thread, `done`
// only while `context` still exists.
void revealInExplorerLater(const QString& path, QObject* context, std::function<void(bool)> done);
bool openUrlWithDefaultApp(const QUrl& url);
bool openFileWithDefaultApp(const QString& path);
// 0 started, 1 GlimViewer is missing beside the program, 2 the start failed.
int openInStandaloneViewer(const QString& path, qint64 seekMs, bool fullscreen, qint64* pid = nullptr);
// The arguments openInStandaloneViewer passes.
QStringList standaloneViewerArguments(const QString& path, qint64 seekMs, bool fullscreen);

// ---- Other -------------------------------------------------------------------------------------------------------

void logMemoryUse();
