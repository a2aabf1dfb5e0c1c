#pragma once
// Which characters a non-empty match of a regular expression can begin with, so the highlighter can skip the
// rule at a position that cannot start a match: each ASCII character, and one bit for all others.

#include <QStringView>

#include <bitset>
#include <cstddef>

namespace glim_syntax {

// Bits 0 to 127: that ASCII character; the last: some character beyond ASCII.
inline constexpr std::size_t kFirstCharsSize = 129;

// True with the set in `out` when the answer is known; false when the pattern is beyond this look (or can match
// empty), in which case the rule must be tried everywhere.
bool regexFirstChars(QStringView pattern, bool insensitive, std::bitset<kFirstCharsSize>& out);

} // namespace glim_syntax
