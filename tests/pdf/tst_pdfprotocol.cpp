// The records' stream forms and the helper packets, byte for byte, and the packet reader over split and merged
// reads.

#include "viewers/pdf/pdfipc.h"
#include "viewers/pdf/pdfrecords.h"

#include "support/testsupport.h"

#include <QBuffer>
#include <QTest>

namespace {

// The spaces only group the fields for the reader of a test; they go before decoding, so "00000001
// 03" becomes five bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Gives the list as a bare stream, without packet length or type, which is the form parseBookmarks
// takes. The stream version is pinned to the protocol's constant because QDataStream would
// otherwise use the default of the Qt in use.
QByteArray streamNodes(const QList<PdfBookmarkNode>& nodes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(glim_pdf::ipc::kStreamVersion);
    out << nodes;
    return bytes;
}

// A sequential device the test feeds piece by piece, as a socket delivers.
class FeedDevice : public QIODevice {
public:
    FeedDevice() { open(QIODevice::ReadOnly); }
    void feed(const QByteArray& bytes) { m_data += bytes; }
    bool isSequential() const override { return true; }
    // QIODevice buffers reads, so bytes may already have left m_data without being consumed. Both
    // places are counted; with m_data alone a reader would miss the buffered part.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    // Hands out at most what was fed and drops it from the front. With nothing left it returns 0,
    // which on a sequential device means no data for now; -1 would report an error.
    qint64 readData(char* data, qint64 maxlen) override
    {
        const qint64 n = qMin<qint64>(maxlen, m_data.size());
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// Small, mostly distinct values, so that swapped fields show up in the expected bytes: 90 is 5A,
// 200 is C8 and 300 is 012C. The image stays null.
PdfRenderRequest sampleRequest()
{
    PdfRenderRequest req;
    req.page_index = 3;
    req.paint_index = 0;
    req.render_generation = 7;
    req.is_annot_on = true;
    req.is_dark = false;
    req.rotate = 90;
    req.requested_sz = QSize(200, 300);
    return req;
}

} // namespace

class TestPdfProtocol : public QObject {
    Q_OBJECT
private slots:
    void recordDefaultsAndEquality()
    {
        const glim_pdf::PdfLink link;
        QCOMPARE(link.kind, 0);
        QCOMPARE(link.page, -1);
        QVERIFY(link.rect.isNull());
        QVERIFY(link.url.isEmpty());
        QCOMPARE(PdfBookmarkNode().page, -1);
        const glim_pdf::PdfSearchMatch a{2, {QRectF(10, 10, 5, 5)}};
        // The left edge differs by 1e-13. QRectF compares coordinates fuzzily, so a and b must
        // still be equal.
        const glim_pdf::PdfSearchMatch b{2, {QRectF(10.0000000000001, 10, 5, 5)}};
        const glim_pdf::PdfSearchMatch c{3, {QRectF(10, 10, 5, 5)}};
        QVERIFY(a == b);
        QVERIFY(a != c);
    }

    void bookmarkNodeBytes()
    {
        // In order: node count 1, title length 2 in bytes, "A" as UTF-16, page 0, child count 0.
        // All integers are big-endian.
        QCOMPARE(streamNodes({PdfBookmarkNode{QStringLiteral("A"), 0, {}}}),
                 hex("00000001 00000002 0041 00000000 00000000"));
        // The page starts at byte 10, after 4 bytes of count, 4 of title length and 2 of title; -1
        // is written as four FF bytes.
        QCOMPARE(streamNodes({PdfBookmarkNode{QStringLiteral("A"), -1, {}}}).mid(10, 4), hex("FFFFFFFF"));
    }

