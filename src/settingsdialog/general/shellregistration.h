#pragma once
// GlimViewer in the desktop shell of the current user: the "Open with GlimViewer" verb for files and folders, the
// "Open with" application entry with the types the enabled viewers take, and the desktop's default-apps settings.
// Everything goes to the user's hive (HKCU) and the user's desktop folders; nothing needs elevation.

#include "explorers/filemanagermenus.h"
#include "platform/applicationentries.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace glim_settings::shell_registration {

// The folder GlimViewer and glimhelper are taken from: the running program's, unless one was set.
QString programFolder();
void setProgramFolder(const QString& folder);
// "GlimViewer.exe" and "glimhelper.exe" as named on this system, inside programFolder(), native separators.
QString viewerPath();
QString helperPath();
// The Glim program: the running one, or Glim in the folder that was set.
QString glimProgramPath();

QString viewerCommandLine(const QString& viewerPath);
QString openWithKeyPath();
// The desktop's application entries: GlimViewer, which "Open with" lists, and Glim's preview, which it doesn't.
inline constexpr const char* kViewerEntryId = "GlimViewer";
inline constexpr const char* kPreviewEntryId = "GlimPreview";
inline constexpr const char* kFileVerbKey = "Software\\Classes\\*\\shell\\GlimSeparated";
inline constexpr const char* kFolderVerbKey = "Software\\Classes\\Directory\\shell\\GlimSeparated";

bool setRegistryString(const QString& keyPath, const QString& valueName, const QString& text);
bool setRegistryDefault(const QString& keyPath, const QString& text);
bool writeSupportedTypes(const QString& keyPath, const QStringList& types);

bool registerContextMenu();
void unregisterContextMenu();
// GlimViewer's entry in the file managers' own context menus, for the programs in programFolder().
explorers::FileManagerAction contextMenuAction();
// The file managers' half of the context-menu entry, written (on) or removed off the calling thread, one request
// after another; `done` gets the outcome on `context`'s thread while it lives.
void requestDesktopContextMenu(bool on, QObject* context = nullptr,
                               std::function<void(const explorers::FileManagerActionsOutcome&)> done = {});
// The "Open with" entry in the user's hive; the desktop's half is requestDesktopOpenWith.
bool registerOpenWith();
void unregisterOpenWith();
// The desktop's application entries, their mark naming programFolder(): the viewer's with the MIME types of the
// supported types, the preview's with none.
glim::platform::ApplicationEntry viewerApplicationEntry();
glim::platform::ApplicationEntry previewApplicationEntry();
// Asks OpenWithRegistrar to register the entries (on) or remove them; its number, for the outcome.
quint64 requestDesktopOpenWith(bool on);
void openDefaultAppsSettings();

// ".suffix" names of the enabled viewers' suffixes without the disabled types, sorted, each once.
QStringList buildSupportedTypes();

} // namespace glim_settings::shell_registration
