#pragma once
// The copy-data file managers "TXMiniSkin" (asked for its current item) and "ThunderRT6FormDC" (runs a short script
// that sends its current item back). Both answer by WM_COPYDATA to a preview window while the request is being sent.

#include "platform/core/windowregistry.h"

#include <QString>

namespace explorers {

QString GetPathTxzmzl(glim::platform::WindowHandle window);
QString GetPathThunderRT6(glim::platform::WindowHandle window);
void setTxzmzlReply(const QString& reply);
void setThunderRT6Reply(const QString& reply);

// The script of the ThunderRT6FormDC request, addressed to the preview window `answerWindow`.
QString thunderRT6Script(glim::platform::WindowHandle answerWindow);

inline constexpr quint64 kTxzmzlRequestId = 2022;
inline constexpr quint64 kTxzmzlReplyId = 2022;
inline constexpr int kTxzmzlTimeoutMs = 500;
inline constexpr quint64 kThunderRT6RequestId = 0x400001;
inline constexpr quint64 kThunderRT6ReplyId = 0x400002;
inline constexpr int kThunderRT6TimeoutMs = 1000;

} // namespace explorers
