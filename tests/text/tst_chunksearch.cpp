// The chunk search worker: hits per line in UTF-16 columns, the hit cap, the sequence protocol across threads.
#include "external/libiconvwrapper.h"
#include "platform/core/files.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "utilities/sharedreadfile.h"
#include "viewers/text/ChunkView/chunksearchworker.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

Q_DECLARE_METATYPE(QList<ChunkTextMatch>)

namespace {

LineBreaker indexOf(const QByteArray& bytes, qint64 bom = 0, int width = 1)
{
    LineBreaker index{quint64(bom)};
    for (qint64 i = bom; i + width <= bytes.size(); i += width)
        if (bytes[i] == '\n' && (width == 1 || bytes[i + 1] == 0))
            index.append(quint64(i + width));
    return index;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What an editor's save does: the new text under another name, renamed over the old one.
bool saveByRename(const QString& path, const QByteArray& bytes)
{
    return writeAll(path + QStringLiteral(".new"), bytes) &&
           glim::platform::renameEntry(QFile::encodeName(path + QStringLiteral(".new")).toStdString(),
                                       QFile::encodeName(path).toStdString());
}

QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

struct Run {
    QList<ChunkTextMatch> matches;
    bool reported = false;
    qulonglong seq = 0;
};

Run searchOnce(const QByteArray& bytes, const ReadOnlyFile* file, const LineBreaker& index, const QString& charset,
               const QString& query, bool caseSensitive, uint lineMax, qulonglong seq)
{
    ChunkSearchWorker worker;
    QSignalSpy spy(&worker, &ChunkSearchWorker::searchFinished);
    QSignalSpy failed(&worker, &ChunkSearchWorker::searchFailed);
    worker.setCurrentSeq(seq);
    worker.performSearch(reinterpret_cast<const uchar*>(bytes.constData()), qulonglong(bytes.size()), file, index,
                         charset, lineMax, query, caseSensitive, seq);
    Run run;
    if (spy.count() == 1 && failed.isEmpty()) {
        run.reported = true;
        run.seq = spy.at(0).at(0).toULongLong();
        run.matches = spy.at(0).at(1).value<QList<ChunkTextMatch>>();
    }
    return run;
}

// The search over the bytes as a mapping alone, and again with the same bytes in a file it reads instead, written at
// once and 4 KiB at a time (the system keeps such files in large blocks and in 4 KiB pages): all must report the
// same.
Run searchNow(const QByteArray& bytes, const LineBreaker& index, const QString& charset, const QString& query,
              bool caseSensitive, uint lineMax, qulonglong seq = 7)
{
    const Run mapped = searchOnce(bytes, nullptr, index, charset, query, caseSensitive, lineMax, seq);
    Run read;
    for (const qint64 piece : {bytes.size(), qint64(4096)}) {
        QTemporaryFile file;
        if (!file.open())
            return {};
        for (qint64 at = 0; at < bytes.size(); at += piece)
            if (file.write(bytes.mid(at, piece)) < 0 || !file.flush())
                return {};
        ReadOnlyFile opened;
        if (!opened.open(file.fileName()))
            return {};
        read = searchOnce(bytes, &opened, index, charset, query, caseSensitive, lineMax, seq);
        if (read.reported != mapped.reported || read.seq != mapped.seq || read.matches != mapped.matches) {
            qWarning() << "file and mapping differ:" << read.matches.size() << "and" << mapped.matches.size()
                       << "hits, written" << piece << "bytes at a time";
            return {};
        }
    }
    return read;
}

// Every line decoded by the converter, cut at the cap and searched from left to right: what the search must find.
QList<ChunkTextMatch> plainSearch(const QByteArray& bytes, const LineBreaker& index, const QString& charset,
                                  const QString& query, bool caseSensitive, uint lineMax)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    IconvConverter converter(charset);
    QList<ChunkTextMatch> expected;
    for (qsizetype i = 0; i < index.size(); ++i) {
        const qint64 start = qint64(index[i]);
        const qint64 end = i + 1 < index.size() ? qint64(index[i + 1]) : bytes.size();
        bool truncated = false;
        QString line = converter.convertBuffer(bytes.constData() + start, quint64(end - start), lineMax, truncated);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        for (qsizetype at = line.indexOf(query, 0, cs); at >= 0; at = line.indexOf(query, at + query.size(), cs))
            expected.append({qint64(i), int(at), int(query.size())});
    }
    return expected;
}

} // namespace

