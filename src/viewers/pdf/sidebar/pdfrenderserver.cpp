/*
 * Renders PDF pages and reads bookmarks in a separate helper process, reached through a local
 * socket. loadFile opens the listener, starts the helper with the socket's name and returns;
 * onNewConnection later accepts the helper and sends what was asked for meanwhile. One render
 * request is in flight at a time in m_current while others wait in m_queue, and each reply starts
 * the next. Any loss of the helper clears this state, answers an open bookmark request with an
 * empty list and reports a failed load once.
 */
#include "viewers/pdf/sidebar/pdfrenderserver.h"

#include "platform/localpeer.h"
#include "services/subtask.h"
#include "viewers/pdf/pdflog.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator64>
#include <QThread>

using glim_pdf::ipc::PacketReader;

PDFRenderServer::PDFRenderServer(const QString& prefix, QLatin1String tag, QObject* parent)
    : PDFPageRenderer(parent), m_tag(tag), m_prefix(prefix)
{
    glim_pdf::registerPdfMetaTypes();
    PDF_THREAD_LOG(m_tag, "[worker]") << this;
}

PDFRenderServer::~PDFRenderServer()
{
    endSession();
    PDF_THREAD_LOG(m_tag, "[worker]") << "~" << this;
}

QString PDFRenderServer::helperProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/glimpdfhelper");
}

// An empty string selects the helper beside the application; a change takes effect at the next
// loadFile.
void PDFRenderServer::setHelperProgram(const QString& program)
{
    m_helperProgram = program;
}

void PDFRenderServer::endHelper()
{
    if (!m_process)
        return;
    // Its end is this server's own doing: no handler may see it as a failure.
    m_process->disconnect(this);
    m_process->endGroup();
    // Blocks the calling thread for up to five seconds while the helper ends.
    m_process->waitForFinished(5000);
    delete m_process;
    m_process = nullptr;
}

// The order matters: the accepted socket is a child of the listener, so deleting the listener
// first would leave m_connection dangling.
void PDFRenderServer::endSession()
{
    endHelper();
    dropConnection();
    if (m_listener) {
        m_listener->close();
        delete m_listener;
        m_listener = nullptr;
    }
}

// Deletes the socket at once, so it is not for use inside the socket's own signals;
// dropConnectionLater serves that case. The handlers are disconnected first, so the deletion is
// not taken for a lost helper.
void PDFRenderServer::dropConnection()
{
    if (!m_connection)
        return;
    m_connection->disconnect(this);
    delete m_connection;
    m_connection = nullptr;
}

void PDFRenderServer::dropConnectionLater()
{
    if (!m_connection)
        return;
    // Called from the connection's own readyRead: it may only go once that emission has returned.
    QLocalSocket* socket = m_connection;
    // Cleared before the abort so that onReadyRead's loop and the other methods already see no
    // connection.
    m_connection = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void PDFRenderServer::loadFile(const QString& path, const QString& pwd)
{
    PDF_THREAD_LOG(m_tag, "[worker]") << "loadFile";
    endSession();
    // A leftover m_current would make request() queue everything behind a reply that can no longer
    // come, and a leftover m_failureReported would silence a failure of the new load.
    m_current = PdfRenderRequest();
    m_queue.clear();
    m_bookmarksWaiting = false;
    m_bookmarksOutstanding = false;
    m_connected = false;
    m_hadConnection = false;
    m_helperLost = false;
    m_failureReported = false;
    m_reader.reset();

    m_listener = new QLocalServer;
    // Only this user may connect; the peer's process id is checked on top.
    m_listener->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_listener, &QLocalServer::newConnection, this, &PDFRenderServer::onNewConnection);

    // The object's address keeps the names of several servers in one process apart.
    const QString base = QStringLiteral("%1_%2").arg(m_prefix).arg(quintptr(this));
    QString name = base;
    for (int attempt = 1;; ++attempt) {
        if (m_listener->listen(name))
            break;
        GLIM_ERROR(lcPdf) << m_tag << m_listener->errorString() << name;
        if (attempt >= kListenAttempts) {
            GLIM_ERROR(lcPdf) << m_tag << "PDFRenderServer: giving up after" << kListenAttempts << "attempts";
            delete m_listener;
            m_listener = nullptr;
            reportLoadFailure();
            return;
        }
        // A random suffix on the base name avoids one that is taken; it is built from base each
        // time, so the suffixes do not pile up: "x_123" may become "x_123_4821", then
        // "x_123_7310".
        name = QStringLiteral("%1_%2").arg(base).arg(QRandomGenerator64::global()->bounded(1000, 9999));
    }

    m_process = new SubTask("pdf_server", false, this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        if (m_process)
            PDF_THREAD_LOG(m_tag, "[worker]") << "process output" << m_process->readAllStandardOutput().trimmed();
    });
    connect(m_process, &QProcess::finished, this, &PDFRenderServer::handleHelperFinished);
    connect(m_process, &QProcess::errorOccurred, this, &PDFRenderServer::onProcessError);
    // The password goes through the helper's standard input, never its command line, which other users can read.
    m_process->setProgram(m_helperProgram.isEmpty() ? helperProgram() : m_helperProgram);
    // The listener is already listening here, so the helper can connect as soon as it runs.
    m_process->setArguments({QStringLiteral("1"), m_listener->serverName(), path, QStringLiteral("-")});
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->run();
    m_process->write(pwd.toUtf8());
    // Closing the channel after the write gives the helper an end of input, even when the password
    // is empty.
    m_process->closeWriteChannel();

    // Tells only that the launch was made, not that the helper connected or opened the document; a
    // later failure follows as 1.
    emit sigLoadFileRes(0);
}

