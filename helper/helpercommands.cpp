#include "helpercommands.h"

#include "hashcommands.h"

#include "external/utils/winadminaccess.h"
#include "platform/core/programnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QThread>

namespace helper {
namespace {

QString glimPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QString::fromStdString(glim::platform::nativeFileName("Glim.exe"));
}

// Glim is still ending when it starts us; give it time to release its single-instance guard.
void waitForGlimToEnd()
{
    QThread::msleep(1000);
}

} // namespace

int runCommand(const QStringList& args)
{
    if (args.size() < 2) {
        qDebug() << "[helper]"
                 << "usage: glimhelper <window index> <command> [arguments]";
        return 1;
    }
    bool isNumber = false;
    const int command = args.at(1).toInt(&isNumber);
    if (!isNumber) {
        qDebug() << "[helper]"
                 << "bad command" << args.at(1);
        return 1;
    }
    qDebug() << "[helper]"
             << "window" << args.at(0) << "command" << command;
    switch (command) {
    case FileDigests:
    case FolderStatistics:
        return runHashCommand(args);
    case RestartGlim: {
        waitForGlimToEnd();
        const bool ok = QProcess::startDetached(glimPath(), {});
        qDebug() << "[helper]"
                 << "restart Glim" << ok;
        return ok ? 0 : 1;
    }
    case RestartGlimElevated: {
        waitForGlimToEnd();
        const bool ok = runWithAdmin(glimPath(), {});
        qDebug() << "[helper]"
                 << "restart Glim elevated" << ok;
        return ok ? 0 : 1;
    }
    case RestartGlimAsUser: {
        waitForGlimToEnd();
        const bool ok = runWithUser(glimPath(), {});
        qDebug() << "[helper]"
                 << "restart Glim as user" << ok;
        return ok ? 0 : 1;
    }
    default:
        qDebug() << "[helper]"
                 << "unknown command" << command;
        return 1;
    }
}

} // namespace helper
