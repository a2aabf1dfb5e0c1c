#pragma once
// Start with the session: the Run value named after the application (its data the quoted program path and
// "--startup-run"), or in portable mode the start-up shortcut (arguments "--startup-shortcut"); and the settings
// record of the logon task that other parts register. The session's autostart carries each out: the Run value's
// entry and the shortcut are desktop entries in its folder, and the shortcut is that entry itself.

#include "settings/runcommand.h"

#include "platform/sharedplaces.h"

#include <QString>

#include <functional>

// The start-up shortcut: Glim's entry in the session's autostart folder, "glim-startup-shortcut.desktop".
QString startupShortcutPath();
// Where builds before wrote it ("Startup/Glim.lnk" in the applications folder), which no session reads: removed
// where it carries Glim's mark.
QString formerStartupShortcutPath();
bool createStartupShortcut(const QString& target, const QString& linkPath, const QString& arguments);
QString readShortcutTarget(const QString& linkPath);

// The logon task record, through the process-wide settings (nothing is written read-only).
void saveAutostartTaskRecord(const QString& taskName, const QString& programPath, int runLevel);
void clearAutostartTaskRecord();
bool isAutostartTaskElevated();
bool hasAutostartTaskName();

// The logon task `taskName` is there for the session to start: its autostart entry exists (false for an empty name).
bool logonTaskStartsAtLogin(const QString& taskName);

// The autorun switch with its inputs spelled out; SettingsHelper::setAutorun / isAutorunEnabled fill them in.
struct AutorunTarget {
    bool storeEdition = false;
    bool portable = false;
    QString valueName;          // application name
    QString programPath;        // native separators
    QString shortcutPath;       // used in portable mode
    QString formerShortcutPath; // removed in portable mode where Glim's
};
// What happened at the entry's place: left in place when a file that isn't Glim's holds it (the change is not made).
// Files are read and written here, so the user-interface thread goes through an AutorunQueue (services/autorunqueue.h).
glim::platform::PlaceOutcome applyAutorun(const AutorunTarget& target, bool enable);
bool autorunEnabled(const AutorunTarget& target);
// This program's inputs, as SettingsHelper fills them in.
AutorunTarget currentAutorunTarget(bool storeEdition);
// Called on the thread that reads or writes the entry's files, each time (tests check which one it is); empty:
// nothing.
void setAutorunFileWorkObserver(std::function<void()> observer);