// Sends the request if none is in flight, otherwise queues it by page, where a newer request for
// the same page replaces the waiting one. With page 3 in flight, requests for 5, 4 and again 5
// leave two entries, 4 and the newer 5, and page 4 goes out next.
void PDFRenderServer::request(int page_index, int paint_index, quint64 render_generation, bool is_annot_on,
                              bool is_dark, int rotate, const QSize& sz)
{
    PdfRenderRequest req;
    req.page_index = page_index;
    req.paint_index = paint_index;
    req.render_generation = render_generation;
    req.is_annot_on = is_annot_on;
    req.is_dark = is_dark;
    req.rotate = rotate;
    req.requested_sz = sz;
    if (m_current.isEmpty()) {
        m_current = req;
        if (m_listener && m_listener->isListening())
            sendRequest();
        else
            GLIM_ERROR(lcPdf) << m_tag << "no listener" << m_listener;
        return;
    }
    m_queue.insert(page_index, req);
}

void PDFRenderServer::sendRequest()
{
    // Without a connection the request simply stays in m_current until onNewConnection calls this
    // again.
    if (!m_connection || m_current.isEmpty())
        return;
    const PdfRenderRequest req = m_current;
    sendPacket(PdfIpcMsgType::RenderRequest, [&req](QDataStream& out) { out << req; });
    PDF_THREAD_LOG(m_tag, "[worker]") << "sendRequest for page" << req.page_index
                                      << "generation:" << req.render_generation;
}

void PDFRenderServer::sendPacket(PdfIpcMsgType type, const glim_pdf::ipc::BodyWriter& writer)
{
    if (!m_connection) {
        GLIM_ERROR(lcPdf) << m_tag << "socket not connected for packet" << int(type);
        return;
    }
    m_connection->write(glim_pdf::ipc::buildPacket(type, writer));
}

void PDFRenderServer::readBookmarks()
{
    // Set before the cases below, because answerPendingBookmarks does nothing unless a request is
    // outstanding.
    m_bookmarksOutstanding = true;
    if (m_helperLost) {
        answerPendingBookmarks();
    } else if (m_connection) {
        PDF_THREAD_LOG(m_tag, "[worker]") << "send bookmark request";
        m_bookmarksWaiting = false;
        sendPacket(PdfIpcMsgType::BookmarksRequest, {});
    } else {
        m_bookmarksWaiting = true;
        PDF_THREAD_LOG(m_tag, "[worker]") << "bookmark request queued until helper connects";
    }
}

void PDFRenderServer::onNewConnection()
{
    if (!m_listener)
        return;
    PDF_THREAD_LOG(m_tag, "[worker]") << "onNewConnection" << m_listener->serverName();
    QLocalSocket* socket = m_listener->nextPendingConnection();
    if (!socket) {
        GLIM_ERROR(lcPdf) << m_tag << m_listener->errorString();
        return;
    }
    // Exactly one connection, and only from the helper this server started.
    const qint64 peer = glim::platform::localPeerProcessId(socket->socketDescriptor());
    // With no process this is -1, which cannot match because a peer id of zero or less is refused
    // as well.
    const qint64 helper = m_process ? m_process->processId() : -1;
    if (m_connection || m_helperLost || peer <= 0 || peer != helper) {
        GLIM_ERROR(lcPdf) << m_tag << "refused connection from process" << peer << "helper" << helper << "connected"
                          << (m_connection != nullptr);
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_connection = socket;
    m_connected = true;
    m_hadConnection = true;
    connect(socket, &QLocalSocket::readyRead, this, &PDFRenderServer::onReadyRead);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onSocketDisconnected(socket); });
    // Sends the request made before the helper connected; those in m_queue follow one by one as
    // replies arrive.
    sendRequest();
    if (m_bookmarksWaiting)
        readBookmarks();
    // Bytes the helper wrote before the connection was taken.
    if (socket->bytesAvailable() > 0)
        onReadyRead();
}

