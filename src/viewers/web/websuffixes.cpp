/*
 * Defines the log category and builds the suffix list that the user's two settings extend and
 * reduce.
 */
#include "viewers/web/websuffixes.h"

#include "framework/extensionrules.h"
#include "viewers/web/weblog.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcWeb, "glim.web")

namespace glim_web {

QStringList supportedSuffixes()
{
    QStringList list = markdownSuffixes();
    list += htmlSuffixes();
    // Ignores case, so "HTML" sorts next to "html".
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The returned names serve just the log line.
    const QStringList added = handleUserDefinedExt(QStringLiteral("WebView/extra_support"), list);
    if (!added.isEmpty())
        qCDebug(lcWeb) << "WebView/extra_support" << added;
    handleUserExcludeExt(QStringLiteral("WebView/exclude"), list);
    return list;
}

} // namespace glim_web
