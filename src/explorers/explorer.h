#pragma once
// The selection query: which item is selected in the foreground window? The foreground window's class picks the
// reader (shell folder view, file dialog, Directory Opus, Everything, copy-data file managers, file managers described
// by JSON files); every failure is an empty string. Also: whether a window is a file manager a reader can serve, and
// the first such window on screen. User-interface thread only.

#include "platform/core/windowregistry.h"

#include <QHash>
#include <QPoint>
#include <QString>

#include <functional>

class QObject;

namespace explorers {

using glim::platform::WindowHandle;

enum class ExplorerKind : quint8 {
    Desktop = 0,
    Explorer = 1,
    FileDialog = 2,
    DirectoryOpus = 3,
    Everything = 4,
    Everything15 = 5,
    Txzmzl = 6,
    ThunderRT6 = 7,
};

// Window class (exact, case-sensitive) -> reader.
const QHash<QString, ExplorerKind>& explorerClassTable();

// The selected item of the file manager in front: a file manager read through its accessibility tree answers later
// (ReadPathAccessibleFileManager), the others before this returns. `done` runs on this thread, and not at all once
// `context` is gone.
void ReadSelectedPath(QObject* context, std::function<void(const QString& path)> done);
// Writes the last selection point; true when it was read from the desktop.
bool GetLastSelectionPoint(QPoint& point);
bool IsSupportedExplorer(WindowHandle window);
bool IsForegroundSupported();
// The first visible top-level window with a title that a reader can serve (the last activated first); 0 when none.
WindowHandle EnumTopWindows();

// A file manager's answer that comes by WM_COPYDATA to a preview window is handed to the reader only when it comes
// from the process that was asked. The preview windows' class installs the router: expect(replyId, pid, sink) before
// a request is sent, forget(replyId) when the reader stops waiting.
using ReplySink = std::function<void(const QString& text)>;
struct ReplyRouter {
    std::function<void(quint64 replyId, qint64 pid, ReplySink sink)> expect;
    std::function<void(quint64 replyId)> forget;
};
void setReplyRouter(ReplyRouter router);

// The class of the preview windows, where the file managers send their answers.
inline constexpr const char* kPreviewWindowClass = "GlimWindowClass";

namespace detail {
// Arms the router for one request to `target`; disarms when destroyed.
class ExpectReply {
public:
    ExpectReply(quint64 replyId, WindowHandle target, ReplySink sink);
    ~ExpectReply();
    ExpectReply(const ExpectReply&) = delete;
    ExpectReply& operator=(const ExpectReply&) = delete;

private:
    quint64 m_id;
    bool m_armed = false;
};
void setLastSelectionPoint(const QPoint& point);
// The title of a registered window (what GetWindowTextW reads), cut to maxUnits - 1 UTF-16 units.
QString windowText(WindowHandle window, int maxUnits = 260);
// A direct child of `parent` of that class (asked of the parent's program); 0 when none.
WindowHandle findChildWindow(WindowHandle parent, const QString& className);
} // namespace detail

} // namespace explorers
