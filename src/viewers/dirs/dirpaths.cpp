/*
 * Compares paths by one case rule, which is asked of the platform on the first call and kept for
 * the life of the process.
 */
#include "viewers/dirs/dirpaths.h"

#include "platform/core/locations.h"

Qt::CaseSensitivity dirPathCase()
{
    static const Qt::CaseSensitivity cs =
        glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return cs;
}

bool sameDirPath(const QString& a, const QString& b)
{
    return a.compare(b, dirPathCase()) == 0;
}

bool dirPathStartsWith(const QString& path, const QString& prefix)
{
    return path.startsWith(prefix, dirPathCase());
}
