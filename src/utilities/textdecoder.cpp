#include "utilities/textdecoder.h"

#include "utilities/utilitieslog.h"

#include <QFile>
#include <QIODevice>

#include <uchardet/uchardet.h>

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
    if (sample.isEmpty() || looksLikeUtf8(sample))
        return QByteArrayLiteral("UTF-8");

    uchardet_t detector = uchardet_new();
    if (!detector) {
        GLIM_ERROR(lcUtilities) << "Failed to create uchardet instance";
        return QByteArrayLiteral("UTF-8");
    }
    uchardet_handle_data(detector, sample.constData(), size_t(sample.size()));
    uchardet_data_end(detector);
    const QByteArray name = QByteArray(uchardet_get_charset(detector)).toUpper();
    uchardet_delete(detector);

    if (name.isEmpty() || name == "ASCII")
        return QByteArrayLiteral("UTF-8");
    if (name == "UTF-16" && sample.size() >= 2)
        return guessUtf16Order(sample);
    if (name == "UTF-32" && sample.size() >= 4)
        return guessUtf32Order(sample);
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
