/*
 * Keeps one process-wide folder setting behind a mutex and turns a module's file name and symbol
 * name into a function pointer, loading the shared object from that folder or, when none is set,
 * from the program's own.
 */
#include "platform/programmodule.h"

#include "platform/core/programnames.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace glim::platform {

namespace {

struct ModuleFolder {
    QMutex lock;
    QString folder;
};

ModuleFolder& moduleFolder()
{
    static ModuleFolder instance;
    return instance;
}

QString folderToLoadFrom()
{
    ModuleFolder& chosen = moduleFolder();
    {
        QMutexLocker locker(&chosen.lock);
        if (!chosen.folder.isEmpty())
            return chosen.folder;
    }
    // The mutex guards the chosen folder alone, so the fallback is looked up after the lock is
    // gone. It may be empty, which loadProgramModule reports as a failure.
    return QString::fromStdString(programFolder());
}

} // namespace

void setProgramModuleFolder(const QString& folder)
{
    ModuleFolder& chosen = moduleFolder();
    QMutexLocker locker(&chosen.lock);
    chosen.folder = folder;
}

QString programModuleFolder()
{
    return folderToLoadFrom();
}

ProgramModule loadProgramModule(const QString& fileName, const char* entry)
{
    ProgramModule out;
    const QString folder = folderToLoadFrom();
    // With an empty folder the path built below would be "/" plus the file name, a file in the
    // root directory.
    if (folder.isEmpty()) {
        out.why = QStringLiteral("the program's folder can't be read");
        return out;
    }
    // A loaded library stays loaded when its QLibrary goes (no unload() is ever called).
    QLibrary module(folder + QLatin1Char('/') + fileName);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (QFunctionPointer function = module.resolve(entry)) {
        out.entry = function;
        out.file = module.fileName();
        return out;
    }
    out.why = module.errorString();
    return out;
}

} // namespace glim::platform
