#pragma once
// Where the extension state finds its packages: the environment for manifest loading, the install root, the scan of
// that root and the program version the version gates compare with.

#include "plugins/installedpackages.h"
#include "services/buildinfo.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

struct ExtensionServiceContext {
    QProcessEnvironment environment;
    QString installRoot; // empty: no install-root checks
    std::optional<PackageScanResult> packageSelection;
    QString programVersion; // empty: the version of this build

    QString runningVersion() const
    {
        return programVersion.isEmpty() ? glim_core::buildinfo::version() : programVersion;
    }
};
