#include "utilities/textdecoder.h"

#include "utilities/utilitieslog.h"

#include <QFile>
#include <QIODevice>

#include <uchardet/uchardet.h>

#include <cstring>

namespace text_decoder {

namespace {
constexpr qint64 kBomWindow = 4;
constexpr qint64 kSampleSize = 0x8000;
constexpr int kByteOrderWindow = 256;
} // namespace

QByteArray guessUtf16Order(const QByteArray& sample)
{
    const int n = qMin<int>(int(sample.size()), kByteOrderWindow) & ~1;
    int le = 0;
    int be = 0;
    for (int i = 0; i < n; i += 2) {
        const bool a = sample[i] != 0;
        const bool b = sample[i + 1] != 0;
        if (a && !b)
            ++le;
        else if (!a && b)
            ++be;
    }
    return be > le ? QByteArrayLiteral("UTF-16BE") : QByteArrayLiteral("UTF-16LE");
}

QByteArray guessUtf32Order(const QByteArray& sample)
{
    const int n = qMin<int>(int(sample.size()), kByteOrderWindow) & ~3;
    int le = 0;
    int be = 0;
    for (int i = 0; i < n; i += 4) {
        if (sample[i + 2] == 0 && sample[i + 3] == 0)
            ++le;
        if (sample[i] == 0 && sample[i + 1] == 0)
            ++be;
    }
    return be > le ? QByteArrayLiteral("UTF-32BE") : QByteArrayLiteral("UTF-32LE");
}

namespace {

QByteArray byteOrderMark(const QByteArray& head)
{
    const auto* b = reinterpret_cast<const uchar*>(head.constData());
    const qsizetype n = head.size();
    if (n >= 4 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF)
        return QByteArrayLiteral("UTF-32BE");
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00)
        return QByteArrayLiteral("UTF-32LE");
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QByteArrayLiteral("UTF-8");
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return QByteArrayLiteral("UTF-16BE");
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return QByteArrayLiteral("UTF-16LE");
    return {};
}

// Text in UTF-32 or UTF-16 without a byte-order mark, told by where its zero bytes fall: every UTF-32 unit has a zero
// top byte, and ASCII and Latin text in UTF-16 has a zero in every other byte (CJK text at least in its spaces, line
// ends and digits), while text in byte encodings holds no zeros at all. The detector asked about such text answers
// nothing or "ASCII". Empty when the sample is no such text.
QByteArray unicodeByZeroBytes(const QByteArray& sample)
{
    const auto* b = reinterpret_cast<const uchar*>(sample.constData());
    const qsizetype size = sample.size();
    if (!std::memchr(b, 0, size_t(size)))
        return {};

    // Valid code points only (a cut sample's last unit aside), and next to no U+0000.
    const qsizetype units32 = size / 4;
    for (const bool big : {true, false}) {
        qsizetype nulls = 0;
        bool valid = units32 >= 1;
        for (qsizetype i = 0; valid && i < units32; ++i) {
            const uchar* u = b + 4 * i;
            const quint32 c = big ? quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3]
                                  : quint32(u[3]) << 24 | quint32(u[2]) << 16 | quint32(u[1]) << 8 | u[0];
            valid = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
            nulls += c == 0;
        }
        if (valid && nulls * 16 <= units32)
            return big ? QByteArrayLiteral("UTF-32BE") : QByteArrayLiteral("UTF-32LE");
    }

