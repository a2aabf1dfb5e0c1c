#pragma once
// Single lines of a mapped text file, decoded on demand and never beyond a character cap. The mapped bytes are read
// only through guarded copies, so a file cut short by another program makes a read fail instead of the process.

#include "viewers/text/linebreaker.h"

#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <memory>

class IconvConverter;

namespace glim_text {

// Most bytes that can hold maxChars UTF-16 units in any encoding we decode (4 bytes give at least one unit), plus
// room for a sequence cut at the end: what a capped decode has to read of a long line.
qint64 byteBoundForChars(quint64 maxChars);

// Line `line` of the mapped file [data, data + size) with the given index, decoded to at most maxChars UTF-16 units.
// False past the last line, for a line that starts beyond the end, or when the bytes could not be read; true
// otherwise. truncated is written only when bytes are decoded. remainingBytes (optional) is 0, or for a cut line the
// bytes behind the shown text (at least 1). A line whose end lies past `size` is cut at `size`.
bool decodeLine(const uchar* data, qint64 size, const LineBreaker& index, quint64 line, quint64 maxChars,
                IconvConverter& converter, QString& text, bool& truncated, qint64* remainingBytes);

// Lines [first, end) of a UTF-8 file in one decode, the same text as decodeLine gives them one by one and joins:
// false, with `text` untouched, where that can't be shown beforehand and checked after (a line longer than
// maxChars bytes, bytes that are not UTF-8, a U+FEFF that a line's own decode would drop, lines past `size`); the
// caller then goes line by line.
bool decodeUtf8Lines(const uchar* data, qint64 size, const LineBreaker& index, quint64 first, quint64 end,
                     quint64 maxChars, QString& text);

// Decodes line bytes that are already safe to read (copied out of the mapping), as the search needs them: UTF-8,
// UTF-16 and UTF-32 text that is valid and short enough goes through Qt's decoder without a copy into a QString;
// everything else goes through the converter, with the same result.
class LineDecoder {
public:
    explicit LineDecoder(const QString& charset);
    ~LineDecoder();

    // The decoded text, valid until the next call; at most maxChars UTF-16 units.
    QStringView decode(const char* bytes, qint64 length, quint64 maxChars);

private:
    std::unique_ptr<IconvConverter> converter_;
    QStringDecoder fast_;
    int unitWidth_ = 1;
    QString buffer_;
    QString converted_;
};

// The text without its trailing line feeds and carriage returns, in any number and order.
QStringView chopLineBreaks(QStringView text);

// Copies mapped bytes; false when the mapping faulted (the file shrank meanwhile).
bool copyMapped(char* dst, const uchar* src, qint64 length);

} // namespace glim_text
