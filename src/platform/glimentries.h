#pragma once
// Glim's desktop entries, built in one place from what each is for: an "Open with" application entry, a menu entry
// or launcher, a session autostart entry, or a shell link ("Glim.lnk"). Every one is of type Application, starts
// its program with an argument vector and carries Glim's mark naming its installation.

#include "platform/desktopentry.h"

#include <QString>
#include <QStringList>

namespace glim::platform {

struct GlimEntry {
    enum class Purpose {
        Application, // "Open with": MimeType, NoDisplay
        Menu,        // the application menu and the desktop's launcher: Path, Icon, Categories
        Autostart,   // the session's autostart: TryExec, Path, X-GNOME-Autostart-enabled
        Link,        // a shell link: Path, TryExec and the target Glim reads back (X-Glim-Target)
    };
    Purpose purpose = Purpose::Application;
    QString name;
    QString comment;          // may be empty
    QStringList exec;         // the program, absolute, and its arguments ("%f" stands for the file)
    QString workingDirectory; // Autostart only; empty: none. Menu and Link start in the program's folder.
    QString icon;             // Menu: a theme icon name or an absolute path; may be empty
    QString categories;       // Menu: "Utility;"
    QStringList mimeTypes;    // Application
    bool noDisplay = false;   // Application: kept out of the menu, still offered for its types
    QString installation;     // the installation's folder, named by Glim's mark
};

DesktopEntry glimDesktopEntry(const GlimEntry& entry);

// The target a shell link of Glim's names: X-Glim-Target, or TryExec in the form of builds before that carries
// Glim's mark; empty when the entry is neither.
QString glimLinkTarget(const DesktopEntry& entry);

} // namespace glim::platform