    // Zeros in the high byte of one unit in 64 at least, next to none in the low byte; the zero low byte of a
    // surrogate (U+D800, the first of plane 1's letters) doesn't count.
    const qsizetype units16 = size / 2;
    const auto surrogateByte = [](uchar c) { return c >= 0xD8 && c <= 0xDF; };
    qsizetype zeros[2] = {0, 0}; // in the first and in the second byte of a unit
    qsizetype nulls = 0;
    for (qsizetype i = 0; i < units16; ++i) {
        const uchar first = b[2 * i];
        const uchar second = b[2 * i + 1];
        zeros[0] += first == 0 && !surrogateByte(second);
        zeros[1] += second == 0 && !surrogateByte(first);
        nulls += first == 0 && second == 0;
    }
    const bool big = zeros[0] > zeros[1];
    const qsizetype high = zeros[big ? 0 : 1];
    const qsizetype low = zeros[big ? 1 : 0];
    if (high < 2 || high * 64 < units16 || low * 4 > high || nulls * 16 > units16)
        return {};
    // Surrogates come in pairs, high first; a pair cut by the sample's end is no fault.
    for (qsizetype i = 0; i < units16; ++i) {
        const uchar* u = b + 2 * i;
        const quint16 c = big ? quint16(u[0] << 8 | u[1]) : quint16(u[1] << 8 | u[0]);
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        if (c >= 0xDC00)
            return {};
        if (++i == units16)
            break;
        const uchar* v = b + 2 * i;
        const quint16 d = big ? quint16(v[0] << 8 | v[1]) : quint16(v[1] << 8 | v[0]);
        if (d < 0xDC00 || d > 0xDFFF)
            return {};
    }
    return big ? QByteArrayLiteral("UTF-16BE") : QByteArrayLiteral("UTF-16LE");
}

// A designation of a multibyte set ("ESC $ B", "ESC $ ) C"): 7-bit text that passes for UTF-8 but is ISO-2022.
bool designatesMultibyteSet(const QByteArray& sample)
{
    return sample.contains("\x1b$");
}

QByteArray askDetector(const QByteArray& sample)
{
    uchardet_t detector = uchardet_new();
    if (!detector) {
        GLIM_ERROR(lcUtilities) << "Failed to create uchardet instance";
        return {};
    }
    uchardet_handle_data(detector, sample.constData(), size_t(sample.size()));
    uchardet_data_end(detector);
    const QByteArray name = QByteArray(uchardet_get_charset(detector)).toUpper();
    uchardet_delete(detector);
    return name;
}

} // namespace

bool looksLikeUtf8(const QByteArray& sample)
{
    int expect = 0;
    for (const char ch : sample) {
        const auto c = static_cast<uchar>(ch);
        if (c == 0)
            return false;
        if (expect > 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            --expect;
        } else if (c < 0x80) {
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            expect = 1;
        } else if ((c & 0xF0) == 0xE0) {
            expect = 2;
        } else if ((c & 0xF8) == 0xF0) {
            expect = 3;
        } else {
            return false;
        }
    }
    return expect == 0 || sample.size() >= kSampleSize;
}

QByteArray detectCharset(QIODevice* device)
{
    if (!device) {
        GLIM_ERROR(lcUtilities) << "Invalid QIODevice pointer";
        return QByteArrayLiteral("UTF-8");
    }
    const QByteArray bom = byteOrderMark(device->peek(kBomWindow));
    if (!bom.isEmpty())
        return bom;

    const QByteArray sample = device->peek(kSampleSize);
    if (sample.isEmpty())
        return QByteArrayLiteral("UTF-8");
    const QByteArray wide = unicodeByZeroBytes(sample);
    if (!wide.isEmpty())
        return wide;
    if (designatesMultibyteSet(sample)) {
        const QByteArray name = askDetector(sample);
        if (name.startsWith("ISO-2022-"))
            return name;
    }
    if (looksLikeUtf8(sample))
        return QByteArrayLiteral("UTF-8");

    const QByteArray name = askDetector(sample);
    if (name.isEmpty() || name == "ASCII")
        return QByteArrayLiteral("UTF-8");
    if (name == "UTF-16" && sample.size() >= 2)
        return guessUtf16Order(sample);
    if (name == "UTF-32" && sample.size() >= 4)
        return guessUtf32Order(sample);
    // Windows' Japanese: a superset of Shift_JIS in what it reads (NEC and IBM extensions), the rest the same
    // characters or their look-alikes, with 0x5C and 0x7E the backslash and tilde that files written on Windows mean.
    if (name == "SHIFT_JIS")
        return QByteArrayLiteral("CP932");
    return name;
}

QByteArray detectCharset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcUtilities) << file.errorString();
        return QByteArrayLiteral("UTF-8");
    }
    return detectCharset(&file);
}

} // namespace text_decoder
