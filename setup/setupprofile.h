#pragma once
// The installer's constant description of the product it installs. Windows names are kept where the product speaks
// of them; the files on disk are their native names (platform::nativeFileName): "Glim.exe" is "Glim", "uninst.exe" is
// "uninst", "glim_remarks.dll" is "libglim_remarks.so", "plugins/7z.exe" is "plugins/7z".

#include "glimwebsite.h"
#include "services/buildinfo.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace glim_setup::profile {

inline constexpr const char* kAppName = "Glim";
inline constexpr const char* kAppExe = "Glim";
inline constexpr const char* kUninstExe = "uninst";
inline constexpr const char* kCompanyName = "Tovak";
inline constexpr const char* kArchiveName = "Glim.7z";
inline constexpr const char* kSevenZipExe = "plugins/7z";
inline constexpr const char* kSetupName = "GlimSetup";
// The project's web site (the build option GLIM_WEB_HOST); empty when the build names none.
inline constexpr const char* kHomepageUrl = glim_site::kSiteUrl;
inline constexpr const char* kInstallTagline = "Preview anything instantly";
inline constexpr const char* kUninstallTagline = "Remove Glim from your computer";
inline constexpr const char* kRegisteringText = "Registering preview engine";
inline constexpr const char* kWorkSubdir = "Glim/GlimSetup/";
inline constexpr const char* kRegAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Glim.exe";
inline constexpr const char* kRegUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim";
inline constexpr const char* kRegRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRegUserApp = "Software\\Tovak\\Glim";
inline constexpr const char* kRegUserCompany = "Software\\Tovak";
// The list of files the installer deployed, relative to the installation folder: the only files it replaces or
// removes later.
inline constexpr const char* kRegInstalledFiles = "InstalledFiles";
// What the installation holds at the desktop's shared places, beside the files it installed.
inline constexpr const char* kRegDesktopFiles = "DesktopFiles";
inline constexpr const char* kInstallText = "Install";
inline constexpr const char* kInstallingText = "Installing";
inline constexpr const char* kMutexName = "GlimSetup_SingleInstance_Mutex";
inline constexpr const char* kAccentColor = "#1A73E8";
inline constexpr const char* kAccentHoverColor = "#1557B0";
inline constexpr const char* kAccentPressedColor = "#11438A";
inline constexpr qint64 kRequiredSpaceBytes = 367001600;
// Longest time one extraction may take before it is abandoned.
inline constexpr int kExtractTimeoutMs = 10 * 60 * 1000;

inline QString appName()
{
    return QLatin1String(kAppName);
}

// The programs that must not run while files are replaced or removed, in the order they are stopped.
inline QStringList targetProcesses()
{
    return {QStringLiteral("Glim"), QStringLiteral("glimhelper"), QStringLiteral("glimhookhelper"),
            QStringLiteral("glimpdfhelper")};
}

// The files an installation must hold.
// The version of the programs it carries, which is its own.
inline QString version()
{
    return glim_core::buildinfo::version();
}

inline QStringList installedFileSet()
{
    return {QStringLiteral("Glim"), QStringLiteral("glimhelper"), QStringLiteral("glimhookhelper"),
            QStringLiteral("libglim_remarks.so")};
}

// The installer's typeface. Where "Segoe UI" is missing, a condensed face keeps its widths, so the fixed layout
// still holds every text.
inline void setSetupFamily(QFont& font)
{
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans Condensed")});
}

} // namespace glim_setup::profile
