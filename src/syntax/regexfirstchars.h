#pragma once
// Which ASCII characters a non-empty match of a regular expression can begin with, so the highlighter can skip the
// rule at a position that cannot start a match.

#include <QStringView>

#include <bitset>

namespace glim_syntax {

// True with the set in `out` when the answer is known; false when the pattern is beyond this look (or can match
// empty), in which case the rule must be tried everywhere.
bool regexFirstChars(QStringView pattern, bool insensitive, std::bitset<128>& out);

} // namespace glim_syntax
