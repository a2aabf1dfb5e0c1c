/*
 * Stateless arithmetic for one layout pass: results depend on the arguments alone.
 */
#include "viewers/text/ChunkView/chunklayoutmath.h"

#include <algorithm>

namespace glim_text {

FirstLine firstLineAt(qint64 offsetY, int lineHeight)
{
    if (lineHeight <= 0 || offsetY <= 0)
        return {};
    return {offsetY / lineHeight, -int(offsetY % lineHeight)};
}

CatchUp catchUpStart(qint64 firstLine, qint64 cacheLine)
{
    CatchUp c;
    c.start = std::max<qint64>(0, firstLine - kCatchUpLines);
    if (cacheLine >= 0 && cacheLine >= c.start && cacheLine <= firstLine) {
        c.start = cacheLine;
        c.fromCache = true;
    }
    return c;
}

qsizetype firstMatchAtOrAfter(const QList<ChunkTextMatch>& matches, qint64 line)
{
    const auto it = std::lower_bound(matches.cbegin(), matches.cend(), line,
                                     [](const ChunkTextMatch& m, qint64 l) { return m.line < l; });
    return qsizetype(it - matches.cbegin());
}

} // namespace glim_text
