// glimhelper: runs one numbered command on behalf of Glim and ends; the exit code and, for the property commands,
// one WM_COPYDATA reply to the asking window report the result. Diagnostics go to standard output and error only.
#include "folderstats.h"
#include "hashcommands.h"
#include "systemcommands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// A decimal integer read from the start of the text: blanks and a sign first, then digits up to the first other
// character. None when there is no digit or the number leaves the 32-bit range.
std::optional<int> leadingInt(const char* text)
{
    if (!text)
        return std::nullopt;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return std::nullopt;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL)
        return std::nullopt;
    return int(value);
}

template <typename App, typename Run> int withApplication(int argc, char** argv, Run run)
{
    App app(argc, argv);
    return run(QCoreApplication::arguments().mid(1));
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int helperMain(int argc, char** argv)
{
    if (argc < 3)
        return -1;
    const std::optional<int> command = leadingInt(argv[2]);
    if (!command)
        return -1;
    switch (*command) {
    case 0:
    case 1:
    case 2: {
        const int c = *command;
        return withApplication<QCoreApplication>(
            argc, argv, [c](const QStringList& args) { return glim_helper::computeFileHashes(c, args); });
    }
    case 3:
        return withApplication<QCoreApplication>(argc, argv, glim_helper::collectFolderStats);
    case 4:
        return glim_helper::restartGlim();
    case 5:
        // Without a display there are no screens to list; the GUI application could not even start.
        if (!hasDisplay())
            return glim_helper::listScreens();
        return withApplication<QGuiApplication>(argc, argv, [](const QStringList&) { return glim_helper::listScreens(); });
    case 6:
        return withApplication<QCoreApplication>(argc, argv,
                                                 [](const QStringList&) { return glim_helper::restartGlimElevated(); });
    case 7:
        return withApplication<QCoreApplication>(argc, argv,
                                                 [](const QStringList&) { return glim_helper::restartGlimAsUser(); });
    case 8:
        if (argc < 5)
            return 3;
        return withApplication<QCoreApplication>(argc, argv, glim_helper::registerLogonTask);
    case 9:
        return glim_helper::deleteLogonTask();
    default:
        return -1;
    }
}

int main(int argc, char** argv)
{
    // A parent that stopped reading must not kill the helper through its diagnostics.
    std::signal(SIGPIPE, SIG_IGN);
    return helperMain(argc, argv);
}
