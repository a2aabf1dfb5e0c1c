#pragma once
// Makes the resolved extension state effective in the running program: the plug-in start-up sequence, refreshing
// the state service and publishing it to the viewer runtime (closing the viewers plug-in libraries created first),
// with a roll-back when the runtime refuses.

#include "plugins/pluginpackagestore.h"

#include <QList>
#include <QStringList>

#include <functional>

class ExtensionRegistry;
class ExtensionStateService;
class ViewerManager;
class WndManager;

namespace glim_core {

struct RuntimeProtection {
    bool valid = false;
    QList<glim_plugin::PackagePath> retainedPackages; // packages whose library code may still be loaded
};

struct RuntimeSwitchResult {
    bool switched = false;
    RuntimeProtection protection;
    QStringList errors;
};

class ExtensionRuntimePublisher {
public:
    ExtensionRuntimePublisher() = delete;

    static bool runStartupSequence(const std::function<bool()>& step1, const std::function<void()>& step2,
                                   const std::function<bool()>& step3, const std::function<bool()>& step4,
                                   const std::function<void()>& onFailure);
    // The same order with an asynchronous last step: step4 gets the function to call with its outcome, at once or
    // later from the event loop. finished gets the sequence's outcome once, after onFailure when a step failed.
    using AsyncStep = std::function<void(std::function<void(bool ok)> done)>;
    static void runStartupSequenceAsync(const std::function<bool()>& step1, const std::function<void()>& step2,
                                        const std::function<bool()>& step3, const AsyncStep& step4,
                                        std::function<void()> onFailure, std::function<void(bool ok)> finished);
    static bool refreshAndPublish(WndManager& windows, ViewerManager& viewers, ExtensionStateService& state,
                                  bool publish);
    static bool reloadRuntime(WndManager& windows, ViewerManager& viewers, const ExtensionRegistry& registry);
    static RuntimeSwitchResult switchRuntime(WndManager& windows, ViewerManager& viewers, ExtensionStateService& state);
};

// Plug-ins' file-type class tokens ("${type_pdf}" …) follow the suffix lists of the registered built-in viewers.
void installFileTypeSuffixes();

} // namespace glim_core
