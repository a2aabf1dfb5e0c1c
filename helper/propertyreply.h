#pragma once
// The property reply: one WM_COPYDATA message, id 6600, whose bytes are a compact UTF-8 JSON object
// {"input": path, "property_data": [{label: value}, …], "window_index": index}.

#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace glim_helper {

constexpr quint64 kPropertyDataId = 6600;

// The reply's bytes, exactly as sent.
QByteArray propertyReplyBytes(const QString& windowIndex, const QJsonArray& entries, const QString& input);

// Sends the reply to the window given in decimal, or, when replyWindow is empty, to the first "GlimWindowClass"
// window. A window text that is not a live window's number sends nothing (no search by class then).
void sendPropertyReply(const QString& windowIndex, const QJsonArray& entries, const QString& input,
                       const QString& replyWindow);

} // namespace glim_helper
