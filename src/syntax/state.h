#pragma once
// The highlighting state at the end of a line: the context stack with the captures of dynamic rules.

#include "syntax/syntaxnamespace.h"

#include <memory>

namespace glim_syntax {

class StateData;

class State {
public:
    State();
    State(const State&);
    State& operator=(const State&);
    // A moved-from state is the initial one.
    State(State&&) noexcept;
    State& operator=(State&&) noexcept;
    ~State();

    bool operator==(const State& other) const;
    bool operator!=(const State& other) const { return !(*this == other); }

    bool indentationBasedFoldingEnabled() const;

private:
    friend class AbstractHighlighter;
    friend class StateData;
    std::shared_ptr<const StateData> d;
};

} // namespace glim_syntax
