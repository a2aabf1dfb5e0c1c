#pragma once
// File names of the programs and libraries that are installed together, and the folder they run from. All of them
// sit in one folder (the build writes them to build/bin); 7-Zip is reached as plugins/7z beside them. Plain C++.

#include <string>
#include <string_view>

namespace glim::platform {

namespace programs {
constexpr std::string_view kGlim = "Glim";
constexpr std::string_view kGlimViewer = "GlimViewer";
constexpr std::string_view kHelper = "glimhelper";
constexpr std::string_view kPdfHelper = "glimpdfhelper";
constexpr std::string_view kHookHost = "glimhookhelper";
constexpr std::string_view kKeyGrabHolder = "glimkeygrab";
constexpr std::string_view kSetup = "GlimSetup";
constexpr std::string_view kRemarksLibrary = "libglim_remarks.so";
// The file-manager reader over the accessibility bus, with libatspi and GObject behind it.
constexpr std::string_view kAtspiModule = "glimatspi.so";
constexpr std::string_view kHookLibrary64 = "libglimhookhelper64.so";
constexpr std::string_view kHookLibrary32 = "libglimhookhelper32.so";
constexpr std::string_view kSevenZip = "plugins/7z";
} // namespace programs

// The running executable (/proc/self/exe resolved); empty when it can't be read.
std::string programPath();

// The folder of the running executable, without a trailing slash; empty when it can't be read.
std::string programFolder();

// `fileName` (one of the names above, or a relative path such as "plugins/7z") inside programFolder().
std::string programFilePath(std::string_view fileName);

// The file name used here for a Windows program or library name: "glimhelper.exe" -> "glimhelper",
// "glimhookhelper64.dll" -> "libglimhookhelper64.so", "glim_remarks.dll" -> "libglim_remarks.so", "7z.exe" -> "7z".
// The suffixes are matched case-insensitively; a name without one is returned unchanged.
std::string nativeFileName(std::string_view windowsName);

} // namespace glim::platform