class TstChunkSearch : public QObject {
    Q_OBJECT
private slots:
    void hits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<uint>("lineMax");
        QTest::addColumn<QList<ChunkTextMatch>>("expected");
        using M = QList<ChunkTextMatch>;

        QTest::newRow("no overlaps") << QByteArray("aaaa\n") << "UTF-8"
                                     << "aa" << true << 100u << M{{0, 0, 2}, {0, 2, 2}};
        QTest::newRow("line then column order")
            << QByteArray("x ab ab\nab\n\nzab") << "UTF-8"
            << "ab" << true << 100u << M{{0, 2, 2}, {0, 5, 2}, {1, 0, 2}, {3, 1, 2}};
        QTest::newRow("hit beyond the cut is not found") << QByteArray("0123456789needle\nneedle\n") << "UTF-8"
                                                         << "needle" << true << 12u << M{{1, 0, 6}};
        QTest::newRow("hit just inside the cut") << QByteArray("0123needle89\n") << "UTF-8"
                                                 << "needle" << true << 10u << M{{0, 4, 6}};
        QTest::newRow("crlf lines and empty last line") << QByteArray("\r\n\r\nab\r\n") << "UTF-8"
                                                        << "ab" << true << 100u << M{{2, 0, 2}};
        QTest::newRow("query of line breaks finds nothing") << QByteArray("a\r\nb\r\n") << "UTF-8"
                                                            << "\r" << true << 100u << M{};
        QTest::newRow("case-insensitive") << QByteArray("Abc ABC abc\n") << "UTF-8"
                                          << "aBC" << false << 100u << M{{0, 0, 3}, {0, 4, 3}, {0, 8, 3}};
        QTest::newRow("case-sensitive") << QByteArray("Abc ABC abc\n") << "UTF-8"
                                        << "aBC" << true << 100u << M{};
        QTest::newRow("non-BMP counts two units") << QString::fromUtf8("\U0001F600 x\n").toUtf8() << "UTF-8"
                                                  << "x" << true << 100u << M{{0, 3, 1}};
        QTest::newRow("invalid byte is one replacement unit") << QByteArray("\xc3( x\n") << "UTF-8"
                                                              << "x" << true << 100u << M{{0, 3, 1}};
        QTest::newRow("utf-16le columns in units")
            << QByteArray("\xff\xfe") + utf16le(QStringLiteral("h\u00e9llo w\nwow\n")) << "UTF-16LE"
            << "w" << true << 100u << M{{0, 6, 1}, {1, 0, 1}, {1, 2, 1}};
        QTest::newRow("latin-1 through the converter")
            << QByteArray("caf\xe9 caf\xe9\n") << "ISO-8859-1" << QString::fromUtf8("café") << true << 100u
            << M{{0, 0, 4}, {0, 5, 4}};
        QTest::newRow("empty query") << QByteArray("abc\n") << "UTF-8"
                                     << "" << true << 100u << M{};
        QTest::newRow("kelvin sign folds to k") << QByteArray("x \xe2\x84\xaa"
                                                              "B\n")
                                                << "UTF-8"
                                                << "kb" << false << 100u << M{{0, 2, 2}};
        QTest::newRow("long s folds to s") << QByteArray("\xc5\xbfo\n") << "UTF-8"
                                           << "SO" << false << 100u << M{{0, 0, 2}};
    }
    void hits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        QFETCH(uint, lineMax);
        QFETCH(QList<ChunkTextMatch>, expected);
        const qint64 bom = bytes.startsWith("\xff\xfe") ? 2 : 0;
        const Run run = searchNow(bytes, indexOf(bytes, bom, charset.startsWith("UTF-16") ? 2 : 1), charset, query,
                                  caseSensitive, lineMax);
        QVERIFY(run.reported);
        QCOMPARE(run.seq, 7ull);
        if (run.matches != expected)
            for (const auto& m : run.matches)
                qWarning() << m.line << m.column << m.length;
        QCOMPARE(run.matches, expected);
    }

    // The byte-level shortcut finds exactly what decoding every line finds, in every piece of a mixed file.
    void matchesPlainSearch_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<bool>("caseSensitive");
        QTest::newRow("utf-8 case-sensitive") << "UTF-8" << true;
        QTest::newRow("utf-8 case-insensitive") << "UTF-8" << false;
        QTest::newRow("utf-16le case-sensitive") << "UTF-16LE" << true;
        QTest::newRow("utf-16be case-insensitive") << "UTF-16BE" << false;
        QTest::newRow("latin-1") << "ISO-8859-1" << false;
    }
    void matchesPlainSearch()
    {
        QFETCH(QString, charset);
        QFETCH(bool, caseSensitive);
        const QString query = QStringLiteral("Kiss");
        const QStringList pieces{"kiss",      "KISS", "Kiss", "Ki", "ss",   "x",  " ", "\u212Aiss",
                                 "Ki\u017Fs", "é",    "\r",   "\n", "\r\n", "\n", "\n"};
        QRandomGenerator rng(99);
        QString text;
        while (text.size() < 400000) {
            if (rng.bounded(2000) == 0)
                text += QString(70000, QChar('y')) + "Kiss"; // a line longer than a piece, hit beyond the cap
            text += pieces[rng.bounded(int(pieces.size()))];
        }
        QStringEncoder encoder(charset.toLatin1().constData());
        QByteArray bytes = encoder.encode(text);
        if (charset == "UTF-8")
            bytes.insert(1000, "\xff\xc3"); // invalid bytes go through the converter
        const int width = charset.startsWith("UTF-16") ? 2 : 1;
        LineBreaker index{0};
        for (qint64 i = 0; i + width <= bytes.size(); i += width) {
            const bool lf = width == 1 ? bytes[i] == '\n'
                                       : (charset.endsWith("LE") ? bytes[i] == '\n' && bytes[i + 1] == 0
                                                                 : bytes[i] == 0 && bytes[i + 1] == '\n');
            if (lf)
                index.append(quint64(i + width));
        }

        // Every line decoded by the converter, cut at the cap, searched from left to right.
        const uint lineMax = 30000;
        IconvConverter converter(charset);
        QList<ChunkTextMatch> expected;
        for (qsizetype i = 0; i < index.size(); ++i) {
            const qint64 start = qint64(index[i]);
            const qint64 end = i + 1 < index.size() ? qint64(index[i + 1]) : bytes.size();
            bool truncated = false;
            QString line = converter.convertBuffer(bytes.constData() + start, quint64(end - start), lineMax, truncated);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            for (qsizetype at = line.indexOf(query, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
                 at >= 0;
                 at = line.indexOf(query, at + query.size(), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
                expected.append({qint64(i), int(at), int(query.size())});
        }
        QVERIFY(expected.size() > 100);
        QVERIFY(expected.size() < ChunkSearchWorker::kMaxMatches);
        const Run run = searchNow(bytes, index, charset, query, caseSensitive, lineMax);
        QVERIFY(run.reported);
        QCOMPARE(run.matches.size(), expected.size());
        QCOMPARE(run.matches, expected);
    }

    // Case ignored, U+017F and U+212A fold to "s" and "k": a hit that holds one, placed so that the character
    // starts at every position around the edges of the vector steps and the last 64 bytes of the 64 KiB piece the
    // scan looks at before its next check (which may cut it), or ends the file, is found as the decoding finds it.
    void foldingCharactersAtEdges_data()
    {
        QTest::addColumn<QString>("query");
        for (const char* query : {"k", "as", "Kiss", "abs", "NEEDLE-IN-THE-HAYSTACK"})
            QTest::newRow(query) << QString::fromLatin1(query);
    }
    void foldingCharactersAtEdges()
    {
        QFETCH(QString, query);
        QString folded = query;
        qsizetype first = -1;
        for (qsizetype i = folded.size() - 1; i >= 0; --i) {
            const QChar lower = folded[i].toLower();
            if (lower == 's' || lower == 'k') {
                folded[i] = QChar(lower == 's' ? 0x017F : 0x212A);
                first = i;
            }
        }
        QVERIFY(first >= 0);
        const QByteArray hit = folded.toUtf8();
        const qint64 lead = folded.left(first).toUtf8().size(); // bytes before the character
        QList<qint64> starts{-1};                               // -1: the hit ends the file
        for (qint64 edge : {qint64(0), qint64(16), qint64(32), qint64(64), qint64(0xFFFF) - 60})
            for (qint64 at = std::max<qint64>(lead, edge - 3); at <= edge + (edge > 64 ? 63 : 2); ++at)
                starts.append(at);
        for (qint64 at : starts) {
            QByteArray bytes;
            const auto fill = [&bytes](qint64 until) {
                for (int n = 0; bytes.size() < until; ++n)
                    bytes.append(n % 40 == 39 ? '\n' : char('c' + n % 5)); // nothing near a hit
            };
            fill(at >= 0 ? at - lead : 300);
            bytes.append(hit);
            if (at >= 0)
                fill(bytes.size() + 200);
            const LineBreaker index = indexOf(bytes);
            const QList<ChunkTextMatch> expected = plainSearch(bytes, index, "UTF-8", query, false, 100000);
            QCOMPARE(expected.size(), 1);
            const Run run = searchOnce(bytes, nullptr, index, "UTF-8", query, false, 100000, 1);
            QVERIFY(run.reported);
            if (run.matches != expected)
                qWarning() << "the character starts at" << at;
            QCOMPARE(run.matches, expected);
        }
    }

    // Hits placed at the edges of the 64 KiB pieces, of the vector steps, of the 2 MiB blocks the file is mapped in and
    // of the file, between near misses that differ only in bits the case-blind compare must not ignore ('@' and '`',
    // '[' and '{').
    void hitsAtBoundaries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::newRow("word, any case") << "Needle" << false;
        QTest::newRow("word, exact case") << "Needle" << true;
        QTest::newRow("one letter") << "q" << false;
        QTest::newRow("two letters") << "qZ" << false;
        QTest::newRow("non-letters at both ends") << "@b[" << false;
        QTest::newRow("longer than a vector") << "Zebra-Quagga_0123456789-Zebra-Quagga!" << false;
    }
    void hitsAtBoundaries()
    {
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        const QByteArray q = query.toLatin1();
        QByteArray flipped = q; // every letter in the other case
        for (char& c : flipped)
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                c = char(c ^ 0x20);
        QByteArray miss = q; // the first and last byte off by the case bit where that is no letter
        for (qsizetype at : {qsizetype(0), q.size() - 1})
            if (!((miss[at] | 0x20) >= 'a' && (miss[at] | 0x20) <= 'z'))
                miss[at] = char(miss[at] ^ 0x20);

        // Lines of filler with the query, its flipped form and the near miss at offsets around piece and step edges.
        QByteArray bytes;
        QRandomGenerator rng(7);
        const qint64 piece = 65536;
        const QList<qint64> edges{0,
                                  1,
                                  15,
                                  16,
                                  31,
                                  32,
                                  63,
                                  64,
                                  piece - 1,
                                  piece,
                                  piece + 1,
                                  2 * piece,
                                  3 * piece - 5,
                                  4 * piece - 1,
                                  4 * piece,
                                  4 * piece + 3,
                                  8 * piece - 2,
                                  8 * piece,
                                  9 * piece + 1,
                                  32 * piece - 1, // the edges of the file's mapped blocks
                                  32 * piece,
                                  32 * piece + 7};
        for (qint64 edge : edges) {
            for (qint64 shift = -qint64(q.size()); shift <= 1; ++shift) {
                const qint64 at = edge + shift;
                if (at < bytes.size())
                    continue;
                while (bytes.size() < at)
                    bytes.append(rng.bounded(40) == 0 ? '\n' : char('c' + rng.bounded(20)));
                const int kind = int(rng.bounded(3));
                bytes.append(kind == 0 ? q : kind == 1 ? flipped : miss);
            }
        }
        bytes.append("\n").append(flipped); // a hit that ends the file without a break
        const LineBreaker index = indexOf(bytes);
        const QList<ChunkTextMatch> expected = plainSearch(bytes, index, "UTF-8", query, caseSensitive, 100000);
        QVERIFY(!expected.isEmpty());
        // The whole file and every cut of its end: a hit or a near miss that runs into the end of the mapping.
        for (qint64 cut : {qint64(0), qint64(1), qint64(q.size()), qint64(q.size() + 1)}) {
            const QByteArray shown = bytes.left(bytes.size() - cut);
            LineBreaker shownIndex;
            for (qsizetype i = 0; i < index.size() && index[i] <= quint64(shown.size()); ++i)
                shownIndex.append(index[i]);
            const Run run = searchNow(shown, shownIndex, "UTF-8", query, caseSensitive, 100000);
            QVERIFY(run.reported);
            // A search ends at the hit cap; up to there it finds what decoding every line finds.
            QCOMPARE(run.matches, plainSearch(shown, shownIndex, "UTF-8", query, caseSensitive, 100000)
                                      .mid(0, ChunkSearchWorker::kMaxMatches));
        }
    }

    // UTF-16 text where the query's bytes also occur one byte off (inside U+4100 U+4200 and neighbours), with real
    // hits on both sides of the buffer edges: only the whole-unit hits count.
    void utf16Alignment_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::newRow("le, exact case") << "UTF-16LE"
                                        << "AB" << true;
        QTest::newRow("be, exact case") << "UTF-16BE"
                                        << "AB" << true;
        QTest::newRow("le, one unit") << "UTF-16LE"
                                      << "B" << true;
        QTest::newRow("be, any case") << "UTF-16BE"
                                      << "ab" << false;
        QTest::newRow("le, no hit") << "UTF-16LE"
                                    << "ABC" << true;
    }
    void utf16Alignment()
    {
        QFETCH(QString, charset);
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        // One piece in 60 a hit, the rest look-alikes and filler.
        const QStringList pieces{"\u4100\u4200", "\u4100", "\u4200", "x", "A", "\n", " "};
        QRandomGenerator rng(5);
        QString text;
        while (text.size() < 600000)
            text += rng.bounded(60) == 0 ? (rng.bounded(2) ? QStringLiteral("AB") : QStringLiteral("ab"))
                                         : pieces[rng.bounded(int(pieces.size()))];
        text += QStringLiteral("AB"); // a hit that ends the file
        QStringEncoder encoder(charset.toLatin1().constData());
        const QByteArray bytes = encoder.encode(text);
        LineBreaker index{0};
        for (qint64 i = 0; i + 2 <= bytes.size(); i += 2)
            if (charset.endsWith("LE") ? bytes[i] == '\n' && bytes[i + 1] == 0 : bytes[i] == 0 && bytes[i + 1] == '\n')
                index.append(quint64(i + 2));
        const QList<ChunkTextMatch> expected = plainSearch(bytes, index, charset, query, caseSensitive, 100000);
        const Run run = searchNow(bytes, index, charset, query, caseSensitive, 100000);
        QVERIFY(run.reported);
        QCOMPARE(run.matches.size(), expected.size());
        QCOMPARE(run.matches, expected);
        if (query == QStringLiteral("ABC"))
            QVERIFY(expected.isEmpty());
        else
            QVERIFY(expected.size() > 100 && expected.size() < ChunkSearchWorker::kMaxMatches);
    }

    // The file shown is replaced by another of the same size, saved under its name by rename: the search reads the
    // file that was opened, never the one the path names now.
    void searchesTheFileShownWhenAnotherTakesItsName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shown.log"));
        QByteArray shown;
        for (int i = 0; i < 500; ++i)
            shown.append(i % 50 == 0 ? "a needle in line now\n" : "just some other text\n");
        QByteArray other;
        for (int i = 0; i < 500; ++i)
            other.append(i % 50 == 0 ? "just some other text\n" : "a needle in line now\n");
        QCOMPARE(other.size(), shown.size());
        QVERIFY(writeAll(path, shown));
        ReadOnlyFile opened; // as the panel holds it
        QVERIFY(opened.open(path));
        QVERIFY(saveByRename(path, other));

        const Run run = searchOnce(shown, &opened, indexOf(shown), "UTF-8", "needle", true, 100, 1);
        QVERIFY(run.reported);
        QCOMPARE(run.matches.size(), 10);
        for (qsizetype i = 0; i < run.matches.size(); ++i)
            QCOMPARE(run.matches[i], (ChunkTextMatch{qint64(i) * 50, 2, 6}));
    }

    // The file is cut short by another program before the search has read it all: the search answers with a
    // failure and its reason, not with the hits of the part it read (or none) as if that were the whole answer.
    void fileCutShortFailsTheSearch_data()
    {
        QTest::addColumn<bool>("throughTheFile");
        QTest::newRow("read through the open file") << true;
        QTest::newRow("read from the mapping alone") << false;
    }
    void fileCutShortFailsTheSearch()
    {
        QFETCH(bool, throughTheFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.log"));
        QByteArray bytes = "needle at the start\n";
        while (bytes.size() < (1 << 20))
            bytes.append("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n");
        bytes.append("needle at the end\n");
        QVERIFY(writeAll(path, bytes));
        MapReadFile mapped;
        QVERIFY(mapped.open(path));
        const uchar* data = mapped.map(0, 0);
        QVERIFY(data);
        QVERIFY(QFile::resize(path, 8192));

        ChunkSearchWorker worker;
        QSignalSpy finished(&worker, &ChunkSearchWorker::searchFinished);
        QSignalSpy failed(&worker, &ChunkSearchWorker::searchFailed);
        worker.setCurrentSeq(2);
        worker.performSearch(data, qulonglong(mapped.mappedSize()), throughTheFile ? &mapped : nullptr, indexOf(bytes),
                             "UTF-8", 10000, "needle", true, 2);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toULongLong(), 2ull);
        QVERIFY(failed.first().at(1).toString().contains(QStringLiteral("cut short")));
    }

    void missingInputAnswersEmpty()
    {
        const QByteArray bytes("abc\n");
        ChunkSearchWorker worker;
        QSignalSpy spy(&worker, &ChunkSearchWorker::searchFinished);
        worker.setCurrentSeq(3);
        worker.performSearch(nullptr, 4, nullptr, indexOf(bytes), "UTF-8", 100, "abc", true, 3);
        worker.performSearch(reinterpret_cast<const uchar*>(bytes.constData()), 4, nullptr, {}, "UTF-8", 100, "abc",
                             true, 3);
        QCOMPARE(spy.count(), 2);
        for (const auto& args : spy) {
            QCOMPARE(args.at(0).toULongLong(), 3ull);
            QVERIFY(args.at(1).value<QList<ChunkTextMatch>>().isEmpty());
        }
    }

    void capsAtTenThousandHits()
    {
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i)
            bytes.append("ab ab ab ab\n"); // 12000 hits
        const Run run = searchNow(bytes, indexOf(bytes), "UTF-8", "ab", true, 10000);
        QVERIFY(run.reported);
        QCOMPARE(run.matches.size(), ChunkSearchWorker::kMaxMatches);
        QCOMPARE(run.matches.first(), (ChunkTextMatch{0, 0, 2}));
        QCOMPARE(run.matches.last(), (ChunkTextMatch{2499, 9, 2}));
    }

    void staleRequestDoesNothing()
    {
        const QByteArray bytes("abc\n");
        ChunkSearchWorker worker;
        QSignalSpy spy(&worker, &ChunkSearchWorker::searchFinished);
        worker.setCurrentSeq(5);
        worker.performSearch(reinterpret_cast<const uchar*>(bytes.constData()), 4, nullptr, indexOf(bytes), "UTF-8",
                             100, "abc", true, 4);
        QCOMPARE(spy.count(), 0);
        QVERIFY(worker.tryBegin(5)); // the failed request left the worker idle
        worker.markIdle();
    }

    // Two requests in quick succession on the worker's thread: the first is skipped or stops silently, only the
    // second reports. Then cancelAndWait stops a long search and nothing more arrives.
    void twoRequestsRace()
    {
        QByteArray bytes;
        bytes.reserve(64 << 20);
        const QByteArray line(63, 'x');
        while (bytes.size() < (64 << 20))
            bytes.append(line).append('\n');
        bytes.append("needle\n");
        const LineBreaker index = indexOf(bytes);

        QThread thread;
        auto* worker = new ChunkSearchWorker;
        worker->moveToThread(&thread);
        thread.start();
        struct Stop {
            QThread& thread;
            ChunkSearchWorker* worker;
            ~Stop()
            {
                worker->cancelAndWait();
                thread.quit();
                thread.wait();
                delete worker;
            }
        } stop{thread, worker};
        QList<qulonglong> reported;
        QList<ChunkTextMatch> lastMatches;
        connect(worker, &ChunkSearchWorker::searchFinished, this, [&](qulonglong seq, QList<ChunkTextMatch> m) {
            reported.append(seq);
            lastMatches = m;
        });
        const auto request = [&](qulonglong seq, const QString& query) {
            worker->setCurrentSeq(seq);
            QMetaObject::invokeMethod(worker, "performSearch", Qt::QueuedConnection,
                                      Q_ARG(const uchar*, reinterpret_cast<const uchar*>(bytes.constData())),
                                      Q_ARG(qulonglong, qulonglong(bytes.size())), Q_ARG(const ReadOnlyFile*, nullptr),
                                      Q_ARG(LineBreaker, index), Q_ARG(QString, "UTF-8"), Q_ARG(uint, 10000u),
                                      Q_ARG(QString, query), Q_ARG(bool, true), Q_ARG(qulonglong, seq));
        };
        request(1, "needle"); // a whole scan: it cannot end before the second request is made
        request(2, "needle");
        QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 30000);
        QCOMPARE(reported.first(), 2ull);
        QCOMPARE(lastMatches, (QList<ChunkTextMatch>{{qint64(index.size() - 2), 0, 6}}));

        request(3, "needle");
        worker->cancelAndWait();
        QVERIFY(worker->tryBegin(4)); // the search has ended and left the worker idle
        worker->markIdle();
        QVERIFY(glimtest::flushThread(&thread)); // the third request's turn on the thread has come and gone
        QCOMPARE(reported.size(), 1);
    }
};

GLIM_TEST_CLASS(TstChunkSearch)
#include "tst_chunksearch.moc"
