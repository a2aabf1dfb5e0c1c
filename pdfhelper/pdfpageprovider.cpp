#include "pdfhelper/pdfpageprovider.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardItem>
#include <QTextStream>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Exit code of a helper whose server cannot be reached: it would otherwise wait for ever.
constexpr int kExitConnectFailed = -6;

PdfBookmarkNode toBookmarkNode(const QStandardItem* item)
{
    PdfBookmarkNode node;
    if (!item)
        return node;
    node.title = item->data(PdfBookmarkRole::TitleRole).toString();
    bool ok = false;
    const int page = item->data(PdfBookmarkRole::PageRole).toInt(&ok);
    node.page = ok ? page : -1;
    for (int row = 0; row < item->rowCount(); ++row)
        node.children.append(toBookmarkNode(item->child(row, 0)));
    return node;
}

} // namespace

PDFPageProvider::PDFPageProvider(QObject* parent) : QObject(parent), m_pdfium(QLatin1String("")) {}

PDFPageProvider::~PDFPageProvider() = default;

int PDFPageProvider::start(const QString& serverName, const QString& pdfPath, const QString& password)
{
    if (!m_socket) {
        m_socket = new QLocalSocket(this);
        connect(m_socket, &QLocalSocket::connected, this, [this] {
            m_connected = true;
            out() << "connected " << m_socket->fullServerName() << Qt::endl;
        });
        connect(m_socket, &QLocalSocket::disconnected, qApp, [] {
            out() << "disconnected " << Qt::endl;
            QCoreApplication::quit();
        });
        connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
            if (m_connected)
                return;
            out() << "connect failed " << int(error) << Qt::endl;
            // Queued: the failure may be reported before the event loop runs, when exit() would be lost.
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(kExitConnectFailed); }, Qt::QueuedConnection);
        });
        connect(m_socket, &QLocalSocket::readyRead, this, &PDFPageProvider::onReadyRead);
    }
    m_pdfium.prepare();
    if (m_pdfium.loadFile(pdfPath, password) != QPdfium::Success) {
        out() << "load err" << Qt::endl;
        return -2;
    }
    m_socket->connectToServer(serverName, QIODevice::ReadWrite);
    return 0;
}

void PDFPageProvider::onReadyRead()
{
    glim_pdf::ipc::Packet packet;
    for (;;) {
        const auto result = m_reader.next(m_socket, &packet);
        if (result == glim_pdf::ipc::PacketReader::Result::NeedMore)
            return;
        if (result == glim_pdf::ipc::PacketReader::Result::Oversized) {
            out() << "packet too long" << Qt::endl;
            m_socket->disconnect(this);
            m_socket->abort();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return;
        }
        handlePacket(packet);
    }
}

void PDFPageProvider::handlePacket(const glim_pdf::ipc::Packet& packet)
{
    switch (packet.type) {
    case quint8(PdfIpcMsgType::RenderRequest): {
        PdfRenderRequest req = glim_pdf::ipc::parseRenderRequest(packet.body);
        out() << "rendering page " << req.page_index << Qt::endl;
        QImage image;
        if (req.page_index >= 0)
            image = m_pdfium.page(unsigned(req.page_index), req.requested_sz, req.is_annot_on, req.rotate / 90);
        if (!image.isNull() && req.is_dark)
            image.invertPixels(QImage::InvertRgb);
        req.image = image;
        const QByteArray bytes = glim_pdf::ipc::buildRenderPacket(PdfIpcMsgType::RenderReply, req);
        out() << "sending back " << bytes.size() << Qt::endl;
        send(bytes);
        break;
    }
    case quint8(PdfIpcMsgType::BookmarksRequest): {
        QList<PdfBookmarkNode> nodes;
        QStandardItem root;
        if (m_pdfium.readBookmarks(&root)) {
            for (int row = 0; row < root.rowCount(); ++row)
                nodes.append(toBookmarkNode(root.child(row, 0)));
        }
        out() << "sending bookmarks " << nodes.size() << Qt::endl;
        send(glim_pdf::ipc::buildBookmarksReply(nodes));
        break;
    }
    default:
        out() << "unexpected packet type " << int(packet.type) << Qt::endl;
        break;
    }
}

void PDFPageProvider::send(const QByteArray& packet)
{
    m_socket->write(packet);
}