    void bookmarkTreeRoundTrip()
    {
        PdfBookmarkNode child{QStringLiteral("Child"), 4, {}};
        PdfBookmarkNode top{QStringLiteral("Top"), 1, {child, PdfBookmarkNode{QString(), -1, {}}}};
        const QList<PdfBookmarkNode> tree{top, PdfBookmarkNode{QStringLiteral("Second"), 9, {}}};
        bool ok = false;
        const QList<PdfBookmarkNode> back = glim_pdf::ipc::parseBookmarks(streamNodes(tree), &ok);
        QVERIFY(ok);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).title, QStringLiteral("Top"));
        QCOMPARE(back.at(0).children.size(), 2);
        QCOMPARE(back.at(0).children.at(0).title, QStringLiteral("Child"));
        QCOMPARE(back.at(0).children.at(0).page, 4);
        // A null string is streamed with the length FFFFFFFF, not 0, so it must come back null and
        // not merely empty.
        QVERIFY(back.at(0).children.at(1).title.isNull());
        QCOMPARE(back.at(1).page, 9);
    }

    void damagedBookmarkBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        PdfBookmarkNode top{QStringLiteral("Top"), 1, {PdfBookmarkNode{QStringLiteral("Child"), 2, {}}}};
        const QByteArray whole = streamNodes({top});
        // The child ends with its page and its child count, 4 bytes each. Cutting 6 removes the
        // count and half of the page, while the parent's own title and page remain readable.
        QTest::newRow("ends inside the child") << whole.left(whole.size() - 6);
        QTest::newRow("count without nodes") << hex("7FFFFFFF");
        // Read as a signed 32-bit number this count is -1. A loop up to it would run zero times
        // and look like a valid empty list, so the row demands a failure.
        QTest::newRow("count of four billion") << hex("FFFFFFFF 00000000");
        // 300 levels of single children: deeper than any outline is read.
        QByteArray deep;
        // Each round writes a count of 1, a null title and page 0. The child count of that node is
        // the first field of the next round, so every round goes one level deeper.
        for (int i = 0; i < 300; ++i)
            deep += hex("00000001 FFFFFFFF 00000000");
        // The innermost node gets no children, which makes the data complete: depth is the sole
        // reason left to reject it.
        deep += hex("00000000");
        QTest::newRow("nested 300 deep") << deep;
    }

    void damagedBookmarkBodies()
    {
        QFETCH(QByteArray, body);
        // Starts as true, so a parser that never reports its result fails the test.
        bool ok = true;
        const QList<PdfBookmarkNode> nodes = glim_pdf::ipc::parseBookmarks(body, &ok);
        QVERIFY(!ok);
        // Nodes read before the damage must be dropped too, such as the parent in the first row.
        QVERIFY(nodes.isEmpty());
    }

    void fixedPackets()
    {
        // The length 0x23 is 35 and leaves out its own four bytes: type 1, page and paint index 8,
        // generation 8, two flags 2, rotation 4, size 8, and 4 zero bytes for the null image.
        QCOMPARE(glim_pdf::ipc::buildRenderPacket(PdfIpcMsgType::RenderRequest, sampleRequest()),
                 hex("00000023 01 00000003 00000000 0000000000000007 01 00 0000005A 000000C8 0000012C 00000000"));
        QCOMPARE(glim_pdf::ipc::buildPacket(PdfIpcMsgType::BookmarksRequest), hex("00000001 03"));
        QCOMPARE(glim_pdf::ipc::buildBookmarksReply({}), hex("00000005 04 00000000"));
    }

    void replyEchoesEveryField()
    {
        PdfRenderRequest reply = sampleRequest();
        reply.is_dark = true;
        // The top bit is set, so passing the generation through a signed or a 32-bit field would
        // not go unnoticed.
        reply.render_generation = 0xFEDCBA9876543210ull;
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30));
        reply.image = image;
        const QByteArray packet = glim_pdf::ipc::buildRenderPacket(PdfIpcMsgType::RenderReply, reply);
        FeedDevice dev;
        dev.feed(packet);
        glim_pdf::ipc::PacketReader reader;
        glim_pdf::ipc::Packet p;
        QCOMPARE(reader.next(&dev, &p), glim_pdf::ipc::PacketReader::Result::Packet);
        QCOMPARE(p.type, quint8(2));
        // Requests and replies share one body layout, so the same parser reads both.
        const PdfRenderRequest back = glim_pdf::ipc::parseRenderRequest(p.body);
        QCOMPARE(back.page_index, 3);
        QCOMPARE(back.paint_index, 0);
        QCOMPARE(back.render_generation, 0xFEDCBA9876543210ull);
        QCOMPARE(back.is_annot_on, true);
        QCOMPARE(back.is_dark, true);
        QCOMPARE(back.rotate, 90);
        QCOMPARE(back.requested_sz, QSize(200, 300));
        QCOMPARE(back.image.size(), QSize(20, 10));
        QCOMPARE(back.image.pixelColor(5, 5), QColor(10, 20, 30));
    }

    void shortBodyReadsAsZeros()
    {
        // Eight bytes cover just the two indexes. Reading past the end must leave the later fields
        // zero, false or empty, without stale values.
        const PdfRenderRequest req = glim_pdf::ipc::parseRenderRequest(hex("00000005 00000001"));
        QCOMPARE(req.page_index, 5);
        QCOMPARE(req.paint_index, 1);
        QCOMPARE(req.render_generation, quint64(0));
        QCOMPARE(req.is_annot_on, false);
        QVERIFY(req.requested_sz.isEmpty());
        QVERIFY(req.image.isNull());
    }

    void mergedPacketsAllRead()
    {
        FeedDevice dev;
        // Four packets arrive in one piece. The third has length 0 and so not even a type byte; it
        // must be reported as type 0 and not stop the loop. The fourth shows that the reader
        // passes on type 7 with its body.
        dev.feed(glim_pdf::ipc::buildPacket(PdfIpcMsgType::BookmarksRequest) +
                 glim_pdf::ipc::buildRenderPacket(PdfIpcMsgType::RenderRequest, sampleRequest()) + hex("00000000") +
                 hex("00000002 07 FF"));
        glim_pdf::ipc::PacketReader reader;
        glim_pdf::ipc::Packet p;
        QList<quint8> types;
        while (reader.next(&dev, &p) == glim_pdf::ipc::PacketReader::Result::Packet)
            types.append(p.type);
        QCOMPARE(types, (QList<quint8>{3, 1, 0, 7}));
        QCOMPARE(dev.bytesAvailable(), 0);
    }

    void splitPacketReadOnce_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("length split") << 3;
        // The packet has 39 bytes. The first 17 end in the middle of the eight-byte generation,
        // which starts at offset 13.
        QTest::newRow("body split") << 17;
    }

    void splitPacketReadOnce()
    {
        QFETCH(int, pieceSize);
        const QByteArray packet = glim_pdf::ipc::buildRenderPacket(PdfIpcMsgType::RenderRequest, sampleRequest());
        FeedDevice dev;
        // One reader serves all the pieces, since it has to carry its progress from one call to
        // the next.
        glim_pdf::ipc::PacketReader reader;
        glim_pdf::ipc::Packet p;
        int packets = 0;
        for (int at = 0; at < packet.size(); at += pieceSize) {
            dev.feed(packet.mid(at, pieceSize));
            while (reader.next(&dev, &p) == glim_pdf::ipc::PacketReader::Result::Packet) {
                ++packets;
                // A packet may be reported only once the last piece is in.
                QCOMPARE(at + pieceSize >= packet.size(), true);
            }
        }
        QCOMPARE(packets, 1);
        // The loop calls next once more after the packet, so a NeedMore result must leave p
        // untouched for this line.
        QCOMPARE(glim_pdf::ipc::parseRenderRequest(p.body).render_generation, quint64(7));
    }

    void oversizedLengthRefused()
    {
        FeedDevice dev;
        // One more than the limit of 0x10000000. The refusal rests on the length alone, as a
        // single byte of the announced content is there.
        dev.feed(hex("10000001 01"));
        glim_pdf::ipc::PacketReader reader;
        glim_pdf::ipc::Packet p;
        QCOMPARE(reader.next(&dev, &p), glim_pdf::ipc::PacketReader::Result::Oversized);
        FeedDevice exact;
        // Exactly the limit is still allowed, so the reader waits for the content.
        exact.feed(hex("10000000"));
        QCOMPARE(reader.next(&exact, &p), glim_pdf::ipc::PacketReader::Result::NeedMore);
        QCOMPARE(reader.expectedLength(), glim_pdf::ipc::kMaxPacketLength);
    }
};

GLIM_TEST_CLASS(TestPdfProtocol)
#include "tst_pdfprotocol.moc"
