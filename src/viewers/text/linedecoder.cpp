#include "viewers/text/linedecoder.h"
#include "viewers/text/textlog.h"

#include "external/libiconvwrapper.h"
#include "platform/core/mappedguard.h"
#include "viewers/text/linescanner.h"

#include <QDebug>

#include <algorithm>

namespace glim_text {

qint64 byteBoundForChars(quint64 maxChars)
{
    constexpr quint64 kLimit = quint64(1) << 40;
    return qint64(std::min(maxChars, kLimit) * 4 + 16);
}

QStringView chopLineBreaks(QStringView text)
{
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.chop(1);
    return text;
}

bool copyMapped(char* dst, const uchar* src, qint64 length)
{
    if (length <= 0)
        return true;
    return glim::platform::mappedCopy(dst, src, size_t(length));
}

bool decodeLine(const uchar* data, qint64 size, const LineBreaker& index, quint64 line, quint64 maxChars,
                IconvConverter& converter, QString& text, bool& truncated, qint64* remainingBytes)
{
    if (remainingBytes)
        *remainingBytes = 0;
    const quint64 count = quint64(index.size());
    if (line >= count)
        return false;
    const quint64 fileSize = quint64(std::max<qint64>(size, 0));
    const quint64 begin = index[qsizetype(line)];
    if (begin > fileSize) {
        GLIM_ERROR(lcText);
        return false;
    }
    quint64 end = line + 1 < count ? index[qsizetype(line + 1)] : fileSize;
    end = std::clamp(end, begin, fileSize); // a file that shrank after indexing: stay inside the mapping
    if (end == begin) {
        text.clear();
        return true;
    }
    if (!data) {
        GLIM_ERROR(lcText) << "no mapping";
        return false;
    }
    const qint64 length = qint64(end - begin);
    const qint64 readLength = std::min(length, byteBoundForChars(maxChars));
    QByteArray bytes(readLength, Qt::Uninitialized);
    if (!copyMapped(bytes.data(), data + begin, readLength)) {
        GLIM_ERROR(lcText) << "the file was cut short while shown; line" << line;
        return false;
    }
    qint64 consumed = 0;
    text = converter.convertBuffer(bytes.constData(), quint64(readLength),
                                   quint32(std::min<quint64>(maxChars, 0xFFFFFFFFu)), truncated, &consumed);
    if (readLength < length && !truncated) {
        // Only reachable for encodings wider than 4 bytes a unit; the line does go on.
        truncated = true;
        consumed = readLength;
    }
    if (remainingBytes && truncated)
        *remainingBytes = std::max<qint64>(1, length - consumed);
    return true;
}

bool decodeUtf8Lines(const uchar* data, qint64 size, const LineBreaker& index, quint64 first, quint64 end,
                     quint64 maxChars, QString& text)
{
    const quint64 count = quint64(index.size());
    if (!data || first >= end || end > count || size <= 0)
        return false;
    const quint64 fileSize = quint64(size);
    const auto lineEnd = [&](quint64 line) { return line + 1 < count ? index[qsizetype(line + 1)] : fileSize; };
    // A line of at most maxChars bytes decodes to at most maxChars units: none would have been cut.
    for (quint64 line = first; line < end; ++line) {
        const quint64 b = index[qsizetype(line)], e = lineEnd(line);
        if (e < b || e > fileSize || e - b > maxChars)
            return false;
    }
    const quint64 begin = index[qsizetype(first)];
    const qint64 length = qint64(lineEnd(end - 1) - begin);
    QByteArray bytes(length, Qt::Uninitialized);
    if (!copyMapped(bytes.data(), data + begin, length))
        return false;
    // A line break is a whole code unit, so valid bytes decode alike whole or cut into lines; the converter
    // drops a U+FEFF at the start of each line, this decoder only at the start of the first.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError() || decoded.contains(QChar(0xFEFF)))
        return false;
    text = std::move(decoded);
    return true;
}

namespace {

// Qt's UTF-16 and UTF-32 decoders let unpaired surrogates through, which the converter replaces.
bool surrogatesPaired(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if ((u & 0xF800) != 0xD800)
            continue;
        if (QChar::isLowSurrogate(u) || i + 1 == n || !QChar::isLowSurrogate(text[i + 1].unicode()))
            return false;
        ++i;
    }
    return true;
}

QStringConverter::Encoding fastEncodingFor(const QString& charset, bool* ok)
{
    *ok = true;
    if (charset == QLatin1String("UTF-8"))
        return QStringConverter::Utf8;
    if (charset == QLatin1String("UTF-16LE"))
        return QStringConverter::Utf16LE;
    if (charset == QLatin1String("UTF-16BE"))
        return QStringConverter::Utf16BE;
    if (charset == QLatin1String("UTF-32LE"))
        return QStringConverter::Utf32LE;
    if (charset == QLatin1String("UTF-32BE"))
        return QStringConverter::Utf32BE;
    *ok = false;
    return QStringConverter::Utf8;
}

} // namespace

LineDecoder::LineDecoder(const QString& charset) : converter_(std::make_unique<IconvConverter>(charset))
{
    bool fast = false;
    const auto encoding = fastEncodingFor(charset, &fast);
    if (fast && converter_->errorString().isEmpty()) {
        // Each line on its own; a U+FEFF at its start is dropped, as the converter's own UTF-8 step drops it.
        fast_ = QStringDecoder(encoding, QStringConverter::Flag::Stateless);
        unitWidth_ = codeUnitForCharset(charset).width;
    }
}

LineDecoder::~LineDecoder() = default;

QStringView LineDecoder::decode(const char* bytes, qint64 length, quint64 maxChars)
{
    if (length <= 0 || maxChars == 0)
        return {};
    // UTF-8 gives at most one unit a byte, UTF-16 and UTF-32 at most one every two bytes: no cut can be needed.
    const quint64 unitsAtMost = unitWidth_ == 1 ? quint64(length) : quint64(length) / 2;
    if (fast_.isValid() && unitsAtMost <= maxChars) {
        const qsizetype need = fast_.requiredSpace(length);
        if (buffer_.size() < need)
            buffer_.resize(std::max<qsizetype>(need, 4096));
        fast_.resetState();
        QChar* out = fast_.appendToBuffer(buffer_.data(), QByteArrayView(bytes, length));
        const QStringView text(buffer_.constData(), out - buffer_.constData());
        if (!fast_.hasError() && surrogatesPaired(text))
            return text;
    }
    bool truncated = false;
    converted_ = converter_->convertBuffer(bytes, quint64(length), quint32(std::min<quint64>(maxChars, 0xFFFFFFFFu)),
                                           truncated, nullptr);
    return converted_;
}

} // namespace glim_text
