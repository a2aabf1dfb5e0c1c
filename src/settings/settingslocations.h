#pragma once
// Where the settings files live: portable mode, the data folder, the older Documents folder and the oldest
// configuration location, and the registry key of an older installation.

#include <QString>

#include <functional>

// Which store serves as the main store, and where.
struct MainStoreChoice {
    enum class Kind { Ini, Registry };
    Kind kind = Kind::Ini;
    QString path; // INI path, or the key below HKEY_CURRENT_USER for the registry store
};

// The folders the lookup depends on. Folder paths end with "/".
struct SettingsDirs {
    bool portable = false;
    QString appDir;         // folder of the running program, with a trailing "/"
    QString dataDir;        // getDataDirPath
    QString documentsDir;   // getDocumentsAppDirPath
    QString configLocation; // Qt's writable application configuration location, with a trailing "/"

    static SettingsDirs current();
};

// Path of "user.ini" / "uwp.ini", computed on the first call of the process and kept.
QString getUserIniPath();
QString getUwpIniPath();
// Path of "config.ini", or empty outside portable mode when there is none; computed on every call.
QString getConfigIniPath();
// True when the registry key "Software\<organisation>\<application>" of the current user holds subkeys or values.
bool hasLegacyRegistrySettings();
// Moves an older settings file into place; a file already at `to` wins and `from` is deleted.
bool relocateSettingsFile(const QString& from, const QString& to);

// The uncached lookups behind the getters above.
QString resolveUserIniPath(const SettingsDirs& dirs);
QString resolveUwpIniPath(const SettingsDirs& dirs);
QString resolveConfigIniPath(const SettingsDirs& dirs);
// The main store's decision table. The two callbacks are asked only when their row is reached.
MainStoreChoice decideMainStore(const SettingsDirs& dirs, bool storeEdition, const std::function<QString()>& uwpIniPath,
                                const std::function<bool()>& legacyRegistry);
// Registry key of the application below HKEY_CURRENT_USER ("Software\Tovak\Glim").
QString legacyRegistryKeyPath();
