/*
 * Turns a file into the name of the viewer type that should show it, with "Unknown" standing for
 * the property page. The entry points take their rules from ViewerSelector and ViewerManager and
 * keep no state here; what must outlast a call goes into the options. A retry after a failure
 * reads the suffix and the failed type back from those options, so it depends on the load having
 * recorded them.
 */
#include "windows/viewerchoice.h"

#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QDebug>
#include <QFileInfo>
#include <QMimeType>

namespace {

const QString kUnknown = QStringLiteral("Unknown");

// Answers for directories without touching the options: no type key is recorded for them.
QString forFolder()
{
    if (ViewerSelector::isFolderContentDisabled()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "dir disabled => property only";
        return kUnknown;
    }
    if (!ViewerSelector::hasViewer(QStringLiteral("Folder"))) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "dir viewer cannot use => property only";
        return kUnknown;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "dir viewer selected";
    return QStringLiteral("Folder");
}

} // namespace

std::optional<QString> ViewerChoice::forLoad(const QFileInfo& fi, WndOptions& options, const QMimeType* content)
{
    // Stays "Unknown" through the early returns below; only the candidate loop at the end replaces
    // it.
    QString type = kUnknown;
    if (fi.isDir())
        return forFolder();
    // Comes before type detection, so a blocked cloud file gets its answer without the caller
    // being sent off to read its content.
    if (ViewerSelector::isCloudFileBlocked(fi)) {
        options.setOnCloud(true);
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "cloud loading disabled => property only";
        return type;
    }
    QString key;
    if (ViewerSelector::shouldDetectType(fi)) {
        if (!content)
            return std::nullopt;
        key = ViewerSelector::getEffectiveSuffix(fi, *content);
        if (key.isEmpty()) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "ext detect failed => property only";
            return type;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "ext detected, result: " << key;
    } else {
        key = fi.suffix().toLower();
    }
    options.setSuffix(key);
    if (ViewerSelector::isTypeDisabled(key)) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "ext disabled => property only";
        return type;
    }
    QStringList candidates;
    // Also true when detection gave back the name's own suffix. A file named "notes" whose content
    // gives the key "png" has an empty suffix, so it is looked up by "png" instead of by the file.
    if (fi.suffix().toLower() == key) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "getAllViewers from fi";
        candidates = ViewerSelector::getViewersForFile(fi);
    } else {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "getAllViewers from ext" << key;
        candidates = ViewerSelector::getViewersForExt(key);
    }
    if (candidates.isEmpty()) {
        // The suffix is already recorded here. The second call, made with the content type, runs
        // from the top and records it again.
        if (!content)
            return std::nullopt;
        const QString detected = ViewerSelector::detect4Unknown(fi, *content);
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "no matching viewer => mimeType detected:" << detected;
        candidates << detected;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "found viewers" << candidates;
    // The remembered viewer outranks the candidate order, but only while it is still a candidate
    // and enabled. With candidates A and B and B remembered, B is returned; if B has been
    // disabled, the loop below picks A.
    if (ViewerSelector::isMultiViewerExt(key)) {
        const QString last = ViewerSelector::getLastViewer4Ext(key);
        if (!last.isEmpty() && candidates.contains(last) && !ViewerSelector::isViewerDisabled(last)) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "using last used viewer: " << last;
            return last;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "isMultiViewerSupported, but no viewer found" << last << key;
    }
    // The first enabled candidate wins; if every one is disabled, the type is still "Unknown".
    for (const QString& c : std::as_const(candidates)) {
        if (ViewerSelector::isViewerDisabled(c)) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "viewer" << c << "disabled, skipping";
            continue;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "trying viewer: " << c;
        type = c;
        break;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "final viewer:" << type;
    return type;
}

// Writes nothing to the options: the caller has to store the suffix and the type itself, as
// loadViewerWithNewPath does.
QString ViewerChoice::forNewPath(const QFileInfo& fi)
{
    const QString suffix = fi.suffix().toLower();
    if (ViewerSelector::isTypeDisabled(suffix)) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "disabled => property only";
        return kUnknown;
    }
    const QString preferred = ViewerManager::getPreferredViewer(fi);
    if (preferred.isEmpty()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "no matching handler => property only";
        return kUnknown;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "found handler" << preferred;
    return preferred;
}

QString ViewerChoice::afterFailure(const WndOptions& options)
{
    // Both tests must hold: a "Folder" viewer type on a path that is not a directory still goes
    // through the suffix candidates.
    if (options.viewerType() == QLatin1String("Folder") && QFileInfo(options.path()).isDir())
        return kUnknown;
    QList<QString> candidates;
    for (const QString& c : ViewerSelector::getViewersForExt(options.suffix()))
        if (!ViewerSelector::isViewerDisabled(c))
            candidates << c;
    // The list is rebuilt from the suffix on each failure. The failed type in the options tells
    // how far the tries have got, which is why onLoadFailed stores the next type there before
    // loading it.
    candidates = ViewerSelector::removeHigherPriorityViewers(candidates, options.viewerType());
    if (candidates.isEmpty()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "onLoadFailed: no detect ret";
        return kUnknown;
    }
    return candidates.first();
}
