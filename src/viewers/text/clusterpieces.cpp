#include "viewers/text/clusterpieces.h"

#include <QTextBoundaryFinder>

namespace glim_text {

namespace {

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// The pieces of the clusters in [from, to), a stretch that no cluster crosses.
void piecesOfStretch(QStringView text, qsizetype from, qsizetype to, qsizetype longest, QList<TextPiece>& out)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.mid(from, to - from));
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; start = end, end = clusters.toNextBoundary()) {
        if (end - start <= longest)
            continue;
        for (qsizetype at = from + start; at < from + end;) {
            qsizetype stop = std::min(at + longest, from + end);
            if (stop < from + end && text[stop - 1].isHighSurrogate() && text[stop].isLowSurrogate())
                --stop;
            out.append({at, stop - at, at == from + start});
            at = stop;
        }
    }
}

} // namespace

QList<TextPiece> longClusterPieces(QStringView text, qsizetype longest)
{
    longest = std::max<qsizetype>(longest, 2);
    QList<TextPiece> pieces;
    // A cluster holds at most one ASCII unit (its base), or is CR LF: one longer than `longest` holds at least
    // `longest` units above ASCII, with at most one ASCII unit among them. Two ASCII units in a row always have a
    // cluster boundary between them, so the stretches between such pairs hold whole clusters; only a stretch with
    // enough units above ASCII is looked at.
    const qsizetype n = text.size();
    qsizetype stretch = 0;
    qsizetype above = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isAscii(text[i])) {
            ++above;
            continue;
        }
        if (i == n || (i > 0 && isAscii(text[i - 1]))) {
            if (above >= longest)
                piecesOfStretch(text, stretch, i, longest, pieces);
            stretch = i;
            above = 0;
        }
    }
    return pieces;
}

QList<QTextLayout::FormatRange> clusterPieceRanges(QStringView text)
{
    QList<QTextLayout::FormatRange> ranges;
    const QList<TextPiece> pieces = longClusterPieces(text);
    ranges.reserve(pieces.size());
    for (const TextPiece& p : pieces)
        ranges.append({int(p.start), int(p.length), QTextCharFormat()});
    return ranges;
}

bool cutLongClusters(QString& text)
{
    const QList<TextPiece> pieces = longClusterPieces(text);
    if (pieces.isEmpty())
        return false;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const TextPiece& p : pieces) {
        if (p.first)
            out += QStringView(text).mid(at, p.start + p.length - at);
        at = p.start + p.length;
    }
    out += QStringView(text).mid(at);
    text = std::move(out);
    return true;
}

} // namespace glim_text
