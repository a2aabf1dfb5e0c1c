// Fuzz target of the encoding detection and the line decoding behind it: any bytes as a text file's start. A first
// byte of 0 repeats the rest up to the detector's whole sample (32 KiB), so that work growing faster than the text
// shows as a time-out. The name is upper case and never empty, the device is left where it was, and a line decodes
// within its cap.
#include "utilities/textdecoder.h"
#include "viewers/text/linedecoder.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0 && !bytes.isEmpty()) {
        constexpr qsizetype kSample = 0x8000;
        bytes = bytes.repeated(kSample / bytes.size() + 1).left(kSample);
    }
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray name = text_decoder::detectCharset(&device);
    if (name.isEmpty() || name != name.toUpper() || device.pos() != 0)
        std::abort();
    constexpr quint64 kCap = 1000;
    glim_text::LineDecoder decoder(QString::fromLatin1(name));
    if (quint64(decoder.decode(bytes.constData(), bytes.size(), kCap).size()) > kCap)
        std::abort();
    return 0;
}
