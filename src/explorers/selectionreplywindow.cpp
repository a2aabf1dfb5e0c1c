#include "explorers/selectionreplywindow.h"
#include "explorers/explorerslog.h"

#include "platform/qtmessagewindow.h"

#include <QCoreApplication>
#include <QDebug>

using namespace glim::platform;

namespace explorers {

struct SelectionReplyWindow::Private {
    std::unique_ptr<QtMessageWindow> window;
    bool waiting = false;
    qint64 askedPid = 0;
    quint64 replyId = 0;
    std::optional<QByteArray> answer;
};

SelectionReplyWindow& SelectionReplyWindow::instance()
{
    // Used on the UI thread; gone with the application object, before the message-window machinery.
    static SelectionReplyWindow* window = nullptr;
    if (!window) {
        window = new SelectionReplyWindow;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [] {
                delete window;
                window = nullptr;
            });
    }
    return *window;
}

SelectionReplyWindow::SelectionReplyWindow() : d(std::make_unique<Private>())
{
    d->window = std::make_unique<QtMessageWindow>(QStringLiteral("GlimSelectionReply"));
    d->window->setHandler([this](const QtWindowMessage& m) -> qint64 {
        if (m.msg != WM_COPYDATA || !d->waiting || m.lParam != d->replyId || m.senderPid != d->askedPid) {
            qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                    << "unexpected answer dropped" << m.lParam << "from" << m.senderPid;
            return 0;
        }
        d->answer = m.data;
        return 1;
    });
}

SelectionReplyWindow::~SelectionReplyWindow() = default;

WindowHandle SelectionReplyWindow::handle() const
{
    return d->window ? d->window->handle() : 0;
}

std::optional<QByteArray> SelectionReplyWindow::request(WindowHandle target, quint64 requestId, const QByteArray& data,
                                                        quint64 replyId, int timeoutMs)
{
    const pid_t pid = windowPid(target);
    if (!pid || !handle())
        return std::nullopt;
    d->waiting = true;
    d->askedPid = pid;
    d->replyId = replyId;
    d->answer.reset();
    const SendResult r = sendWindowMessage(target, WM_COPYDATA, handle(), requestId, data, timeoutMs);
    d->waiting = false;
    if (!r.ok()) {
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << "request" << requestId << "to" << target << "failed:" << sendErrorName(r.error)
                                << QString::fromStdString(r.errorText);
        return std::nullopt;
    }
    std::optional<QByteArray> answer = std::move(d->answer);
    d->answer.reset();
    return answer;
}

} // namespace explorers
