// Starts one control action the way the control bar does (detached, argv only) and exits at once, printing the
// action's pid: the action must outlive the program that started it.
#include "plugins/controlcapabilityhandler.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    ControlCommand command;
    command.program = args.takeFirst();
    command.arguments = args;
    command.environment = QProcessEnvironment::systemEnvironment();
    const DetachedStartResult r = startCommandDetached(command);
    if (!r.started) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(r.pid));
    return 0;
}
