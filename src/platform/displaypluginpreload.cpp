#include "platform/displaypluginpreload.h"

#include <QLibraryInfo>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace glim::platform {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// What QGuiApplication will pick, as far as it matters here.
bool x11PlatformAhead(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return false;
    }
    // Another plug-in folder may hold another X11 plug-in, the one Qt would take.
    if (isSet("QT_PLUGIN_PATH"))
        return false;
    if (const char* named = std::getenv("QT_QPA_PLATFORM"); named && *named) {
        // "xcb", or "xcb:option=…"; a list ("wayland;xcb") is Qt's to try in order.
        return std::strncmp(named, "xcb", 3) == 0 && (named[3] == '\0' || named[3] == ':');
    }
    if (!isSet("DISPLAY"))
        return false;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return !(session && std::strcmp(session, "wayland") == 0 && isSet("WAYLAND_DISPLAY"));
}

} // namespace

bool preloadDisplayPlugin(int argc, char** argv)
{
    if (!x11PlatformAhead(argc, argv))
        return false;
    const QByteArray path =
        (QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqxcb.so")).toLocal8Bit();
    // The flags Qt loads its plug-ins with; the handle is Qt's to take again, and the plug-in stays for the run.
    return ::dlopen(path.constData(), RTLD_LAZY) != nullptr;
}

} // namespace glim::platform
