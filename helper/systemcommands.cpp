#include "systemcommands.h"

#include "services/taskscheduler.h"
#include "external/utils/winadminaccess.h"
#include "platform/core/programnames.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace glim_helper {

namespace {

// The instance that asked for the restart ends right after starting us; give it time to let go of its guard.
void waitForRequesterToEnd()
{
    QThread::msleep(1000);
}

// Children outlive the helper: they must not hold on to streams its parent may close.
bool startDetachedQuietly(const QString& program)
{
    QProcess process;
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir::fromNativeSeparators(path)) : c;
}

} // namespace

QString glimProgramPath()
{
    // Also for the commands that run without an application object.
    return QString::fromStdString(glim::platform::programFolder()) + QLatin1Char('/') +
           QString::fromStdString(glim::platform::nativeFileName("Glim.exe"));
}

int restartGlim()
{
    waitForRequesterToEnd();
    // No program search reaches the helper's folder here, so Glim is named by its full path.
    return startDetachedQuietly(glimProgramPath()) ? 1 : 0;
}

int listScreens()
{
    QString line;
    if (qGuiApp) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            line += QStringLiteral("%1,%2,%3,%4,%5,%6")
                        .arg(screen->name())
                        .arg(screen->geometry().width())
                        .arg(screen->geometry().height())
                        .arg(screen->physicalSize().width(), 0, 'g')
                        .arg(screen->physicalSize().height(), 0, 'g')
                        .arg(screen->devicePixelRatio(), 0, 'g') +
                    QLatin1Char(';');
        }
    }
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

int restartGlimElevated()
{
    waitForRequesterToEnd();
    return runWithAdmin(glimProgramPath(), {}) ? 1 : 0;
}

int restartGlimAsUser()
{
    waitForRequesterToEnd();
    return runWithUser(glimProgramPath(), {}) ? 1 : 0;
}

int registerLogonTask(const QStringList& args)
{
    if (args.size() < 4)
        return 3;
    bool ok = false;
    const int runLevel = args.at(2).trimmed().toInt(&ok);
    const QString program = QDir::toNativeSeparators(args.at(3));
    if (program.isEmpty())
        return 3;
    // This command runs elevated on behalf of an unelevated caller: it registers Glim from its own folder and no
    // other program, or anyone could have any program started at sign-in with the highest rights.
    if (canonical(program) != canonical(glimProgramPath())) {
        std::fprintf(stderr, "refusing to register a program other than %s: %s\n",
                     glimProgramPath().toUtf8().constData(), program.toUtf8().constData());
        return 7;
    }
    return taskSchedulerRegister(program, ok && runLevel == 1 ? 1 : 0) ? 0 : 7;
}

int deleteLogonTask()
{
    return deleteStartupTask() ? 0 : 9;
}

} // namespace glim_helper