// One signal may bring several packets or only part of one, so the loop takes packets until the
// reader needs more and leaves the rest for the next signal.
void PDFRenderServer::onReadyRead()
{
    if (!m_connection) {
        GLIM_ERROR(lcPdf) << m_tag << "no connection";
        return;
    }
    glim_pdf::ipc::Packet packet;
    for (;;) {
        // Checked on every round, since code run by the signals below may have dropped the
        // connection.
        if (!m_connection)
            return;
        const PacketReader::Result result = m_reader.next(m_connection, &packet);
        if (result == PacketReader::Result::NeedMore)
            return;
        if (result == PacketReader::Result::Oversized) {
            GLIM_ERROR(lcPdf) << m_tag << "packet longer than" << glim_pdf::ipc::kMaxPacketLength
                              << "bytes, dropping the helper";
            dropConnectionLater();
            resetHelperState();
            // endHelper disconnects the process, so handleHelperFinished will not run for this end
            // and the failure has to be reported here.
            endHelper();
            reportLoadFailure();
            return;
        }
        switch (packet.type) {
        case quint8(PdfIpcMsgType::RenderReply): {
            const PdfRenderRequest reply = glim_pdf::ipc::parseRenderRequest(packet.body);
            PDF_THREAD_LOG(m_tag, "[worker]") << "onReadyRead for page" << reply.page_index;
            // Passes on the reply's own indexes and generation, not those of m_current. A request
            // made directly from this signal is queued, as m_current is still set.
            emit sigPageReady(reply.page_index, reply.paint_index, reply.render_generation, reply.image);
            // Must be emptied before request() is called below, or the next request would go back
            // into the queue and rendering would stall.
            m_current = PdfRenderRequest();
            if (!m_queue.isEmpty()) {
                const PdfRenderRequest next = m_queue.take(m_queue.firstKey());
                request(next.page_index, next.paint_index, next.render_generation, next.is_annot_on, next.is_dark,
                        next.rotate, next.requested_sz);
            }
            break;
        }
        case quint8(PdfIpcMsgType::BookmarksReply): {
            PDF_THREAD_LOG(m_tag, "[worker]") << "ReadBookmarksResult received, size:" << packet.body.size() + 1;
            const QList<PdfBookmarkNode> nodes = glim_pdf::ipc::parseBookmarks(packet.body);
            // Cleared before the signal, so a receiver that asks for bookmarks again at once is
            // not cancelled out.
            m_bookmarksOutstanding = false;
            emit sigReadBookmarksDataReady(nodes);
            break;
        }
        default:
            GLIM_ERROR(lcPdf) << m_tag << "Unexpected PDF IPC message type" << int(packet.type);
            break;
        }
    }
}

void PDFRenderServer::handleHelperFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (SubTask::endedWithTheProgram()) {
        PDF_THREAD_LOG(m_tag, "[worker]") << "glimpdfhelper ended with the program";
        return;
    }
    const bool failed = exitStatus == QProcess::CrashExit || exitCode != 0;
    // The dropped connection may have been noticed first: whether the helper ever connected is what tells.
    if (!m_hadConnection && failed)
        GLIM_ERROR(lcPdf) << m_tag << "glimpdfhelper exited before pipe connection" << exitCode << exitStatus;
    else if (failed)
        GLIM_ERROR(lcPdf) << m_tag << "glimpdfhelper ended after serving" << exitCode << exitStatus;
    // A clean exit changes nothing here; the closing of the socket is handled by
    // onSocketDisconnected.
    if (!failed)
        return;
    resetHelperState();
    // The disconnect may lead to onSocketDisconnected, which reports as well; m_failureReported
    // keeps it to one signal.
    if (m_connection)
        m_connection->disconnectFromServer();
    reportLoadFailure();
}

void PDFRenderServer::onProcessError(QProcess::ProcessError error)
{
    // Quitting ends the helper: that is neither a crash nor a failed load.
    if (SubTask::endedWithTheProgram())
        return;
    GLIM_ERROR(lcPdf) << m_tag << "glimpdfhelper process error" << error;
    // A failed write of the password or a read hiccup does not end the helper; its end, if any, comes as finished.
    if (error != QProcess::FailedToStart && error != QProcess::Crashed)
        return;
    // From here on readBookmarks answers with an empty list and onNewConnection refuses whoever
    // connects.
    m_helperLost = true;
    answerPendingBookmarks();
    reportLoadFailure();
}

void PDFRenderServer::onSocketDisconnected(QLocalSocket* socket)
{
    // Deferred because this runs inside the socket's own signal. A socket that is no longer the
    // current one is only deleted and leaves the state alone.
    socket->deleteLater();
    if (socket != m_connection)
        return;
    m_connection->disconnect(this);
    m_connection = nullptr;
    resetHelperState();
    reportLoadFailure();
}

// Forgets the requests and any half-read packet. m_connection is left to the callers, and
// m_hadConnection is kept because handleHelperFinished still needs it to choose its message.
void PDFRenderServer::resetHelperState()
{
    m_current = PdfRenderRequest();
    m_queue.clear();
    m_helperLost = true;
    m_connected = false;
    m_reader.reset();
    answerPendingBookmarks();
}

// Several handlers can notice the same loss, so the flag limits it to one signal until loadFile
// clears it.
void PDFRenderServer::reportLoadFailure()
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    emit sigLoadFileRes(1);
}

// Gives whoever asked for bookmarks an empty list instead of no answer. The flags are cleared
// before the signal, so a second call sends nothing.
void PDFRenderServer::answerPendingBookmarks()
{
    if (!m_bookmarksOutstanding)
        return;
    m_bookmarksWaiting = false;
    m_bookmarksOutstanding = false;
    emit sigReadBookmarksDataReady({});
}
