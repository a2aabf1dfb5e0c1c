#pragma once
// The accessibility reader (atspiview.h, atspiworker.h) and the libraries behind it, libatspi and GObject, come as a
// module beside the program, loaded on the first reading: a program that reads no file manager never loads them.

#include "platform/filemanagers/atspiview.h"
#include "platform/filemanagers/atspiworker.h"

#include <memory>
#include <string>

namespace glim::platform::filemanagers {

struct AtspiModule {
    std::unique_ptr<AtspiWorker> (*makeWorker)() = nullptr;
    std::unique_ptr<AtspiSession> (*makeSession)(LogSink log, LogSink debugLog) = nullptr;
};

// Loads the module once per process. Null when it can't be loaded; `why` then says why.
const AtspiModule* atspiModule(std::string* why = nullptr);

// Inside the module.
std::unique_ptr<AtspiWorker> makeAtspiWorker();
std::unique_ptr<AtspiSession> makeAtspiSession(LogSink log, LogSink debugLog);

} // namespace glim::platform::filemanagers
