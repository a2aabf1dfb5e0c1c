#pragma once
// "Open with GlimViewer" in the file managers' own context menus, each in the format of its file manager's place for
// a user's menu actions: a script in Nautilus's Scripts menu, a Nemo action, a KDE service menu (Dolphin,
// Konqueror), a file-manager action (PCManFM, Caja) and a custom action in Thunar's uca.xml. Every file is Glim's and
// carries its mark naming the installation; uca.xml is the user's file, in which only Glim's own action (known by its
// unique id) is added or taken out and every other byte kept. A menu is written where its file manager is installed
// or its folder is there already. The places are changed through the platform's shared places: nothing written
// through a link, another program's or another installation's file left in place, and a removal that leaves Glim's
// action behind says so.

#include "platform/sharedplaces.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace explorers {

struct FileManagerAction {
    QString name;         // the menu text
    QStringList exec;     // the program and its arguments; an argument "%f" stands for the selected item
    QString icon;         // an icon name or an image's path; may be empty
    QString installation; // the folder of the programs, named by Glim's mark
};

enum class FileManagerMenu { Nautilus, Nemo, Kde, FileManagerActions, Thunar };

struct FileManagerMenuOutcome {
    FileManagerMenu menu = FileManagerMenu::Nautilus;
    glim::platform::PlaceOutcome outcome;
};

struct FileManagerActionsOutcome {
    QList<FileManagerMenuOutcome> menus;
    bool done() const;
    // The places left alone or failed, with why, one a line (for the log and the settings page).
    QStringList problems() const;
};

// Where each menu's action lives. Nautilus names the script by the menu text.
QString fileManagerActionPath(FileManagerMenu menu, const QString& name = {});
// The file (or, for Thunar, the <action> element) written for the menu.
QByteArray fileManagerActionBytes(FileManagerMenu menu, const FileManagerAction& action);
// Thunar's unique id of the action of an installation.
QString thunarActionId(const QString& installation);
// How much of uca.xml is read, checked and changed: a larger file is left alone.
inline constexpr qsizetype kMaxThunarActionsBytes = 1024 * 1024;

// Puts the action into every menu; a menu whose place holds something not Glim's is left alone (that menu's outcome
// says so) and the others are still written. An older script of the same installation under another name (a menu
// text of another language) is removed.
FileManagerActionsOutcome writeFileManagerActions(const FileManagerAction& action);
// Takes the installation's action out of every menu, leaving everything that isn't it. A menu whose place may still
// hold the action (uca.xml behind a link, too large or unreadable, a link to Glim's file) is not done.
FileManagerActionsOutcome removeFileManagerActions(const QString& installation);

// uca.xml's text with the action put in (replacing the installation's earlier one) or taken out; empty when the
// text isn't a list of actions this can change without touching the rest.
QByteArray thunarActionsWith(const QByteArray& uca, const QString& id, const QByteArray& element);
QByteArray thunarActionsWithout(const QByteArray& uca, const QString& id);

} // namespace explorers
