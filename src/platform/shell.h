#pragma once
// The desktop's shell services: showing a file in the file manager, opening with the default application, the
// program associated with a file, MIME icons from the icon theme, cloud placeholder marks and the colour scheme.

#include <QImage>
#include <QList>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace glim::platform {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus) to show the item selected; when none
// answers, opens the folder that holds it. False when neither worked.
bool revealInFileManager(const QString& path);
// The two halves of revealInFileManager. The request waits for the file manager's answer (up to 3 s, while one is
// started), so it may run on any thread; opening the folder is for the user-interface thread.
bool askFileManagerToShow(const QString& path);
bool openContainingFolder(const QString& path);

// A file's type, by its content when it exists and reading its first bytes is safe and works, else by its name: a
// file the kernel makes as it is read and whose reading may wait or take what it gives (its log, a tracing file) is
// never read, and one that fails to give its bytes is not typed as empty.
QMimeType mimeTypeOfFile(const QString& path);

// A desktop entry or an executable file: these are programs, never opened as documents.
bool isLaunchable(const QString& path);

// Hands the URL to the desktop's default handler. A local desktop entry or executable is refused (false).
bool openUrlWithDefaultHandler(const QUrl& url);

// The executable of the default application for the file's MIME type (from the default .desktop entry's Exec=), as
// an absolute path; empty when there is none.
QString associatedExecutable(const QString& path);

// The icon theme's picture for the file's MIME type (by content when it exists, else by name), at `size` pixels;
// null when the theme has none. Any thread may ask: the icon theme is read on the user-interface thread (it is
// not thread-safe), which another thread waits for (up to a second), and each picture is read once.
QImage mimeIconImage(const QString& path, int size = 32);
// The same for each path, in order, asked of the interface thread in one go.
QList<QImage> mimeIconImages(const QStringList& paths, int size = 32);
// The icon theme's picture named like the program file (as its desktop entry names it), at `size` pixels; null when
// the theme has none.
QImage programIconImage(const QString& program, int size = 32);
// A generic application icon from the theme; null when none.
QImage applicationIconImage(int size = 16);

// The extended attribute "user.glim.placeholder" marks a file whose content is only online.
bool hasPlaceholderAttribute(const QString& path);
extern const char* const kPlaceholderAttribute;

} // namespace glim::platform
