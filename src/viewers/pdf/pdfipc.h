#pragma once
// The packet protocol between the render server and the PDF helper process: a quint32 length (type byte plus body),
// a quint8 type and a data-stream body, every stream at version 20 (Qt 6.0), big-endian.

#include "viewers/pdf/pdfrecords.h"

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QList>
#include <QSize>

#include <functional>
#include <optional>

class QIODevice;

enum class PdfIpcMsgType : quint8 {
    RenderRequest = 1,
    RenderReply = 2,
    BookmarksRequest = 3,
    BookmarksReply = 4,
};

QDataStream& operator<<(QDataStream& out, const PdfRenderRequest& req);
QDataStream& operator>>(QDataStream& in, PdfRenderRequest& req);

namespace glim_pdf::ipc {

constexpr int kStreamVersion = QDataStream::Qt_6_0;
// A packet may not claim more than this; a larger length means the peer is broken or hostile.
constexpr quint32 kMaxPacketLength = 256u * 1024u * 1024u;

using BodyWriter = std::function<void(QDataStream&)>;

// The whole packet: length, type, body.
QByteArray buildPacket(PdfIpcMsgType type, const BodyWriter& writer = {});
QByteArray buildRenderPacket(PdfIpcMsgType type, const PdfRenderRequest& req);
QByteArray buildBookmarksReply(const QList<PdfBookmarkNode>& nodes);

struct Packet {
    quint8 type = 0;
    QByteArray body; // the bytes after the type byte
};

// Splits a byte stream into packets, keeping a partial length across reads.
class PacketReader {
public:
    enum class Result { NeedMore, Packet, Oversized };

    // Takes the next complete packet from the device if it is there. The device is read only as far as that packet.
    Result next(QIODevice* device, Packet* packet);
    quint32 expectedLength() const { return m_expected; }
    void reset() { m_expected = 0; }

private:
    quint32 m_expected = 0;
};

// Body parsers; a short body reads as defaults, never fails.
PdfRenderRequest parseRenderRequest(const QByteArray& body);
// *ok is false when the body is damaged; the list then reads as empty.
QList<PdfBookmarkNode> parseBookmarks(const QByteArray& body, bool* ok = nullptr);

} // namespace glim_pdf::ipc
