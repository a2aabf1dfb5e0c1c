#pragma once
// Modules of the program's own (viewer families, the folder previews' decoders, the accessibility reader, the
// installer's window) are shared objects beside the program, loaded on first use so that what they link stays out of
// a run that doesn't need it.

#include <QString>
#include <QtGlobal>

namespace glim::platform {

struct ProgramModule {
    QFunctionPointer entry = nullptr; // the module's entry function; null when it could not be loaded
    QString file;                     // the file it was loaded from
    QString why;                      // when it could not: the reason
};

// Loads the module `fileName` from the program's own folder (every symbol bound at once, so that a module this program
// can't serve fails here and not at its first call) and resolves its entry function `entry`. A module that served
// stays loaded for the rest of the process; loading the same one again gives the same entry. Safe on any thread.
ProgramModule loadProgramModule(const QString& fileName, const char* entry);

// Test and benchmark programs sit in folders of their own: they name the build's folder of modules here, once, before
// anything loads one. Empty means the program's own folder.
void setProgramModuleFolder(const QString& folder);
// The folder modules and the program's own helper programs are taken from: the one named above, or the program's.
QString programModuleFolder();

} // namespace glim::platform
