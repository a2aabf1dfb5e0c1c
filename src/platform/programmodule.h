#pragma once
// Modules of the program's own (viewer families, the folder previews' decoders, the accessibility reader, the
// installer's window) are shared objects beside the program, loaded on first use so that what they link stays out of
// a run that doesn't need it.

#include <QString>
#include <QtGlobal>

namespace glim::platform {

enum class ModuleSearch {
    // Only beside the program: the installer, whose folder is the one the user started it from.
    BesideProgram,
    // Also the build's bin folder beside the program's own: test and benchmark programs sit in sibling folders.
    BesideProgramOrBuild,
};

struct ProgramModule {
    QFunctionPointer entry = nullptr; // the module's entry function; null when it could not be loaded
    QString file;                     // the file it was loaded from
    QString why;                      // when it could not: the reasons, one per place looked at
};

// Loads the module `fileName` (every symbol bound at once, so that a module this program can't serve fails here and
// not at its first call) and resolves its entry function `entry`. A module that served stays loaded for the rest of
// the process; loading the same one again gives the same entry. Safe on any thread.
ProgramModule loadProgramModule(const QString& fileName, const char* entry, ModuleSearch search);

} // namespace glim::platform
