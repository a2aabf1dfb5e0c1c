#include "propertyreply.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace glim_helper {

namespace {
// The reader answers at once; the bound only keeps a hung window from holding the helper for ever.
constexpr int kReplyTimeoutMs = 30000;
} // namespace

QByteArray propertyReplyBytes(const QString& windowIndex, const QJsonArray& entries, const QString& input)
{
    const QJsonObject obj{{QStringLiteral("window_index"), windowIndex},
                          {QStringLiteral("input"), input},
                          {QStringLiteral("property_data"), entries}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

void sendPropertyReply(const QString& windowIndex, const QJsonArray& entries, const QString& input,
                       const QString& replyWindow)
{
    glim::platform::WindowHandle target = 0;
    if (replyWindow.isEmpty()) {
        target = glim::platform::findWindow("GlimWindowClass");
    } else {
        bool ok = false;
        const quint64 handle = replyWindow.toULongLong(&ok, 10);
        if (ok && handle != 0 && glim::platform::isWindow(handle))
            target = handle;
    }
    if (!target)
        return;
    const QByteArray bytes = propertyReplyBytes(windowIndex, entries, input);
    std::printf("SendMessage WM_COPYDATA0x%016llx", static_cast<unsigned long long>(target));
    std::fflush(stdout);
    const glim::platform::SendResult r =
        glim::platform::sendMessage(target, glim::platform::WM_COPYDATA, 0, kPropertyDataId,
                                    std::string_view(bytes.constData(), size_t(bytes.size())), kReplyTimeoutMs);
    std::printf("%lld", static_cast<long long>(r.ok() ? r.result : 0));
    std::fflush(stdout);
    if (!r.ok())
        std::fprintf(stderr, "\nreply not delivered: %s\n", r.errorText.c_str());
}

} // namespace glim_helper
