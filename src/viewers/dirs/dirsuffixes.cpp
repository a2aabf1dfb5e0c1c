/*
 * Builds the suffix list in a fixed order: archive suffixes sorted, then the user's additions,
 * then the exclusions, which are thus applied to the list last.
 */
#include "viewers/dirs/dirsuffixes.h"

#include "framework/extensionrules.h"
#include "framework/resolvers/archivepaths.h"
#include "viewers/dirs/dirslog.h"

namespace glim_dirs {

QStringList supportedSuffixes()
{
    QStringList list = archiveSuffixList();
    list.sort(Qt::CaseInsensitive);
    const QStringList added = handleUserDefinedExt(QStringLiteral("Folder/extra_support"), list);
    if (!added.isEmpty())
        qCDebug(lcDir) << "Folder/extra_support" << added;
    handleUserExcludeExt(QStringLiteral("Folder/exclude"), list);
    return list;
}

} // namespace glim_dirs
