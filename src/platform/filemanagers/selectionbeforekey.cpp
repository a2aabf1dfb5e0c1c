#include "platform/filemanagers/selectionbeforekey.h"

#include <algorithm>

namespace glim::platform::filemanagers {

void SelectionBeforeKey::changed(std::uint64_t presses, std::int64_t nowMs)
{
    ++m_changes;
    m_wanted = true;
    m_lastChangePresses = presses;
    m_lastChangeMs = nowMs;
    m_anyChange = true;
    for (std::optional<Kept>* k : {&m_newest, &m_older}) {
        if (*k && !(*k)->changedAt)
            (*k)->changedAt = presses;
    }
}

SelectionBeforeKey::Ticket SelectionBeforeKey::begin(std::uint64_t presses)
{
    m_wanted = false;
    return {presses, m_changes};
}

void SelectionBeforeKey::finished(const Ticket& ticket, std::uint64_t presses, Shown shown)
{
    // A key that went down while the reading ran may show in it already; a change learned meanwhile may not.
    if (presses != ticket.presses || m_changes != ticket.changes)
        return;
    Kept k{std::move(shown), presses, std::nullopt};
    if (m_newest && m_newest->presses < presses)
        m_older = std::move(m_newest);
    m_newest = std::move(k);
}

const SelectionBeforeKey::Kept* SelectionBeforeKey::keptBefore(std::uint64_t hold) const
{
    for (const std::optional<Kept>* k : {&m_newest, &m_older}) {
        if (*k && (*k)->presses < hold)
            return &**k;
    }
    return nullptr;
}

std::vector<std::string> SelectionBeforeKey::answer(const Shown& current, std::uint64_t presses, std::uint64_t hold,
                                                    std::int64_t holdMs,
                                                    const std::function<bool(const std::string&)>& exists) const
{
    // Another key since the trigger's: whatever the selection is now, the user moved it.
    if (hold == 0 || presses != hold)
        return current.items;
    // A change while the trigger is held, long after its press: a click, not the key.
    if (m_anyChange && m_lastChangePresses == hold && m_lastChangeMs - holdMs > kKeyEffectMs)
        return current.items;
    const Kept* k = keptBefore(hold);
    // Kept only while it still showed the selection when the key went down: no change came before the press.
    if (!k || (k->changedAt && *k->changedAt < hold))
        return current.items;
    if (k->shown.xid != current.xid || k->shown.pid != current.pid || k->shown.folder != current.folder ||
        k->shown.items == current.items || k->shown.items.empty())
        return current.items;
    if (!std::all_of(k->shown.items.begin(), k->shown.items.end(), exists))
        return current.items;
    return k->shown.items;
}

} // namespace glim::platform::filemanagers
