// Fuzz target of the layout of long clusters: any text (UTF-16 code units as they come when the first byte is even,
// UTF-8 when odd) is cut into cluster slices, each within the bound and never between the halves of a surrogate pair,
// which must cover exactly the clusters (with the marks that follow them) longer than the bound; then one line is
// laid out over those slices. Qt finds the clusters of some Indic and South-East Asian scripts by syllable rules of
// its own, which reach the characters of no script after them and differ between the whole text and the pieces the
// slices are found in; in text of those scripts every run of marks too long to shape at once is to be sliced.
#include "viewers/text/clusterslices.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Longer inputs add nothing a fuzzer finds faster.
constexpr size_t kMaxUnits = 65536;

void ensureApplication()
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_textlayout";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Whether the text holds a letter of a script whose clusters Qt finds by its own syllable rules.
bool hasSyllableScript(const QString& text)
{
    for (const char32_t u : text.toUcs4()) {
        const QChar::Script script = QChar::script(u);
        if ((script >= QChar::Script_Devanagari && script <= QChar::Script_Thai) || script == QChar::Script_Tibetan ||
            script == QChar::Script_Myanmar || script == QChar::Script_Khmer)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ensureApplication();
    QString text;
    if ((data[0] & 1) == 0) {
        const size_t units = std::min((size - 1) / 2, kMaxUnits);
        text.resize(qsizetype(units));
        std::memcpy(text.data(), data + 1, units * 2);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(std::min(size - 1, kMaxUnits)));
    }

    const qsizetype longest = glim_text::kLongestShapedCluster;
    const QList<glim_text::ClusterSlice> slices = glim_text::longClusterSlices(text);
    const auto splitsPair = [&text](qsizetype i) {
        return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() && text[i].isLowSurrogate();
    };
    const auto markAt = [&text](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::isMark(QChar::surrogateToUcs4(c, text[i + 1]));
        return !c.isSurrogate() && c.isMark();
    };
    for (qsizetype i = 0; i < slices.size(); ++i) {
        const glim_text::ClusterSlice& p = slices[i];
        require(p.length >= 1 && p.length <= longest && p.start >= 0 && p.start + p.length <= text.size());
        require(i == 0 || slices[i - 1].start + slices[i - 1].length <= p.start);
        require(!splitsPair(p.start + p.length));
    }
    // [from, end) lies in slices that follow each other without a gap.
    const auto covered = [&slices](qsizetype from, qsizetype end) {
        qsizetype i = 0;
        while (i < slices.size() && slices[i].start + slices[i].length <= from)
            ++i;
        if (i == slices.size() || slices[i].start > from)
            return false;
        for (qsizetype at = slices[i].start + slices[i].length; at < end; at += slices[i].length)
            if (++i == slices.size() || slices[i].start != at)
                return false;
        return true;
    };

    if (hasSyllableScript(text)) {
        // Each run of marks with the code point before it.
        for (qsizetype i = 0; i < text.size();) {
            if (!markAt(i)) {
                ++i;
                continue;
            }
            qsizetype from = i;
            if (from > 0)
                from -= splitsPair(from - 1) ? 2 : 1;
            while (i < text.size() && markAt(i))
                i += splitsPair(i + 1) ? 2 : 1;
            require(i - from <= longest || covered(from, i));
        }
    } else {
        // The text's clusters, each with the combining marks that follow it: those too long sliced, nothing else.
        qsizetype next = 0;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
            if (end < text.size() && (markAt(end) || splitsPair(end)))
                continue;
            const qsizetype from = std::exchange(start, end);
            if (end - from <= longest)
                continue;
            for (qsizetype at = from; at < end;) {
                require(next < slices.size());
                const glim_text::ClusterSlice& p = slices[next++];
                require(p.start == at && at + p.length <= end);
                at += p.length;
            }
        }
        require(next == slices.size());
    }

    QTextLayout layout(text, QFont(QStringLiteral("monospace")));
    layout.setFormats(glim_text::clusterSliceRanges(text));
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    require(line.isValid() || text.isEmpty());
    return 0;
}
