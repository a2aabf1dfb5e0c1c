/*
 * Asks Directory Opus for its selection by window message and turns the asynchronous XML answer
 * into a return value. GetPathDopus clears the shared g_reply, registers for the answer, sends the
 * request and runs a nested event loop. onResposed4Dopus parses the answer into g_reply and emits
 * sigResposed, which ends that loop; otherwise the timer does.
 */
#include "explorers/dopus.h"

#include "explorers/explorer.h"
#include "explorers/explorerslog.h"
#include "platform/qtmessagewindow.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <QXmlStreamReader>

using namespace glim::platform;

namespace {
// Written by onResposed4Dopus and returned by GetPathDopus, so one query at a time can use it.
QString g_reply;
} // namespace

DopusReceiver* DopusReceiver::instance()
{
    // Created on first use and never deleted, so the signal's sender stays valid for the life of
    // the process.
    static DopusReceiver* receiver = new DopusReceiver;
    return receiver;
}

namespace explorers {

QByteArray dopusRequestData()
{
    const QString text = QStringLiteral("listsel,0");
    // The size is in bytes: 9 UTF-16 units give 18, and the two zero bytes of the terminator make
    // 20.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append('\0').append('\0');
    return bytes;
}

bool SendDopusRequest(WindowHandle answerWindow)
{
    if (!answerWindow)
        return false;
    const WindowHandle dopus = findWindow("DOpus.ParentWindow", std::string("Directory Opus"));
    if (!dopus) {
        qCDebug(lcDopus) << "[dopus]"
                         << "Directory Opus not found";
        return false;
    }
    const SendResult r =
        sendWindowMessage(dopus, WM_COPYDATA, answerWindow, kDopusRequestId, dopusRequestData(), kDopusSendTimeoutMs);
    if (!r.ok())
        qCDebug(lcDopus) << "[dopus]"
                         << "request failed:" << sendErrorName(r.error);
    // True means that the message was delivered, not that a selection has come back.
    return r.ok();
}

QString GetPathDopus()
{
    // Cleared first, so a timeout or an answer without a path returns empty instead of the
    // previous query's path.
    g_reply.clear();
    const WindowHandle answerWindow = findWindow(kPreviewWindowClass);
    const WindowHandle dopus = findWindow("DOpus.ParentWindow", std::string("Directory Opus"));
    // Only the Directory Opus that is asked may answer, during the send or while we wait.
    detail::ExpectReply expect(kDopusReplyId, dopus, [](const QString& text) { onResposed4Dopus(text); });
    if (SendDopusRequest(answerWindow)) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool received = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // With loop as the context object, the connection ends when loop is destroyed, so the
        // lambda cannot run later on dead local references.
        QObject::connect(DopusReceiver::instance(), &DopusReceiver::sigResposed, &loop, [&] {
            received = true;
            loop.quit();
        });
        timer.start(kDopusWaitMs);
        // Handles user input and timers as well, so other code of this thread can run before
        // GetPathDopus returns.
        loop.exec(QEventLoop::AllEvents);
        if (!received)
            qCDebug(lcDopus) << "[dopus]"
                             << "response timeout";
    }
    return g_reply;
}

QString lastDopusReply()
{
    return g_reply;
}

void onResposed4Dopus(const QString& answer)
{
    if (answer.isEmpty()) {
        GLIM_ERROR(lcDopus) << "empty answer";
        // Emitted on each way out of this function, with or without a path, so that a waiting loop
        // does not have to run into its timeout.
        emit DopusReceiver::instance()->sigResposed();
        return;
    }
    QXmlStreamReader xml(answer);
    while (!xml.atEnd() && !xml.hasError()) {
        // Skips ahead to an "item" element. The first one with a path attribute wins and later
        // items are not read, so a selection of three files gives the first.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("item"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (!attrs.hasAttribute(QLatin1String("path")))
            continue;
        QString path = attrs.value(QLatin1String("path")).toString();
        // The XML reader has already decoded one level of escaping. This handles a second one:
        // "a&amp;amp;b" arrives here as "a&amp;b" and becomes "a&b".
        path.replace(QLatin1String("&amp;"), QLatin1String("&"));
        path.replace(QLatin1String("&apos;"), QLatin1String("'"));
        g_reply = path;
        emit DopusReceiver::instance()->sigResposed();
        return;
    }
    emit DopusReceiver::instance()->sigResposed();
}

} // namespace explorers
