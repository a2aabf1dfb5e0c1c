/*
 * Holds the list of test classes, the build's folder paths, and helpers that write files or run a
 * program once. The writers report failure by an empty result instead of an error, so callers must
 * check it. runCaptured() waits in a local event loop, which keeps this thread's windows and
 * timers served.
 */
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace glimtest {

std::vector<TestEntry>& registry()
{
    // Built on the first call, so registrars that are static objects in other source files can add
    // entries before main(), in whichever order those files are initialised.
    static std::vector<TestEntry> entries;
    return entries;
}

QString binDir()
{
    return QStringLiteral(GLIM_BIN_DIR);
}
QString testsDir()
{
    return QStringLiteral(GLIM_TESTS_DIR);
}
QString buildDir()
{
    return QStringLiteral(GLIM_BUILD_DIR);
}
QString sourceDir()
{
    return QStringLiteral(GLIM_SOURCE_DIR);
}

// Creates nothing: callers share this folder and make their own names or temporary folders in it.
QString privateRoot()
{
    const QString root = qEnvironmentVariable("GLIM_TEST_ROOT_DIR");
    return root.isEmpty() ? QDir::tempPath() : root;
}

QString writeTestFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    return path;
}

QString writeTestScript(const QString& path, const QByteArray& body)
{
    if (writeTestFile(path, "#!/bin/sh\n" + body + "\n").isEmpty() ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return path;
}

DesktopAssociation writeDesktopAssociation(const QString& desktopName, const QByteArray& entry,
                                           const QByteArray& mimeAppsList)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME"), config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable ends it here; going on would put the entry below "/applications".
    if (data.isEmpty() || config.isEmpty() || !QDir().mkpath(data + QStringLiteral("/applications")) ||
        !QDir().mkpath(config))
        return {};
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    DesktopAssociation out{data + QStringLiteral("/applications/") + desktopName,
                           config + QStringLiteral("/mimeapps.list")};
    if (!write(out.desktopFile, entry) || !write(out.mimeAppsList, mimeAppsList))
        return {};
    return out;
}

ProgramRun runCaptured(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs)
{
    QProcess process;
    process.setProgram(QDir::isAbsolutePath(program) ? program : binDir() + QLatin1Char('/') + program);
    process.setArguments(args);
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    ProgramRun run;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timeout still pending is dropped when this function
    // returns.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start();
    // A failed start can be reported inside start(), before the loop runs, and that quit would be
    // lost; entering the loop then would wait out the whole time.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running means the time is over. The output up to the kill is kept, while finished and
    // exitCode stay false and -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    // A crash leaves finished false as well, although exitCode is set.
    run.finished = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace glimtest
