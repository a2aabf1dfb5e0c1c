#pragma once
// The selection a file manager showed before the trigger key went down, for a program whose view changes its selection
// on the key itself before Glim reads it as the key comes up (a filter bar that takes the key and selects another
// item). What the user chose is what the window showed before the press, so the reader keeps readings made as the
// selection changes and answers the trigger with the last one from before its press.
//
// Key presses are counted by the key source's thread; this class only compares the counts it is given. Plain C++, no
// locking: the reader's worker owns it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::platform::filemanagers {

class SelectionBeforeKey {
public:
    // A change of the selection that the key may have made counts as the key's within this time after its press;
    // one learned later is the user's (a click while the preview shows).
    static constexpr std::int64_t kKeyEffectMs = 1000;

    struct Shown {
        unsigned long xid = 0;
        int pid = 0;
        std::string folder;
        std::vector<std::string> items;
    };

    // A change of the front window's selection was learned after `presses` keys had gone down, at `nowMs`.
    void changed(std::uint64_t presses, std::int64_t nowMs);
    // Whether a change came since the last reading began: the window is to be read again.
    bool wantsReading() const { return m_wanted; }
    // A reading begins: what it must be compared with when it ends.
    struct Ticket {
        std::uint64_t presses = 0;
        std::uint64_t changes = 0;
    };
    Ticket begin(std::uint64_t presses);
    // The reading ended with `presses` keys down so far: kept when no key went down and no change came meanwhile.
    void finished(const Ticket& ticket, std::uint64_t presses, Shown shown);

    // The trigger went down as the `hold`-th press at `holdMs` (0: no trigger held). What the query answers: the items
    // kept from before that press when the window, its folder and the press are still those, and the selection
    // changed since; otherwise `current`. `exists` tells whether an item is still there.
    std::vector<std::string> answer(const Shown& current, std::uint64_t presses, std::uint64_t hold,
                                    std::int64_t holdMs, const std::function<bool(const std::string&)>& exists) const;

    void clear() { *this = SelectionBeforeKey(); }

private:
    struct Kept {
        Shown shown;
        std::uint64_t presses = 0;
        // The presses counted when the first change after this reading was learned; none yet: no change since.
        std::optional<std::uint64_t> changedAt;
    };
    const Kept* keptBefore(std::uint64_t hold) const;

    // The newest reading, and the newest of an earlier count of presses.
    std::optional<Kept> m_newest, m_older;
    std::uint64_t m_changes = 0;
    bool m_wanted = false;
    // The latest change learned, the presses counted then and when: one of the trigger's press learned past the key's
    // time ends what the press kept.
    std::uint64_t m_lastChangePresses = 0;
    std::int64_t m_lastChangeMs = 0;
    bool m_anyChange = false;
};

} // namespace glim::platform::filemanagers
