/*
 * Finds the window that stands for a folder view and asks its program for the focused item.
 * GetDesktopFocusedItem gets the window from FindFolderView, sends the request through
 * SelectionReplyWindow and unpacks the JSON reply into a path and an optional position. A missing
 * window, no reply or unusable JSON all end in an empty path.
 */
#include "explorers/desktop.h"

#include "explorers/explorerslog.h"
#include "explorers/filemanagerprotocol.h"
#include "explorers/selectionreplywindow.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace glim::platform;

namespace explorers {

WindowHandle FindFolderView(WindowHandle window, bool desktop)
{
    if (desktop) {
        WindowHandle h = findWindow("Progman");
        if (!h)
            h = findWindow("WorkerW");
        if (!h)
            GLIM_ERROR(lcExplorers) << "no desktop window";
        return h;
    }
    if (!window || !isWindow(window)) {
        GLIM_ERROR(lcExplorers) << "no shell view for window" << window;
        return 0;
    }
    return window;
}

QString GetDesktopFocusedItem(WindowHandle window, bool desktop, QPoint* position)
{
    // Set before the early returns, so a failed query leaves no stale position with the caller.
    if (position)
        *position = QPoint(0, 0);
    const WindowHandle view = FindFolderView(window, desktop);
    if (!view)
        return {};
    const std::optional<QByteArray> reply = SelectionReplyWindow::instance().request(
        view, protocol::kFocusedItem, {}, protocol::kFocusedItemReply, protocol::kFocusedItemTimeoutMs);
    if (!reply)
        return {};
    // Malformed JSON parses to an empty object, which has no "path" and so takes the empty-path
    // return.
    const QJsonObject o = QJsonDocument::fromJson(*reply).object();
    QString path = o.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return {};
    // MAX_PATH with its NUL.
    if (path.size() > 259)
        path.truncate(259);
    // Both coordinates must be numbers: with x alone, the position stays (0, 0).
    if (position && o.value(QStringLiteral("x")).isDouble() && o.value(QStringLiteral("y")).isDouble())
        *position = QPoint(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt());
    return path;
}

} // namespace explorers
