/*
 * Compares states and answers the folding query from the innermost context; a state without data
 * is the initial one.
 */
#include "syntax/state.h"
#include "syntax/state_p.h"

namespace glim_syntax {

State::State() = default;
State::State(const State&) = default;
State& State::operator=(const State&) = default;
State::State(State&&) noexcept = default;
State& State::operator=(State&&) noexcept = default;
State::~State() = default;

bool State::operator==(const State& other) const
{
    if (d == other.d)
        return true;
    if (!d || !other.d)
        return false;
    // Captures count too: the same contexts entered with different captured text make unequal
    // states, since dynamic rules would match differently.
    return d->definition == other.d->definition && d->stack == other.d->stack;
}

bool State::indentationBasedFoldingEnabled() const
{
    if (!d || d->stack.empty())
        return false;
    const Context* top = d->stack.back().context;
    return top->def->indentationBasedFolding && !top->noIndentationBasedFolding;
}

} // namespace glim_syntax
