#include "platform/programmodule.h"

#include "platform/core/programnames.h"

#include <QLibrary>
#include <QStringList>

namespace glim::platform {

ProgramModule loadProgramModule(const QString& fileName, const char* entry, ModuleSearch search)
{
    ProgramModule out;
    const QString folder = QString::fromStdString(programFolder());
    if (folder.isEmpty()) {
        out.why = QStringLiteral("the program's folder can't be read");
        return out;
    }
    QStringList places{folder + QLatin1Char('/') + fileName};
    if (search == ModuleSearch::BesideProgramOrBuild)
        places << folder + QStringLiteral("/../bin/") + fileName;
    QStringList reasons;
    for (const QString& path : std::as_const(places)) {
        // A loaded library stays loaded when its QLibrary goes (no unload() is ever called).
        QLibrary module(path);
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (QFunctionPointer function = module.resolve(entry)) {
            out.entry = function;
            out.file = module.fileName();
            return out;
        }
        reasons << module.errorString();
    }
    out.why = reasons.join(QStringLiteral("; "));
    return out;
}

} // namespace glim::platform
