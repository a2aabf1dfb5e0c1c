#pragma once
// The registry entries of an installation: App Paths and the Uninstall entry in the machine's 64-bit view (the
// 32-bit view only as a leftover to clean), the autostart value and the user's key. The Uninstall entry also lists
// the files the installer deployed ("InstalledFiles"), the only files a later update or uninstall touches.

#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/registry.h"

class InstallRecord {
public:
    enum class Lookup { Found, NotFound, Unreadable };

    // The recorded installation: its folder (normalised, "/" separators) and its files.
    static Lookup read(QString* location, QStringList* files);

    // The values written for `targetDir` (forward slashes, trailing "/"), in the order they are written; the default
    // value of App Paths first.
    static QList<QPair<QString, glim::platform::RegistryValue>> uninstallValues(const QString& targetDir,
                                                                                const QStringList& files);

    static bool writeSysRegistry(const QString& targetDir, const QStringList& files);
    // What the installation holds at the desktop's shared places ("<path>\t<fingerprint>" a line), kept with the
    // Uninstall entry; empty when none is recorded.
    static QStringList desktopFiles();
    static bool writeDesktopFiles(const QStringList& held);
    static bool removeSysRegistry();
    static void removeUserRegistry();

    // The machine keys as they are now, to put back when a later step fails.
    void snapshot();
    // Writes the snapshot back; false when a key could not be restored.
    bool restore() const;

private:
    struct KeyState {
        glim::platform::RegistryRoot root;
        QString path;
        bool existed = false;
        QMap<QString, glim::platform::RegistryValue> values;
    };
    QList<KeyState> m_keys;
};
