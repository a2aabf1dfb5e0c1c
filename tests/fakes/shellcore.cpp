// A program on the platform library that asks the shell services but never an icon, linked as Glim's own programs are:
// prints whether the path is launchable and then "gui 1" when Qt Gui is mapped in it, else "gui 0". It names an icon
// lookup in a function nothing calls, as a library's object file may: the lookups' own file is linked in, and only
// what its start-up routine reaches stays.
#include "platform/shell.h"

#include <QString>

#include <cstdio>
#include <fstream>
#include <string>

QImage iconNobodyAsks();
QImage iconNobodyAsks()
{
    return glim::platform::programIconImage(QStringLiteral("glim"));
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const bool launchable = glim::platform::isLaunchable(QString::fromLocal8Bit(argv[1]));
    bool gui = false;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        gui = gui || line.find("libQt6Gui.so") != std::string::npos;
    std::printf("launchable %d\ngui %d\n", int(launchable), int(gui));
    return 0;
}
