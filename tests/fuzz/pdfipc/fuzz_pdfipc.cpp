// The PDF helper wire protocol as the render server and the helper read it: the first byte picks the size of the
// pieces the rest arrives in; every complete packet is parsed by its type.

#include "viewers/pdf/pdfipc.h"

#include <QIODevice>

#include <cstdint>
#include <cstring>

namespace {

// Stands in for a pipe: feed() appends a piece, and PacketReader draws it out through QIODevice's
// read calls, so packets arrive split anywhere. After each piece the target takes out every
// complete packet before feeding more. Device and reader live through the whole run, so a packet
// cut by one piece can be completed by a later one.
class PieceDevice : public QIODevice {
public:
    PieceDevice() { open(QIODevice::ReadOnly); }
    void feed(const char* data, qint64 size) { m_data.append(data, size); }
    bool isSequential() const override { return true; }
    // The base class counts bytes already moved into Qt's own read buffer, which m_data no longer
    // holds.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        const qint64 n = qMin<qint64>(maxlen, m_data.size());
        std::memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Gives 1 to 64: a first byte of 63 makes 64, and 64 makes 1.
    const qint64 piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qint64 total = qint64(size) - 1;
    PieceDevice device;
    glim_pdf::ipc::PacketReader reader;
    glim_pdf::ipc::Packet packet;
    for (qint64 at = 0; at < total; at += piece) {
        // The last piece may be shorter: 10 bytes in pieces of 4 arrive as 4, 4 and 2.
        device.feed(bytes + at, qMin(piece, total - at));
        for (;;) {
            const auto result = reader.next(&device, &packet);
            if (result == glim_pdf::ipc::PacketReader::Result::Oversized)
                return 0;
            if (result == glim_pdf::ipc::PacketReader::Result::NeedMore)
                break;
            switch (packet.type) {
            case 1:
            case 2: {
                const PdfRenderRequest req = glim_pdf::ipc::parseRenderRequest(packet.body);
                (void)req;
                break;
            }
            case 3:
            case 4: {
                bool ok = false;
                const QList<PdfBookmarkNode> nodes = glim_pdf::ipc::parseBookmarks(packet.body, &ok);
                // A failed parse must not hand back a partial list.
                if (!ok && !nodes.isEmpty())
                    __builtin_trap();
                break;
            }
            default:
                break;
            }
        }
    }
    return 0;
}
