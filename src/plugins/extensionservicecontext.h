#pragma once
// Where the extension state finds its packages: the environment for manifest loading, the install root, the scan of
// that root and the program version the version gates compare with.

#include "plugins/installedpackages.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The program's own version: what the gates use when a context names none.
inline constexpr char kGlimProgramVersion[] = "4.8.0";

struct ExtensionServiceContext {
    QProcessEnvironment environment;
    QString installRoot; // empty: no install-root checks
    std::optional<PackageScanResult> packageSelection;
    QString programVersion; // empty: kGlimProgramVersion

    QString runningVersion() const
    {
        return programVersion.isEmpty() ? QString::fromLatin1(kGlimProgramVersion) : programVersion;
    }
};
