/*
 * Works out which columns of a line a selection covers and collects the selected text within a
 * byte budget. gatherSelectedText walks the lines from start to end, asks selectedColumnsInLine
 * for each line's part and measures that part with utf8Length before appending it. The output is
 * UTF-16 while the budget counts UTF-8 bytes. No state is kept between calls.
 */
#include "viewers/text/ChunkView/chunktextpos.h"

#include "viewers/text/linedecoder.h"

#include <algorithm>

namespace glim_text {

std::optional<ColumnRange> selectedColumnsInLine(qint64 line, int length, ChunkTextPos start, ChunkTextPos end)
{
    if (line < start.line || line > end.line || length < 0)
        return std::nullopt;
    const int from = std::clamp(line == start.line ? start.column : 0, 0, length);
    const int to = std::clamp(line == end.line ? end.column : length, 0, length);
    if (from >= to)
        return std::nullopt;
    return ColumnRange{from, to - from};
}

namespace {

qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

} // namespace

QString gatherSelectedText(ChunkTextPos start, ChunkTextPos end, qint64 maxBytes, const ShownLineReader& readLine)
{
    QString out;
    if (!start.isValid() || !end.isValid() || !(start < end) || !readLine)
        return out;
    qint64 total = 0;
    QString text;
    for (qint64 line = start.line; line <= end.line; ++line) {
        text.clear();
        if (!readLine(line, text))
            break;
        text.truncate(glim_text::chopLineBreaks(text).size());
        if (const auto range =
                selectedColumnsInLine(line, int(std::min<qsizetype>(text.size(), INT_MAX)), start, end)) {
            const QStringView segment = QStringView(text).mid(range->from, range->length);
            const qint64 segmentBytes = utf8Length(segment);
            if (total + segmentBytes > maxBytes) {
                // The budget ends inside this segment, so it goes in one character at a time. With
                // 5 bytes left, "abcé€" yields "abcé" (1+1+1+2), as the 3 bytes of the euro sign
                // no longer fit.
                for (qsizetype i = 0; i < segment.size();) {
                    const qsizetype n = QChar::isHighSurrogate(segment[i].unicode()) && i + 1 < segment.size() &&
                                                QChar::isLowSurrogate(segment[i + 1].unicode())
                                            ? 2
                                            : 1;
                    const qint64 bytes = utf8Length(segment.mid(i, n));
                    if (total + bytes > maxBytes)
                        break;
                    out.append(segment.mid(i, n));
                    total += bytes;
                    i += n;
                }
                return out;
            }
            out.append(segment);
            total += segmentBytes;
        }
        // An empty line inside the selection still adds its break here.
        if (line != end.line) {
            if (total + 1 > maxBytes)
                break;
            out.append(u'\n');
            total += 1;
        }
    }
    return out;
}

} // namespace glim_text
