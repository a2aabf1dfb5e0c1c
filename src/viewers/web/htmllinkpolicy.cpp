/*
 * Sends a followed link by its scheme and, for a local one, by what is on disk, to the desktop or
 * back to the window as a command; a link that fits no case ends in a wiggle of the window.
 */
#include "viewers/web/htmllinkpolicy.h"

#include "framework/viewerbase.h"
#include "utilities/utilitiesprj.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/weblog.h"

#include <QFileInfo>
#include <QUrl>

HtmlLinkPolicy::HtmlLinkPolicy(ViewerBase* viewer) : QObject(viewer), m_viewer(viewer) {}

void HtmlLinkPolicy::follow(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        if (!openUrlWithDefaultApp(url))
            emit m_viewer->sigCommand(VCT_WiggleWindow);
        return;
    }
    // Local pages come under file URLs or the preview scheme, so both are turned back into a path
    // before the disk is asked.
    const QString local = url.isLocalFile() ? url.toLocalFile() : glim_web::fileForPreviewUrl(url);
    if (!local.isEmpty()) {
        // A linked file is previewed, a linked folder revealed; neither is ever run.
        const QFileInfo target(local);
        if (target.isFile()) {
            emit m_viewer->sigCommand(VCT_LoadViewerWithNewPath, target.absoluteFilePath());
            return;
        }
        if (target.isDir()) {
            emit m_viewer->sigCommand(VCT_RevealInExplorer, target.absoluteFilePath());
            return;
        }
    }
    // A local path that is neither file nor folder ends here too.
    qCDebug(lcWeb) << "link refused" << url.toDisplayString().left(200);
    emit m_viewer->sigCommand(VCT_WiggleWindow);
}
