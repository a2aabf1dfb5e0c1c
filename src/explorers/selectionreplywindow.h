#pragma once
// The message window where other programs put their answers to the selection readers' requests while the request is
// being sent (they answer during the send). An answer counts only from the process that was asked and only while its
// request is waiting; anything else is dropped.

#include "platform/core/windowregistry.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace glim::platform {
class QtMessageWindow;
}

namespace explorers {

class SelectionReplyWindow {
public:
    // The UI thread's reply window, created on first use and destroyed with the application object.
    static SelectionReplyWindow& instance();
    ~SelectionReplyWindow();

    glim::platform::WindowHandle handle() const;

    // Sends WM_COPYDATA `requestId` with `data` and this window as wParam to `target`, and returns the bytes of the
    // answer `replyId` that target's process sent meanwhile; nothing when the send failed or no answer came.
    std::optional<QByteArray> request(glim::platform::WindowHandle target, quint64 requestId, const QByteArray& data,
                                      quint64 replyId, int timeoutMs);

private:
    SelectionReplyWindow();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace explorers
