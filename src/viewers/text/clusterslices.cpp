#include "viewers/text/clusterslices.h"

#include <QTextBoundaryFinder>

#include <emmintrin.h>

namespace glim_text {

namespace {

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// The first unit at or after `i` above ASCII, or the end; eight at a time.
qsizetype asciiRunEnd(QStringView text, qsizetype i)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128()));
        if (ascii != 0xFFFF)
            return i + (__builtin_ctz(unsigned(~ascii) & 0xFFFFu) >> 1);
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Whether a unit can be anything but the first of a cluster or of a run of marks, or stands in a chain of pictographs
// joined by ZWJ: marks, the joiners, Hangul jamo, the prefixed signs, the Thai and Lao AM, the halfwidth voice marks,
// and every surrogate (modifiers, tags, flags and marks beyond the first plane).
bool joinsCluster(QChar c)
{
    const char16_t u = c.unicode();
    // Greek and Cyrillic letters, the unified ideographs and the Hangul syllables: most non-Latin text, no mark.
    if ((u >= 0x0370 && u <= 0x0482) || (u >= 0x048A && u <= 0x052F) || (u >= 0x4E00 && u <= 0x9FFF) ||
        (u >= 0xAC00 && u <= 0xD7A3))
        return false;
    if (c.isSurrogate() || u == 0x200C || u == 0x200D)
        return true;
    if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF))
        return true;
    if ((u >= 0x0600 && u <= 0x0605) || u == 0x06DD || u == 0x070F || u == 0x0890 || u == 0x0891 || u == 0x08E2 ||
        u == 0x0D4E || u == 0x0E33 || u == 0x0EB3 || u == 0xFF9E || u == 0xFF9F)
        return true;
    return c.isMark();
}

// Whether the code point at `i` is a combining mark.
bool markAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::isMark(QChar::surrogateToUcs4(c, text[i + 1]));
    return !c.isSurrogate() && c.isMark();
}

// Whether `i` lies between the halves of a surrogate pair.
bool splitsPair(QStringView text, qsizetype i)
{
    return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() && text[i].isLowSurrogate();
}

// The slices of the long clusters in [from, to), a stretch that none crosses. A mark always goes on the stack
// before it, even where the text's clusters end (between Thai tone marks): the shaping attaches it there all the
// same, and a run of them costs as much as one cluster. Qt finds the clusters of some Indic and South-East Asian
// scripts by syllable rules of its own, a code unit each where the text is not a syllable, halves of a pair too:
// a cluster never ends there.
void slicesOfStretch(QStringView text, qsizetype from, qsizetype to, qsizetype longest, QList<ClusterSlice>& out)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.mid(from, to - from));
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (from + end < to && (markAt(text, from + end) || splitsPair(text, from + end)))
            continue;
        if (end - start <= longest) {
            start = end;
            continue;
        }
        for (qsizetype at = from + start; at < from + end;) {
            qsizetype stop = std::min(at + longest, from + end);
            if (stop < from + end && splitsPair(text, stop))
                --stop;
            out.append({at, stop - at, at == from + start});
            at = stop;
        }
        start = end;
    }
}

} // namespace

QList<ClusterSlice> longClusterSlices(QStringView text, qsizetype longest)
{
    longest = std::max<qsizetype>(longest, 2);
    QList<ClusterSlice> slices;
    // A cluster holds at most one ASCII unit (its base), or is CR LF, and all its units but one or two join it,
    // except in a chain of pictographs, where every other unit is a ZWJ: one longer than `longest` holds at least
    // longest / 2 joining units. Two ASCII units in a row always have a cluster boundary between them, so the
    // stretches between such pairs hold whole clusters; only a stretch with that many joining units is walked.
    const qsizetype n = text.size();
    const qsizetype enough = longest / 2;
    qsizetype stretch = 0;
    qsizetype joining = 0;
    for (qsizetype i = 0; i < n;) {
        if (!isAscii(text[i])) {
            joining += joinsCluster(text[i]);
            ++i;
            continue;
        }
        // The stretches between the pairs of a run of ASCII units hold one unit each and no joining one.
        const qsizetype end = asciiRunEnd(text, i);
        if (end - i >= 2) {
            if (joining >= enough)
                slicesOfStretch(text, stretch, i + 1, longest, slices);
            stretch = end - 1;
            joining = 0;
        }
        i = end;
    }
    if (joining >= enough)
        slicesOfStretch(text, stretch, n, longest, slices);
    return slices;
}

QList<QTextLayout::FormatRange> clusterSliceRanges(QStringView text)
{
    QList<QTextLayout::FormatRange> ranges;
    const QList<ClusterSlice> slices = longClusterSlices(text);
    ranges.reserve(slices.size());
    for (const ClusterSlice& p : slices)
        ranges.append({int(p.start), int(p.length), QTextCharFormat()});
    return ranges;
}

bool cutLongClusters(QString& text)
{
    const QList<ClusterSlice> slices = longClusterSlices(text);
    if (slices.isEmpty())
        return false;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const ClusterSlice& p : slices) {
        if (p.first)
            out += QStringView(text).mid(at, p.start + p.length - at);
        at = p.start + p.length;
    }
    out += QStringView(text).mid(at);
    text = std::move(out);
    return true;
}

} // namespace glim_text
