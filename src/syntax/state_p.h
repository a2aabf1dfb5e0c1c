#pragma once
// Internal data of a highlighting state.

#include "syntax/definition_p.h"
#include "syntax/state.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace glim_syntax {

struct StackFrame {
    const Context* context = nullptr;
    QStringList captures; // of the regular expression that entered a dynamic context

    bool operator==(const StackFrame& other) const
    {
        return context == other.context && captures == other.captures;
    }
};

class StateData {
public:
    std::shared_ptr<RepositoryData> store; // keeps the contexts alive
    const DefinitionData* definition = nullptr;
    std::vector<StackFrame> stack;

    static const StateData* get(const State& s) { return s.d.get(); }
    static void set(State& s, std::shared_ptr<const StateData> data) { s.d = std::move(data); }
};

} // namespace glim_syntax
