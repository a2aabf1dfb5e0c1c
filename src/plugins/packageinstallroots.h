#pragma once
// The install folder package records may act on: the one the settings name, and whether a record's package lies in
// it.

#include "plugins/packagerecordformat.h"

#include <QString>
#include <QStringList>

class QSettings;

class PackageInstallRoots {
public:
    explicit PackageInstallRoots(const QSettings* settings);

    // PluginPackageStore's members of the same names (see there).
    QStringList installRoots() const;
    bool isInstallRoot(const QString& root) const;
    static bool belongsTo(const glim_plugin::PackagePath& path, const QString& installRoot);

    // The folder pluginInstallDir names, links resolved where it exists, normalised; empty when none.
    QString configuredInstallRoot() const;

private:
    const QSettings* m_settings;
};
