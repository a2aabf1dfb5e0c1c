/*
 * Reads a file dialog's selection through functions resolved by name from a hook library, and ends
 * the library's host process at shutdown. GetPathByHook goes through GetHookLib and calls
 * InitHelperProcess before GetFileSelected; a missing library or function is logged and gives an
 * empty path. The process functions share ownProcessesNamed, which limits them to executables in
 * the program folder. setSessionEnding has to be called before ShutdownHookHelper if the host is
 * to be killed without being asked to quit first.
 */
#include "explorers/commondlg.h"

#include "explorers/explorerslog.h"
#include "platform/core/files.h"
#include "platform/core/processes.h"
#include "platform/core/programnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

#include <atomic>
#include <string>

using namespace glim::platform;

namespace {

std::atomic<bool> g_sessionEnding{false};

using InitHelperProcessFn = int (*)();
using GetFileSelectedFn = bool (*)(std::wstring&);

bool GetFileSelected(std::wstring& path)
{
    QLibrary* lib = explorers::GetHookLib();
    if (!lib) {
        GLIM_ERROR(lcExplorers) << "hook library not loaded";
        return false;
    }
    auto init = reinterpret_cast<InitHelperProcessFn>(lib->resolve("InitHelperProcess"));
    if (!init) {
        GLIM_ERROR(lcExplorers) << "InitHelperProcess not found";
        return false;
    }
    // Has to come before GetFileSelected. The returned int is not checked, so the outcome rests on
    // what GetFileSelected returns.
    init();
    qCDebug(lcExplorers) << "InitHelperProcess called";
    auto get = reinterpret_cast<GetFileSelectedFn>(lib->resolve("GetFileSelected"));
    if (!get) {
        GLIM_ERROR(lcExplorers) << "GetFileSelected not found";
        return false;
    }
    return get(path);
}

QString programFolderPath()
{
    // Falls back to the executable's own directory when the platform layer gives no program
    // folder, so library and host paths are still absolute.
    const QString dir = QString::fromStdString(programFolder());
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

// This user's processes of that image name that run from the program folder: a same-named program elsewhere is
// not ours to end.
std::vector<ProcessInfo> ownProcessesNamed(const QString& name)
{
    std::vector<ProcessInfo> found;
    // Symbolic links are resolved here and for each candidate below, so a program folder reached
    // through a link still compares equal.
    const QString folder = QDir(programFolderPath()).canonicalPath();
    for (const ProcessInfo& p : listProcesses()) {
        // Skips this process itself, and entries without an executable path, whose folder could
        // not be compared.
        if (p.pid == glim::platform::currentProcessId() || p.exePath.empty())
            continue;
        const QFileInfo exe(QString::fromStdString(p.exePath));
        if (exe.fileName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (QDir(exe.absolutePath()).canonicalPath() != folder)
            continue;
        found.push_back(p);
    }
    return found;
}

} // namespace

namespace explorers {

QLibrary* GetHookLib()
{
    static QLibrary lib(
        QDir(programFolderPath()).filePath(QString::fromStdString(nativeFileName("glimhookhelper64.dll"))));
    // Has to stand after lib, which its initialiser loads. C++ runs the initialiser of a function
    // static once, even when several threads make the first call together.
    static const bool loaded = [] {
        if (lib.load()) {
            qCDebug(lcExplorers) << "DLL loaded" << lib.fileName();
            return true;
        }
        GLIM_ERROR(lcExplorers) << "DLL error:" << lib.errorString();
        return false;
    }();
    return loaded ? &lib : nullptr;
}

QString GetPathByHook()
{
    std::wstring path;
    if (GetFileSelected(path))
        return QString::fromStdWString(path);
    return {};
}

void ShutdownHookHelper()
{
    const QString host = QString::fromStdString(nativeFileName("glimhookhelper.exe"));
    // At session end no further process is started: the host is killed directly, without the wait
    // of up to 5000 ms below.
    if (isSessionEnding()) {
        TerminateProcessesByName(host);
        return;
    }
    if (!IsProcessRunning(host))
        return;
    QProcess kill;
    kill.setProgram(QDir(programFolderPath()).filePath(host));
    kill.setArguments({QStringLiteral("-kill")});
    // The child reads end-of-file at once instead of being given an input pipe from this process.
    kill.setStandardInputFile(QProcess::nullDevice());
    kill.start();
    // A host that does not end its "-kill" instance in time is ended here; the UI thread doesn't wait longer.
    if (!kill.waitForFinished(kHookHostKillTimeoutMs)) {
        // waitForFinished also returns false when the "-kill" instance could not be started, so
        // the host is ended in that case too.
        GLIM_ERROR(lcExplorers) << "glimhookhelper -kill did not finish:" << kill.errorString();
        kill.kill();
        // Lets the killed instance finish before the QProcess is destroyed, as its destructor
        // would otherwise have to end it and wait.
        kill.waitForFinished(1000);
        TerminateProcessesByName(host);
    }
}

bool IsProcessRunning(const QString& name)
{
    return !ownProcessesNamed(name).empty();
}

void TerminateProcessesByName(const QString& name)
{
    for (const ProcessInfo& p : ownProcessesNamed(name))
        killProcess(p); // only while it is still the process listed
}

void setSessionEnding(bool ending)
{
    g_sessionEnding = ending;
}

bool isSessionEnding()
{
    return g_sessionEnding;
}

} // namespace explorers
