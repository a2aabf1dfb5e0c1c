/*
 * Turns render requests and bookmark lists into length-prefixed packets and back. Builders go
 * through buildPacket(), which writes a length, a type byte and the body; PacketReader cuts the
 * same frames out of a device, and the parse functions decode the body. Writing and reading must
 * use the same stream version and field order.
 */
#include "viewers/pdf/pdfipc.h"

#include <QBuffer>
#include <QIODevice>

QDataStream& operator<<(QDataStream& out, const PdfRenderRequest& req)
{
    // The order is the wire format and has to match operator>> below; the image stays last because
    // the reader treats it as optional.
    out << req.page_index << req.paint_index << req.render_generation << req.is_annot_on << req.is_dark << req.rotate
        << req.requested_sz << req.image;
    return out;
}

QDataStream& operator>>(QDataStream& in, PdfRenderRequest& req)
{
    in >> req.page_index >> req.paint_index >> req.render_generation >> req.is_annot_on >> req.is_dark >> req.rotate >>
        req.requested_sz;
    // A body that ends before the image marker carries no image.
    if (in.atEnd()) {
        req.image = QImage();
        return in;
    }
    in >> req.image;
    return in;
}

namespace glim_pdf::ipc {

QByteArray buildPacket(PdfIpcMsgType type, const BodyWriter& writer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // The zero holds the place of the length, which is known only after the writer has run.
    out << quint32(0) << quint8(type);
    if (writer)
        writer(out);
    out.device()->seek(0);
    // The length counts the type byte but not itself: a 10-byte body makes 15 bytes in all and a
    // length of 11.
    out << quint32(bytes.size() - 4);
    return bytes;
}

QByteArray buildRenderPacket(PdfIpcMsgType type, const PdfRenderRequest& req)
{
    return buildPacket(type, [&req](QDataStream& out) { out << req; });
}

QByteArray buildBookmarksReply(const QList<PdfBookmarkNode>& nodes)
{
    return buildPacket(PdfIpcMsgType::BookmarksReply, [&nodes](QDataStream& out) { out << nodes; });
}

PacketReader::Result PacketReader::next(QIODevice* device, Packet* packet)
{
    // A nonzero m_expected means the length was read by an earlier call that then ran short of
    // data, so this call goes straight to the body.
    if (m_expected == 0) {
        if (device->bytesAvailable() < 4)
            return Result::NeedMore;
        QDataStream in(device);
        in.setVersion(kStreamVersion);
        quint32 length = 0;
        in >> length;
        // The four length bytes are already consumed here, so the caller cannot retry this packet.
        if (length > kMaxPacketLength)
            return Result::Oversized;
        m_expected = length;
        if (length == 0) {
            // Nothing follows: an empty packet reads as type 0.
            packet->type = 0;
            packet->body.clear();
            return Result::Packet;
        }
    }
    // Nothing is taken from the device until the whole packet has arrived; m_expected keeps the
    // length for the next call.
    if (device->bytesAvailable() < qint64(m_expected))
        return Result::NeedMore;
    const QByteArray bytes = device->read(m_expected);
    m_expected = 0;
    packet->type = quint8(bytes.at(0));
    packet->body = bytes.mid(1);
    return Result::Packet;
}

PdfRenderRequest parseRenderRequest(const QByteArray& body)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(kStreamVersion);
    PdfRenderRequest req;
    in >> req;
    return req;
}

QList<PdfBookmarkNode> parseBookmarks(const QByteArray& body, bool* ok)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(kStreamVersion);
    QList<PdfBookmarkNode> nodes;
    in >> nodes;
    // The flag tells a genuinely empty bookmark list from one that could not be read; pass null if
    // that does not matter.
    if (ok)
        *ok = in.status() == QDataStream::Ok;
    return nodes;
}

} // namespace glim_pdf::ipc
