#pragma once
// The line index as a plain reading of the rules, one unit at a time, to hold the scanner's against: whole units from
// the mark on; LF ends a line, CR LF one line at its LF, a CR with no LF behind it a line of its own.

#include "viewers/text/linebreaker.h"

#include <QByteArray>

#include <vector>

namespace glimtest {

// The index's entries (the mark's length first) and the kinds of break seen, for units of `width` bytes.
inline std::vector<quint64> plainLineIndex(const QByteArray& bytes, qint64 bom, int width, bool littleEndian,
                                           glim_text::LineEndingFlags* flags)
{
    const auto unitAt = [&](qint64 pos) {
        quint32 v = 0;
        for (int k = 0; k < width; ++k) {
            const quint32 byte = uchar(bytes[pos + k]);
            v |= littleEndian || width == 1 ? byte << (8 * k) : byte << (8 * (width - 1 - k));
        }
        return v;
    };
    std::vector<quint64> index{quint64(bom)};
    const qint64 end = bom + (bytes.size() - bom) / width * width;
    for (qint64 pos = bom; pos < end; pos += width) {
        const quint32 u = unitAt(pos);
        if (u == 0x0A) {
            (pos > bom && unitAt(pos - width) == 0x0D ? flags->crlf : flags->lf) = true;
            index.push_back(quint64(pos + width));
        } else if (u == 0x0D && !(pos + width < end && unitAt(pos + width) == 0x0A)) {
            flags->cr = true;
            index.push_back(quint64(pos + width));
        }
    }
    return index;
}

} // namespace glimtest
