#include "explorers/txzmzl.h"

#include "explorers/explorer.h"
#include "explorers/explorerslog.h"
#include "platform/qtmessagewindow.h"

#include <QDebug>

using namespace glim::platform;

namespace {
QString g_txzmzlReply;
QString g_thunderReply;
} // namespace

namespace explorers {

void setTxzmzlReply(const QString& reply)
{
    g_txzmzlReply = reply;
}

void setThunderRT6Reply(const QString& reply)
{
    g_thunderReply = reply;
}

QString GetPathTxzmzl(WindowHandle window)
{
    g_txzmzlReply.clear();
    if (!window)
        return {};
    detail::ExpectReply expect(kTxzmzlReplyId, window, [](const QString& text) { setTxzmzlReply(text); });
    const SendResult r = sendWindowMessage(window, WM_COPYDATA, 0, kTxzmzlRequestId, {}, kTxzmzlTimeoutMs);
    if (!r.ok())
        GLIM_ERROR(lcExplorers) << "SendMessageTimeout failed" << sendErrorName(r.error);
    return g_txzmzlReply;
}

QString thunderRT6Script(WindowHandle answerWindow)
{
    return QStringLiteral("::$return = <curitem>; copydata ") + QString::number(answerWindow) +
           QStringLiteral(", \"$return\", 2;");
}

QString GetPathThunderRT6(WindowHandle window)
{
    const WindowHandle answerWindow = findWindow(kPreviewWindowClass);
    if (!window || !answerWindow)
        return {};
    g_thunderReply.clear();
    const QString script = thunderRT6Script(answerWindow);
    const QByteArray data(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    detail::ExpectReply expect(kThunderRT6ReplyId, window, [](const QString& text) { setThunderRT6Reply(text); });
    const SendResult r = sendWindowMessage(window, WM_COPYDATA, 0, kThunderRT6RequestId, data, kThunderRT6TimeoutMs);
    qCDebug(lcExplorers) << "+++++++++++++++++++++++" << (r.ok() ? r.result : 0);
    return g_thunderReply;
}

} // namespace explorers
