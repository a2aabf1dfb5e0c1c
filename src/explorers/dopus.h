#pragma once
// The Directory Opus reader: asks Directory Opus ("DOpus.ParentWindow", title "Directory Opus") for the lister's
// selection by WM_COPYDATA, naming a preview window as the address of the answer, and waits up to 500 ms for it.

#include "platform/core/windowregistry.h"

#include <QObject>
#include <QString>

class DopusReceiver : public QObject {
    Q_OBJECT
public:
    static DopusReceiver* instance();

signals:
    void sigResposed();

private:
    DopusReceiver() = default;
};

namespace explorers {

QString GetPathDopus();
bool SendDopusRequest(glim::platform::WindowHandle answerWindow);
void onResposed4Dopus(const QString& answer);
// The stored reply (what the next GetPathDopus would return if no answer came).
QString lastDopusReply();

// Directory Opus's request: "listsel,0" in UTF-16 with its NUL (20 bytes), dwData 21.
QByteArray dopusRequestData();
inline constexpr quint64 kDopusRequestId = 21;
inline constexpr quint64 kDopusReplyId = 22;
inline constexpr int kDopusSendTimeoutMs = 2000;
inline constexpr int kDopusWaitMs = 500;

} // namespace explorers
