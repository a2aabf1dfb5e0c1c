// Fuzz target of the layout of long clusters: any text (UTF-16 code units as they come when the first byte is even,
// UTF-8 when odd) is cut into cluster slices, which must cover exactly the clusters (with the marks that follow them)
// longer than the bound, each slice within it and never between the halves of a surrogate pair; then one line is
// laid out over those slices.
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
    qsizetype next = 0;
    // The text's clusters, each with the combining marks that follow it.
    const auto markAt = [&text](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::isMark(QChar::surrogateToUcs4(c, text[i + 1]));
        return !c.isSurrogate() && c.isMark();
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (end < text.size() && markAt(end))
            continue;
        const qsizetype from = std::exchange(start, end);
        if (end - from <= longest)
            continue;
        for (qsizetype at = from; at < end;) {
            require(next < slices.size());
            const glim_text::ClusterSlice& p = slices[next++];
            require(p.start == at && p.length >= 1 && p.length <= longest && at + p.length <= end);
            at += p.length;
            require(at == end || !(text[at - 1].isHighSurrogate() && text[at].isLowSurrogate()));
        }
    }
    require(next == slices.size());

    QTextLayout layout(text, QFont(QStringLiteral("monospace")));
    layout.setFormats(glim_text::clusterSliceRanges(text));
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    require(line.isValid() || text.isEmpty());
    return 0;
}
