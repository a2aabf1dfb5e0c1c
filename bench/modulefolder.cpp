// Benchmark programs are not in the build's folder of modules: every one names it before its main runs.
#include "platform/programmodule.h"

namespace {

const bool kModuleFolderSet = [] {
    glim::platform::setProgramModuleFolder(QStringLiteral(GLIM_BIN_DIR));
    return true;
}();

} // namespace
