// Long grapheme clusters handed to the layout in slices: which texts get slices, that the slices cover exactly the
// clusters that are too long, each within the bound and never between the halves of a surrogate pair, over a
// whole-text cluster walk as the reference.
#include "support/testsupport.h"
#include "text/textuifixture.h"
#include "viewers/text/clusterslices.h"

#include <QTest>
#include <QTextBoundaryFinder>

using glim_text::ClusterSlice;

namespace {

QString repeat(const QString& unit, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

const QString kAcute(QChar(0x0301));

// The clusters of the whole text longer than `longest`, as [start, end): its grapheme clusters, each with the
// combining marks that follow it, never ending between the halves of a pair (where Qt's own syllable rules for some
// scripts end one a code unit each).
QList<std::pair<qsizetype, qsizetype>> longClusters(const QString& text, qsizetype longest)
{
    const auto markAt = [&text](qsizetype i) {
        const char32_t c = QStringView(text).mid(i).toUcs4().value(0);
        return QChar::isMark(c);
    };
    QList<std::pair<qsizetype, qsizetype>> out;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (end < text.size() && (markAt(end) || (text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())))
            continue;
        if (end - start > longest)
            out.append({start, end});
        start = end;
    }
    return out;
}

} // namespace

class TstClusterSlices : public QObject {
    Q_OBJECT
private slots:
    void slicesCoverTheLongClustersOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clusters"); // clusters longer than the bound
        QTest::newRow("ASCII") << repeat(QStringLiteral("plain words "), 50) << 0;
        QTest::newRow("Cyrillic words") << repeat(QStringLiteral("привет мир "), 40) << 0;
        QTest::newRow("CJK without spaces") << repeat(QString(QChar(0x4E00)), 500) << 0;
        QTest::newRow("accented letters") << repeat(QStringLiteral("e") + kAcute, 200) << 0;
        QTest::newRow("32 units: within") << QStringLiteral("a") + repeat(kAcute, 31) << 0;
        QTest::newRow("33 units: over") << QStringLiteral("a") + repeat(kAcute, 32) << 1;
        QTest::newRow("a letter and 100,000 marks") << QStringLiteral("a") + repeat(kAcute, 100000) << 1;
        QTest::newRow("marks with no letter first") << repeat(kAcute, 100) + QStringLiteral(" tail") << 1;
        QTest::newRow("two, between words")
            << QStringLiteral("x ") + QStringLiteral("o") + repeat(kAcute, 70) + QStringLiteral(" mid ") +
                   QString(QChar(0x05D0)) + repeat(QString(QChar(0x05B0)), 40) + QStringLiteral(" end")
            << 2;
        // The letter between the prefixes and the marks is the cluster's only ASCII unit.
        QTest::newRow("prefixed letter") << repeat(QString(QChar(0x0600)), 20) + QStringLiteral("a") +
                                                repeat(kAcute, 20)
                                         << 1;
        QTest::newRow("marks beyond the BMP")
            << QStringLiteral("b") + repeat(QString::fromUcs4(U"\U0001D167"), 60) << 1;
        QTest::newRow("emoji joined") << repeat(QString::fromUcs4(U"\U0001F468\u200D"), 30) + QStringLiteral("!") << 1;
        // Pictographs of the first plane, every other unit of the chain a joiner.
        QTest::newRow("copyright signs joined") << repeat(QString::fromUcs4(U"\u00A9\u200D"), 30) << 1;
        QTest::newRow("Hangul syllable and trailing jamo")
            << QString(QChar(0xAC00)) + repeat(QString(QChar(0x11A8)), 40) << 1;
        // The text's clusters end between Thai tone marks; the stack does not.
        QTest::newRow("Thai letter and marks") << QString(QChar(0x0E01)) + repeat(QString(QChar(0x0E48)), 40) << 1;
        // Qt's syllable rules for these scripts end a cluster at every code unit there, between halves of a pair too.
        QTest::newRow("Malayalam letter and marks beyond the BMP")
            << QString(QChar(0x0D15)) + repeat(QString::fromUcs4(U"\U0001D167"), 40) << 1;
        QTest::newRow("Thai letter and marks beyond the BMP")
            << QString(QChar(0x0E01)) + repeat(QString::fromUcs4(U"\U0001D167"), 40) + QStringLiteral(" end") << 1;
        QTest::newRow("flags pair up") << repeat(QString::fromUcs4(U"\U0001F1E6"), 60) << 0;
        QTest::newRow("Hangul leading jamo") << repeat(QString(QChar(0x1100)), 50) << 1;
        QTest::newRow("CR LF") << repeat(QStringLiteral("\r\n"), 100) << 0;
    }
    void slicesCoverTheLongClustersOnly()
    {
        QFETCH(QString, text);
        QFETCH(int, clusters);
        const qsizetype longest = glim_text::kLongestShapedCluster;
        const auto expected = longClusters(text, longest);
        QCOMPARE(expected.size(), clusters);
        const QList<ClusterSlice> slices = glim_text::longClusterSlices(text);
        qsizetype next = 0;
        for (const auto& [start, end] : expected) {
            // Slices in order, from the cluster's start to its end without a gap.
            QVERIFY2(next < slices.size(), "a long cluster without slices");
            QCOMPARE(slices[next].start, start);
            QVERIFY(slices[next].first);
            qsizetype at = start;
            while (at < end) {
                QVERIFY(next < slices.size());
                const ClusterSlice& p = slices[next++];
                QCOMPARE(p.start, at);
                QCOMPARE(p.first, at == start);
                QVERIFY(p.length >= 1 && p.length <= longest);
                at += p.length;
                QVERIFY(at <= end);
                if (at < end)
                    QVERIFY2(!(text[at - 1].isHighSurrogate() && text[at].isLowSurrogate()), "a pair split");
            }
        }
        QCOMPARE(next, slices.size()); // nothing else

        // Cut for a view that takes no slices: each long cluster keeps its first slice, everything else stays.
        QString cut = text;
        QCOMPARE(glim_text::cutLongClusters(cut), !expected.isEmpty());
        QString expectedCut;
        qsizetype at = 0;
        for (const auto& [start, end] : expected) {
            const auto first = std::find_if(slices.cbegin(), slices.cend(),
                                            [start = start](const ClusterSlice& p) { return p.start == start; });
            expectedCut += text.mid(at, start - at) + text.mid(start, first->length);
            at = end;
        }
        expectedCut += text.mid(at);
        QCOMPARE(cut, expectedCut);
        QCOMPARE(longClusters(cut, longest).size(), 0);
    }

    // The ranges for a layout: one per slice, drawing nothing.
    void sliceRanges()
    {
        const QString text = QStringLiteral("a") + repeat(kAcute, 100);
        const QList<QTextLayout::FormatRange> ranges = glim_text::clusterSliceRanges(text);
        QCOMPARE(ranges.size(), 4); // 101 units in slices of at most 32
        for (const QTextLayout::FormatRange& r : ranges)
            QVERIFY(r.format.properties().isEmpty());
        QVERIFY(glim_text::clusterSliceRanges(QStringLiteral("no long cluster")).isEmpty());
    }
};

GLIM_TEST_CLASS(TstClusterSlices)
#include "tst_clusterslices.moc"
