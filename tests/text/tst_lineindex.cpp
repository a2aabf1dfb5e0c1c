// The line index built over views of a file: byte-level cases, every view size, a scalar reference, interruption
// and map failures, all on in-memory buffers.
#include "platform/core/mappedguard.h"
#include "platform/core/processes.h"
#include "support/plainlineindex.h"
#include "support/testsupport.h"
#include "viewers/text/fileblocks.h"
#include "viewers/text/lineindexbuilder.h"
#include "viewers/text/linescanner.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using glim_text::LineEnding;

namespace {

// The bytes of a buffer, one view at a time, with an optional failing view.
class MemorySource : public glim_text::BlockSource {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        ++maps;
        if (offset == failAt)
            return nullptr;
        // A private copy per view, so reading past the view would show up under the sanitizers.
        view_ = bytes_.mid(offset, length);
        mapped = true;
        return reinterpret_cast<const uchar*>(view_.constData());
    }
    bool unmapBlock() override
    {
        view_.clear();
        mapped = false;
        return true;
    }
    QString errorString() const override { return QStringLiteral("test failure"); }

    qint64 failAt = -1;
    int maps = 0;
    bool mapped = false;

private:
    QByteArray bytes_;
    QByteArray view_;
};

// The plain reading of the rules, as the table the builder makes.
std::pair<LineBreaker, LineEnding> referenceIndex(const QByteArray& bytes, qint64 bom, int width, bool littleEndian)
{
    glim_text::LineEndingFlags flags;
    const std::vector<quint64> entries = glimtest::plainLineIndex(bytes, bom, width, littleEndian, &flags);
    LineBreaker index;
    index.append(entries.data(), qsizetype(entries.size()));
    return {index, glim_text::classifyLineEnding(flags)};
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A file of more than 4 GiB that is all zero bytes but for a few given ones, served from one small buffer.
class SparseSource : public glim_text::BlockSource {
public:
    explicit SparseSource(QMap<qint64, char> bytes) : bytes_(std::move(bytes)), buffer_(kView, '\0') {}
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        if (length > kView)
            return nullptr;
        for (auto it = bytes_.lowerBound(offset); it != bytes_.end() && it.key() < offset + length; ++it) {
            buffer_[it.key() - offset] = it.value();
            set_.append(it.key() - offset);
        }
        return reinterpret_cast<const uchar*>(buffer_.constData());
    }
    bool unmapBlock() override
    {
        for (qint64 at : std::as_const(set_))
            buffer_[at] = '\0';
        set_.clear();
        return true;
    }
    QString errorString() const override { return {}; }
    qint64 viewLimit() const override { return kView; }

private:
    static constexpr qint64 kView = 256 * 1024;
    QMap<qint64, char> bytes_;
    QByteArray buffer_;
    QList<qint64> set_;
};

// How the builder is run: vector width in bytes (the widest the processor has below it), and how many threads scan
// ranges of the file at once.
struct ScanMode {
    int vectorBytes = 64;
    int threads = 1;
};

glim_text::LineIndexResult buildIndex(const QByteArray& bytes, qint64 bom, const QString& charset, qint64 blockSize,
                                      ScanMode mode = {})
{
    MemorySource source(bytes);
    glim_text::LineIndexBuilder builder(source, bytes.size(), bom, charset);
    builder.setBlockSize(blockSize);
    builder.setVectorBytes(mode.vectorBytes);
    if (mode.threads > 1)
        builder.setParallel(
            mode.threads, [bytes] { return std::make_unique<MemorySource>(bytes); }, 1);
    auto result = builder.build();
    if (source.mapped)
        qWarning() << "a view was left mapped";
    return result;
}

// The plain list the compact table stands for.
QList<quint64> entriesOf(const LineBreaker& index)
{
    QList<quint64> out;
    for (qsizetype i = 0; i < index.size(); ++i)
        out.append(index[i]);
    return out;
}

const QList<qint64> kBlockSizes{4, 8, 12, 16, 60, 64, 68, 128, 1 << 20};

// A long file of 64-byte lines, mapped or read as the builder asks, served from one buffer; each view of the way
// named costly takes the thread 2 ms of processor time a MiB more, and every view is recorded.
class TwoWaySource : public glim_text::BlockSource {
public:
    static constexpr qint64 kPattern = qint64(2) << 20;
    static constexpr qint64 kLine = 64;

    explicit TwoWaySource(bool readingCostly) : readingCostly_(readingCostly), pattern_(kPattern, 'a')
    {
        for (qint64 at = kLine - 1; at < kPattern; at += kLine)
            pattern_[at] = '\n';
    }
    struct View {
        bool read;
        qint64 offset;
        qint64 length;
    };
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        // Views never cross a multiple of the pattern: they end at multiples of their own size, which divides it.
        if (offset % kPattern + length > kPattern)
            return nullptr;
        views.push_back({reading_, offset, length});
        if (reading_ == readingCostly_) {
            const std::int64_t until = glim::platform::threadProcessorNanoseconds() + length * 2000 / 1024;
            while (glim::platform::threadProcessorNanoseconds() < until) {
            }
        }
        return reinterpret_cast<const uchar*>(pattern_.constData()) + offset % kPattern;
    }
    bool unmapBlock() override { return true; }
    QString errorString() const override { return QStringLiteral("a view across the pattern's end"); }
    qint64 viewLimit() const override { return reading_ ? 256 * 1024 : kPattern; }
    bool switchesWay() const override { return true; }
    void setReading(bool reading) override { reading_ = reading; }

    std::vector<View> views;

private:
    bool readingCostly_;
    bool reading_ = false;
    QByteArray pattern_;
};

} // namespace

Q_DECLARE_METATYPE(glim_text::FileBlocks::Way)

class TstLineIndex : public QObject {
    Q_OBJECT
private slots:
    void byteCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<qint64>("bom");
        QTest::addColumn<LineBreaker>("expected");
        QTest::addColumn<int>("ending");

        const auto row = [](const char* name, QByteArray bytes, const char* charset, qint64 bom, LineBreaker expected,
                            LineEnding ending) {
            QTest::newRow(name) << bytes << QString::fromLatin1(charset) << bom << expected << int(ending);
        };
        row("empty file", {}, "UTF-8", 0, {0}, LineEnding::None);
        row("no break", "abc", "UTF-8", 0, {0}, LineEnding::None);
        row("lf lines, final empty line", "a\nb\n", "UTF-8", 0, {0, 2, 4}, LineEnding::LF);
        row("single lf", "\n", "UTF-8", 0, {0, 1}, LineEnding::LF);
        row("crlf", "a\r\nb", "UTF-8", 0, {0, 3}, LineEnding::CRLF);
        row("crlf only lines", "\r\n\r\n", "UTF-8", 0, {0, 2, 4}, LineEnding::CRLF);
        row("bare cr splits lines", "l1\rl2\rl3", "UTF-8", 0, {0, 3, 6}, LineEnding::CR);
        row("bare cr inside", "a\rb", "UTF-8", 0, {0, 2}, LineEnding::CR);
        row("cr as last byte", "a\r", "UTF-8", 0, {0, 2}, LineEnding::CR);
        row("cr then crlf", "a\r\r\n", "UTF-8", 0, {0, 2, 4}, LineEnding::Mixed);
        row("crlf and lf mixed", "a\r\nb\n", "UTF-8", 0, {0, 3, 5}, LineEnding::Mixed);
        row("utf-8 bom", bytesOf({0xEF, 0xBB, 0xBF, 0x61, 0x0A}), "UTF-8", 3, {3, 5}, LineEnding::LF);
        row("utf-16le bom", bytesOf({0xFF, 0xFE, 0x61, 0, 0x0A, 0, 0x62, 0}), "UTF-16LE", 2, {2, 6}, LineEnding::LF);
        row("utf-16be bom", bytesOf({0xFE, 0xFF, 0, 0x61, 0, 0x0A, 0, 0x62}), "UTF-16BE", 2, {2, 6}, LineEnding::LF);
        row("utf-16le U+010A is no break", bytesOf({0xFF, 0xFE, 0x0A, 0x01}), "UTF-16LE", 2, {2}, LineEnding::None);
        row("utf-16be U+0A01 is no break", bytesOf({0xFE, 0xFF, 0x0A, 0x01}), "UTF-16BE", 2, {2}, LineEnding::None);
        row("utf-16le U+0D0A is no break", bytesOf({0x0A, 0x0D, 0x41, 0}), "UTF-16LE", 0, {0}, LineEnding::None);
        row("bare utf-16 is big-endian", bytesOf({0, 0x0A, 0x0A, 0}), "UTF-16", 0, {0, 2}, LineEnding::LF);
        row("utf-16le odd tail not examined", bytesOf({0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x0A}), "UTF-16LE", 2, {2, 6},
            LineEnding::CR);
        row("utf-32le crlf", bytesOf({0xFF, 0xFE, 0, 0, 0x61, 0, 0, 0, 0x0D, 0, 0, 0, 0x0A, 0, 0, 0}), "UTF-32LE", 4,
            {4, 16}, LineEnding::CRLF);
        row("utf-32be lf", bytesOf({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x0A, 0x0A, 0, 0, 0}), "UTF-32BE", 4, {4, 8},
            LineEnding::LF);
        row("utf-32le 0x0A in a high byte", bytesOf({0, 0x0A, 0, 0, 0, 0, 0x0A, 0}), "UTF-32LE", 0, {0},
            LineEnding::None);
        // Whole steps of breaks, up to 64 in a step, where the scan writes many entries at once.
        const auto everyNth = [](qsizetype count, qulonglong step) {
            LineBreaker index{0};
            for (qsizetype i = 1; i <= count; ++i)
                index.append(qulonglong(i) * step);
            return index;
        };
        row("only empty lines", QByteArray(200, '\n'), "UTF-8", 0, everyNth(200, 1), LineEnding::LF);
        row("only bare crs", QByteArray(150, '\r'), "UTF-8", 0, everyNth(150, 1), LineEnding::CR);
        row("only crlf pairs", QByteArray("\r\n").repeated(100), "UTF-8", 0, everyNth(100, 2), LineEnding::CRLF);
        row("utf-16le empty lines", QByteArray("\n", 2).repeated(100), "UTF-16LE", 0, everyNth(100, 2),
            LineEnding::LF);
    }

    // Every case gives the same index whatever the size of the views it is scanned through.
    void byteCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(qint64, bom);
        QFETCH(LineBreaker, expected);
        QFETCH(int, ending);
        for (qint64 blockSize : kBlockSizes) {
            const auto result = buildIndex(bytes, bom, charset, blockSize);
            QCOMPARE(result.status, glim_text::LineIndexResult::Done);
            if (result.index != expected || int(result.ending) != ending)
                qWarning() << "block size" << blockSize << result.index << int(result.ending);
            QCOMPARE(result.index, expected);
            QCOMPARE(int(result.ending), ending);
        }
    }

    // CR and LF runs at every alignment against 64-byte steps, view ends and range ends, for every unit width and
    // byte order, with 16-, 32- and 64-byte vectors (the widest the processor has), on one thread and on three.
    void matchesReference_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<int>("vectorBytes");
        QTest::addColumn<int>("threads");
        for (int vectorBytes : {16, 32, 64}) {
            for (int threads : {1, 3}) {
                const auto row = [&](const char* charset, int width, bool le) {
                    QTest::addRow("%s %d-byte vectors %d thread(s)", charset, vectorBytes, threads)
                        << QString::fromLatin1(charset) << width << le << vectorBytes << threads;
                };
                row("UTF-8", 1, true);
                row("UTF-16LE", 2, true);
                row("UTF-16BE", 2, false);
                row("UTF-32LE", 4, true);
                row("UTF-32BE", 4, false);
            }
        }
    }
    void matchesReference()
    {
        QFETCH(QString, charset);
        QFETCH(int, width);
        QFETCH(bool, littleEndian);
        QFETCH(int, vectorBytes);
        QFETCH(int, threads);
        QRandomGenerator rng(12345 + width * 7 + littleEndian);
        const quint32 alphabet[] = {'a', '\r', '\n', 0x0A01, 0x010A, 0x0D0A, 0x0A0D, 0x0A000000, 0x0D0A0D0A};
        for (int round = 0; round < 450; ++round) {
            // Every third round is plain text with CR LF pairs only, so that whole steps without a CR follow one
            // that ends in the pair's CR, and a pair taken for a bare break shows in the line ending too. Every
            // third is LF text with a CR or a CR LF pair now and then: steps without a CR go two at a time, and the
            // CR falls in either step of a pair, or ends the step before one.
            const bool pairs = round % 3 == 1;
            const bool sparse = round % 3 == 2;
            const int units = int(rng.bounded(pairs ? 1200 : sparse ? 3000 : 400));
            QByteArray bytes;
            const auto append = [&](quint32 v) {
                for (int k = 0; k < width; ++k) {
                    const int shift = littleEndian || width == 1 ? 8 * k : 8 * (width - 1 - k);
                    bytes.append(char((v >> shift) & 0xFF));
                }
            };
            for (int u = 0; u < units; ++u) {
                if (sparse) {
                    const quint32 r = rng.bounded(400);
                    append(r == 0 ? '\r' : r == 1 ? 0x0D : r < 40 ? '\n' : 'a');
                    if (r == 1)
                        append('\n');
                } else if (!pairs) {
                    append(alphabet[rng.bounded(int(std::size(alphabet)))]);
                } else if (rng.bounded(12) != 0) {
                    append('a');
                } else {
                    append('\r');
                    append('\n');
                }
            }
            if (width > 1 && rng.bounded(4) == 0)
                bytes.append('\r'); // a stray byte that fills no unit
            // A mark only where the bytes hold one.
            const qint64 bom =
                width == 1 ? 0 : std::min<qint64>(width * qint64(rng.bounded(2)), bytes.size() / width * width);
            const auto [expectedIndex, expectedEnding] = referenceIndex(bytes, bom, width, littleEndian);
            for (qint64 blockSize : kBlockSizes) {
                const auto result = buildIndex(bytes, bom, charset, blockSize, {vectorBytes, threads});
                QCOMPARE(result.status, glim_text::LineIndexResult::Done);
                if (result.index != expectedIndex || result.ending != expectedEnding)
                    qWarning() << "round" << round << "block" << blockSize << bytes.toHex() << result.index
                               << expectedIndex;
                QCOMPARE(result.index, expectedIndex);
                QCOMPARE(result.ending, expectedEnding);
            }
        }
    }

    // The scan is stopped part-way through a view, or between views; no view stays mapped.
    void interruption_data()
    {
        QTest::addColumn<int>("stopAfterChecks");
        QTest::newRow("before the first view") << 0;
        QTest::newRow("inside the first view") << 3;
        QTest::newRow("inside a later view") << 8; // a check before each view and each 256 KiB of it
    }
    void interruption()
    {
        QFETCH(int, stopAfterChecks);
        QByteArray bytes;
        for (int i = 0; i < 40000; ++i)
            bytes.append("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn\n"); // 61 bytes a line
        MemorySource source(bytes);
        glim_text::LineIndexBuilder builder(source, bytes.size(), 0, QStringLiteral("UTF-8"));
        builder.setBlockSize(1 << 20);
        int checks = 0;
        builder.setStopCheck([&] { return checks++ >= stopAfterChecks; });
        const auto result = builder.build();
        QCOMPARE(result.status, glim_text::LineIndexResult::Stopped);
        QVERIFY(!source.mapped);
        QVERIFY(result.index.size() < 40001);
        // Whatever was found is a prefix of the full index.
        for (qsizetype i = 1; i < result.index.size(); ++i)
            QCOMPARE(result.index[i], quint64(61 * i));
    }

    // A range whose scan fails or stops ends the whole index the way one thread would.
    void parallelFailureAndStop()
    {
        QByteArray bytes;
        for (int i = 0; i < 4000; ++i)
            bytes.append("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn\n"); // 61 bytes a line
        {
            MemorySource source(bytes); // any thread may take the range that fails
            source.failAt = 4096 * 40;
            glim_text::LineIndexBuilder builder(source, bytes.size(), 0, QStringLiteral("UTF-8"));
            builder.setBlockSize(4096);
            builder.setParallel(
                4,
                [bytes] {
                    auto failing = std::make_unique<MemorySource>(bytes);
                    failing->failAt = 4096 * 40; // inside a later range
                    return failing;
                },
                1);
            const auto result = builder.build();
            QCOMPARE(result.status, glim_text::LineIndexResult::MapFailed);
            QVERIFY(result.index.isEmpty());
        }
        {
            MemorySource source(bytes);
            glim_text::LineIndexBuilder builder(source, bytes.size(), 0, QStringLiteral("UTF-8"));
            builder.setBlockSize(4096);
            builder.setParallel(
                4, [bytes] { return std::make_unique<MemorySource>(bytes); }, 1);
            std::atomic<int> checks{0};
            builder.setStopCheck([&] { return checks++ >= 6; });
            const auto result = builder.build();
            QCOMPARE(result.status, glim_text::LineIndexResult::Stopped);
            for (qsizetype i = 1; i < result.index.size(); ++i)
                QCOMPARE(result.index[i], quint64(61 * i));
        }
    }

    // A run's distances narrowed to bytes, by either vector width: the plain subtraction where all are below 255,
    // refused where one is not (also across 4 GiB), and nothing written outside the run.
    void narrowDistances_data()
    {
        QTest::addColumn<QList<quint32>>("run");
        QTest::newRow("one entry") << QList<quint32>{7};
        QTest::newRow("two") << QList<quint32>{7, 9};
        QTest::newRow("across 4 GiB") << QList<quint32>{0xFFFFFFF0u, 0xFFFFFFFFu, 0x10u, 0x20u};
        QTest::newRow("254 fits") << QList<quint32>{0, 254, 508};
        QTest::newRow("255 does not") << QList<quint32>{0, 254, 509};
        QTest::newRow("wrapped 255 does not") << QList<quint32>{0xFFFFFF80u, 0x7Fu};
        for (int n : {15, 16, 17, 31, 33, 63, 64}) {
            for (int wideAt : {-1, 1, n / 2, n - 1}) {
                QList<quint32> run;
                quint32 v = 100;
                for (int j = 0; j < n; ++j) {
                    v += j == wideAt ? 255 : quint32(j * 7 % 250);
                    run.append(v);
                }
                QTest::addRow("%d entries, 255 at %d", n, wideAt) << run;
            }
        }
    }
    void narrowDistances()
    {
        QFETCH(QList<quint32>, run);
        const qsizetype n = run.size();
        bool fits = true;
        QByteArray expected(80, '\x5A');
        for (qsizetype j = 1; j < n; ++j) {
            const quint32 d = run[j] - run[j - 1];
            fits &= d < 255;
            expected[j] = char(d);
        }
        for (int bytes : {16, 64}) {
            QByteArray out(80, '\x5A');
            const bool narrow = glim_text::line_table::narrowLowDistances(
                run.constData(), n, reinterpret_cast<uchar*>(out.data()), bytes);
            QCOMPARE(narrow, fits);
            QCOMPARE(out.at(0), '\x5A');
            QVERIFY(out.mid(n) == QByteArray(80 - n, '\x5A'));
            if (fits)
                QCOMPARE(out, expected);
        }
    }

    // The compact table reads back every entry it was given, across checkpoints, distances that need more than two
    // bytes and 4 GiB spans, however the entries arrived; lookups by position and by offset agree with the list.
    void compactTable_data()
    {
        QTest::addColumn<QList<quint64>>("entries");
        const quint64 g4 = quint64(1) << 32;
        QTest::newRow("empty") << QList<quint64>{};
        QTest::newRow("one") << QList<quint64>{3};
        QTest::newRow("below 4 GiB") << QList<quint64>{0, 3, 5, 0xFFFFFFFF};
        QTest::newRow("across 4 GiB") << QList<quint64>{2, 0xFFFFFFFE, g4, g4 + 1, 2 * g4 - 1};
        QTest::newRow("starts past 4 GiB") << QList<quint64>{g4 + 7, g4 + 9};
        QTest::newRow("a line longer than 4 GiB") << QList<quint64>{0, 10, 3 * g4 + 5, 3 * g4 + 6, 7 * g4};
        QTest::newRow("equal entries at a span start") << QList<quint64>{0, g4, g4, g4};
        // Distances at the edge of one byte and of two, at every place in a stretch between checkpoints.
        for (quint64 gap : {quint64(0xFE), quint64(0xFF), quint64(0x100), quint64(0xFFFE), quint64(0xFFFF),
                            quint64(0x10000), quint64(1) << 20}) {
            for (int at : {1, 2, 62, 63, 64, 65, 127, 128}) {
                QList<quint64> entries;
                quint64 v = 5;
                for (int i = 0; i < 200; ++i) {
                    entries.append(v);
                    v += i + 1 == at || i + 1 == at + 70 ? gap : quint64(i % 3);
                }
                QTest::addRow("distance %llx before entry %d", gap, at) << entries;
            }
        }
        QList<quint64> longLines; // every line too long for two bytes, then a run of short ones
        for (quint64 v = 0; longLines.size() < 300; v += 65535 + longLines.size() % 3)
            longLines.append(v);
        for (quint64 v = longLines.last() + 1; longLines.size() < 600; v += 9)
            longLines.append(v);
        QTest::newRow("many long lines") << longLines;
        QList<quint64> many; // large enough for the large-block storage, crossing two spans
        for (quint64 v = g4 - 700000 * 61; many.size() < 1400000;
             v += 61 + (many.size() % 7) + (many.size() % 9973 == 0 ? 70000 : 0))
            many.append(v);
        many.append(3 * g4);
        QTest::newRow("1.4 million entries") << many;
        QList<quint64> mixed; // blocks of short lines between blocks with one line of 255 bytes or more
        for (quint64 v = 0; mixed.size() < 200000; v += mixed.size() % 640 == 300 ? 255 + mixed.size() % 3 : 40)
            mixed.append(v);
        QTest::newRow("short lines, some blocks with a long one") << mixed;
    }
    void compactTable()
    {
        QFETCH(QList<quint64>, entries);
        LineBreaker one;
        for (quint64 e : entries)
            one.append(e);
        LineBreaker bulk;
        for (qsizetype at = 0; at < entries.size(); at += 1000)
            bulk.append(entries.constData() + at, std::min<qsizetype>(1000, entries.size() - at));
        // Given by their low 32 bits, in runs that lie within 4 GiB of their first entry.
        LineBreaker low;
        for (qsizetype at = 0; at < entries.size();) {
            qsizetype n = 1;
            while (at + n < entries.size() && n < 100 && entries[at + n] - entries[at] < (quint64(1) << 32))
                ++n;
            std::vector<quint32> bits;
            for (qsizetype i = at; i < at + n; ++i)
                bits.push_back(quint32(entries[i]));
            low.appendLow(bits.data(), n, entries[at]);
            at += n;
        }
        // Joined from parts, some shared as segments, some copied entry by entry.
        LineBreaker parts;
        for (qsizetype at = 0, n = 7; at < entries.size(); at += n, n = n * 5 + 3) {
            LineBreaker part;
            part.append(entries.constData() + at, std::min(n, entries.size() - at));
            parts.append(part);
        }
        LineBreaker squeezed = one;
        squeezed.reserve(one.size() + 5000);
        squeezed.squeeze();

        for (const LineBreaker* index : {&one, &bulk, &low, &parts, &squeezed}) {
            QCOMPARE(index->size(), entries.size());
            QCOMPARE(entriesOf(*index), entries);
            QVERIFY(*index == one);
            // Runs read at once, from every kind of place.
            for (qsizetype from : {qsizetype(0), qsizetype(1), qsizetype(63), qsizetype(64), entries.size() / 2}) {
                const qsizetype n = std::min<qsizetype>(300, entries.size() - from);
                if (n <= 0)
                    continue;
                std::vector<quint64> run(size_t(n), 0);
                index->read(from, n, run.data());
                QVERIFY(std::equal(run.cbegin(), run.cend(), entries.cbegin() + from));
            }
            // Lookups by offset, from the start and from a later entry, agree with the plain list.
            const qsizetype step = std::max<qsizetype>(1, entries.size() / 97);
            for (qsizetype i = 0; i < entries.size(); i += step) {
                for (quint64 probe : {entries[i] - 1, entries[i], entries[i] + 1}) {
                    const auto expected = std::upper_bound(entries.cbegin(), entries.cend(), probe) - entries.cbegin();
                    QCOMPARE(index->upperBound(probe), expected);
                    QCOMPARE(std::upper_bound(index->cbegin(), index->cend(), probe) - index->cbegin(), expected);
                    const qsizetype from = i / 2;
                    QCOMPARE(index->upperBound(probe, from), std::max<qsizetype>(expected, from));
                }
            }
        }
        // Once squeezed: about two bytes an entry whatever the offsets, and less where most lines are shorter
        // than 255 bytes.
        if (entries.size() > 100000) {
            const qsizetype longer = std::count_if(entries.cbegin() + 1, entries.cend(),
                                                   [&](const quint64& e) { return e - (&e)[-1] >= 255; });
            const qsizetype limit = longer * 100 < entries.size() ? entries.size() * 3 / 2 : entries.size() * 9 / 4;
            QVERIFY2(squeezed.bytesUsed() < limit, qPrintable(QString::number(squeezed.bytesUsed())));
        }
    }

    // A table of millions of lines, filled as the scan fills it, whose every part lives in large blocks that move
    // as they grow: the entries stay, in the table and in a copy changed after it, also once squeezed.
    void largeTable()
    {
        std::vector<quint64> entries;
        entries.reserve(4500001);
        quint64 v = 3;
        for (qsizetype i = 0; i < 4500000; ++i) {
            entries.push_back(v);
            // Mostly short lines; now and then one of 255 bytes and more, and once in a while one past 2 bytes.
            v += i % 50021 == 7 ? 70000 + i % 13 : i % 4099 == 5 ? 300 + i % 11 : 1 + (i * 37) % 90;
        }
        LineBreaker table;
        table.reserve(1000);
        std::vector<quint32> low;
        for (size_t at = 0; at < entries.size(); at += 6007) {
            const size_t n = std::min<size_t>(6007, entries.size() - at);
            low.clear();
            for (size_t i = at; i < at + n; ++i)
                low.push_back(quint32(entries[i]));
            table.appendLow(low.data(), qsizetype(n), entries[at]);
        }
        LineBreaker copy = table;
        copy.append(v);
        table.squeeze();
        const auto matches = [&entries](const LineBreaker& index) {
            std::vector<quint64> run(4096);
            for (size_t at = 0; at < entries.size(); at += run.size()) {
                const size_t n = std::min(run.size(), entries.size() - at);
                index.read(qsizetype(at), qsizetype(n), run.data());
                if (!std::equal(run.cbegin(), run.cbegin() + qsizetype(n), entries.cbegin() + qsizetype(at)))
                    return false;
            }
            for (size_t i = 0; i < entries.size(); i += 9973)
                if (index[qsizetype(i)] != entries[i] || index.upperBound(entries[i]) != qsizetype(i + 1))
                    return false;
            return true;
        };
        QCOMPARE(table.size(), qsizetype(entries.size()));
        QVERIFY(matches(table));
        QCOMPARE(copy.size(), qsizetype(entries.size() + 1));
        QCOMPARE(copy.last(), v);
        QVERIFY(matches(copy));
        QVERIFY2(table.bytesUsed() < qsizetype(entries.size()) * 3 / 2, qPrintable(QString::number(table.bytesUsed())));
    }

    // Breaks on both sides of the 4 GiB mark, at its very edge and in a CR LF pair past it, on one thread and on
    // three.
    void offsetsPastFourGiB_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("three threads") << 3;
    }
    void offsetsPastFourGiB()
    {
        QFETCH(int, threads);
        const qint64 g4 = qint64(1) << 32;
        const QMap<qint64, char> bytes{{10, '\n'},
                                       {g4 - 1, '\n'},
                                       {g4 + 99, '\r'},
                                       {g4 + 100, '\n'},
                                       {g4 + (1 << 18) - 1, '\n'},
                                       {g4 + (1 << 18) + 7, '\r'},
                                       {g4 + (1 << 20) - 1, '\n'}};
        const qint64 size = g4 + (1 << 20);
        SparseSource source(bytes);
        glim_text::LineIndexBuilder builder(source, size, 0, QStringLiteral("UTF-8"));
        builder.setParallel(threads, [bytes] { return std::make_unique<SparseSource>(bytes); });
        const auto result = builder.build();
        QCOMPARE(result.status, glim_text::LineIndexResult::Done);
        const QList<quint64> expected{0,
                                      11,
                                      quint64(g4),
                                      quint64(g4 + 101),
                                      quint64(g4 + (1 << 18)),
                                      quint64(g4 + (1 << 18) + 8),
                                      quint64(g4 + (1 << 20))};
        QCOMPARE(entriesOf(result.index), expected);
        QCOMPARE(result.ending, LineEnding::Mixed);
    }

    // Copies share the table until one of them changes; the other keeps its entries.
    void compactTableCopies()
    {
        const quint64 g4 = quint64(1) << 32;
        LineBreaker a{0, 10, g4 + 1};
        LineBreaker b = a;
        b.append(2 * g4);
        QCOMPARE(entriesOf(a), (QList<quint64>{0, 10, g4 + 1}));
        QCOMPARE(entriesOf(b), (QList<quint64>{0, 10, g4 + 1, 2 * g4}));
        QVERIFY(a != b);
        const LineBreaker joined = a + LineBreaker{3 * g4};
        QCOMPARE(entriesOf(joined), (QList<quint64>{0, 10, g4 + 1, 3 * g4}));
        QCOMPARE(a.size(), 3);
        LineBreaker cleared = b;
        cleared.clear();
        QVERIFY(cleared.isEmpty());
        QCOMPARE(b.size(), 4);
        QCOMPARE(b.last(), 2 * g4);

        // Large parts are shared by the tables they were joined into; a change to one leaves the others alone.
        QList<quint64> front, back;
        for (quint64 i = 0; i < 5000; ++i) {
            front.append(i * 10);
            back.append(100000 + i * 3);
        }
        LineBreaker x, y;
        x.append(front.constData(), front.size());
        y.append(back.constData(), back.size());
        LineBreaker joined2 = x + y;
        LineBreaker grown = joined2;
        grown.append(200000);
        y.append(150000);
        x.squeeze();
        QCOMPARE(entriesOf(joined2), front + back);
        QCOMPARE(entriesOf(grown), front + back + QList<quint64>{200000});
        QCOMPARE(entriesOf(x), front);
        QCOMPARE(entriesOf(y), back + QList<quint64>{150000});
    }

    // Lines of 65,535 bytes and more, longer than a view, between short ones, in every unit width, on one thread and
    // on three: the index matches the plain reading.
    void longLines_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<int>("threads");
        for (int threads : {1, 3}) {
            const auto row = [&](const char* charset, int width, bool le) {
                QTest::addRow("%s %d thread(s)", charset, threads)
                    << QString::fromLatin1(charset) << width << le << threads;
            };
            row("UTF-8", 1, true);
            row("UTF-16LE", 2, true);
            row("UTF-16BE", 2, false);
        }
    }
    void longLines()
    {
        QFETCH(QString, charset);
        QFETCH(int, width);
        QFETCH(bool, littleEndian);
        QFETCH(int, threads);
        // Line lengths in units, the break included; every third line ends in CR LF, the last has no break.
        const QList<int> lengths{1, 65534, 65535, 65536, 65537, 2, 300000, 1, 1, 131071, 70000, 5, 65535};
        QByteArray bytes;
        const auto unit = [&](char c) {
            for (int k = 0; k < width; ++k)
                bytes.append(k == (littleEndian ? 0 : width - 1) ? c : '\0');
        };
        for (int n = 0; n < 200; ++n)
            unit(n % 7 == 0 ? '\n' : 'x'); // short lines before, so the long ones fall across checkpoints
        for (qsizetype i = 0; i < lengths.size(); ++i) {
            const bool last = i + 1 == lengths.size();
            const bool crlf = i % 3 == 2 && lengths[i] > 1;
            for (int u = 0; u < lengths[i] - (last ? 0 : crlf ? 2 : 1); ++u)
                unit('y');
            if (!last) {
                if (crlf)
                    unit('\r');
                unit(i % 5 == 4 ? '\r' : '\n');
            }
        }
        const auto [expectedIndex, expectedEnding] = referenceIndex(bytes, 0, width, littleEndian);
        QVERIFY(expectedIndex.size() > lengths.size());
        for (qint64 blockSize : {qint64(4096), qint64(65536), qint64(1) << 20}) {
            const auto result = buildIndex(bytes, 0, charset, blockSize, {true, threads});
            QCOMPARE(result.status, glim_text::LineIndexResult::Done);
            QCOMPARE(entriesOf(result.index), entriesOf(expectedIndex));
            QCOMPARE(result.ending, expectedEnding);
            for (qsizetype i = 0; i < expectedIndex.size(); ++i)
                QCOMPARE(result.index.upperBound(expectedIndex[i]), i + 1);
        }
    }

    // A view is scanned in stretches of 64 KiB, each faulted in just before its scan: breaks split by a stretch's
    // edge (a CR LF pair across it, a bare CR last before it, an LF first after it) are found as in one scan.
    void breaksAtStretchEdges_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<int>("threads");
        for (int threads : {1, 3}) {
            QTest::addRow("UTF-8, %d thread(s)", threads) << "UTF-8" << 1 << true << threads;
            QTest::addRow("UTF-16LE, %d thread(s)", threads) << "UTF-16LE" << 2 << true << threads;
            QTest::addRow("UTF-16BE, %d thread(s)", threads) << "UTF-16BE" << 2 << false << threads;
            QTest::addRow("UTF-32LE, %d thread(s)", threads) << "UTF-32LE" << 4 << true << threads;
        }
    }
    void breaksAtStretchEdges()
    {
        QFETCH(QString, charset);
        QFETCH(int, width);
        QFETCH(bool, littleEndian);
        QFETCH(int, threads);
        constexpr qint64 kStretch = 64 * 1024;
        const qint64 units = (9 * kStretch + 100) / width;
        QByteArray bytes;
        bytes.reserve(units * width);
        const auto set = [&](qint64 u, char c) {
            for (int k = 0; k < width; ++k)
                bytes[u * width + k] = k == (littleEndian ? 0 : width - 1) ? c : '\0';
        };
        bytes.resize(units * width);
        for (qint64 u = 0; u < units; ++u)
            set(u, u % 53 == 52 ? '\n' : 'a');
        for (int edge = 1; edge < 9; ++edge) {
            const qint64 at = edge * kStretch / width; // the first unit of the stretch
            set(at - 2, 'a');
            set(at - 1, 'a');
            set(at, 'a');
            switch (edge % 4) {
            case 0: // a pair across the edge
                set(at - 1, '\r');
                set(at, '\n');
                break;
            case 1: // a bare CR last before it
                set(at - 1, '\r');
                break;
            case 2: // an LF first after it
                set(at, '\n');
                break;
            default: // a pair just before it
                set(at - 2, '\r');
                set(at - 1, '\n');
            }
        }
        const auto [expectedIndex, expectedEnding] = referenceIndex(bytes, 0, width, littleEndian);
        QCOMPARE(expectedEnding, glim_text::LineEnding::Mixed);
        for (qint64 blockSize : {qint64(1) << 20, 3 * kStretch + 4 * 64}) {
            const auto result = buildIndex(bytes, 0, charset, blockSize, {64, threads});
            QCOMPARE(result.status, glim_text::LineIndexResult::Done);
            QCOMPARE(entriesOf(result.index), entriesOf(expectedIndex));
            QCOMPARE(result.ending, expectedEnding);
        }
    }

    // A file through FileBlocks, mapped or read: the blocks hold the file's bytes either way, read blocks are small
    // enough to stay in the processor's cache, and the index over them is the plain reading's, on one thread and on
    // three, with CR LF pairs split by the edges of the read blocks.
    void fileBlocks_data()
    {
        using Way = glim_text::FileBlocks::Way;
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("threads");
        QTest::addColumn<QString>("charset");
        QTest::newRow("mapped, one thread") << Way::Mapped << 1 << "UTF-8";
        QTest::newRow("read, one thread") << Way::Read << 1 << "UTF-8";
        QTest::newRow("either, one thread") << Way::Either << 1 << "UTF-8";
        QTest::newRow("mapped, three threads") << Way::Mapped << 3 << "UTF-16LE";
        QTest::newRow("read, three threads") << Way::Read << 3 << "UTF-16LE";
        QTest::newRow("either, three threads") << Way::Either << 3 << "UTF-16LE";
        QTest::newRow("read, three threads, big-endian") << Way::Read << 3 << "UTF-16BE";
    }
    void fileBlocks()
    {
        using glim_text::FileBlocks;
        QFETCH(FileBlocks::Way, way);
        QFETCH(int, threads);
        QFETCH(QString, charset);
        const bool mapped = way != FileBlocks::Way::Read; // an Either source starts mapped
        const auto unit = glim_text::codeUnitForCharset(charset);
        const int width = unit.width;
        const auto unitBytes = [&](char c) {
            QByteArray b(width, '\0');
            b[unit.littleEndian || width == 1 ? 0 : width - 1] = c;
            return b;
        };
        const qint64 bom = width == 1 ? 0 : width;
        QByteArray bytes(bom, '\xff');
        QRandomGenerator rng(77);
        while (bytes.size() < 5 * FileBlocks::kMappedView + 1000) {
            const int kind = int(rng.bounded(40));
            bytes += unitBytes(kind == 0 ? '\n' : kind == 1 ? '\r' : 'a');
        }
        for (qint64 edge = FileBlocks::kReadView; edge < bytes.size() - width; edge += FileBlocks::kReadView) {
            bytes.replace(edge - width, width, unitBytes('\r'));
            bytes.replace(edge, width, unitBytes('\n'));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();
        const qint64 size = bytes.size();
        const auto holds = [&](const uchar* block, qint64 offset, qint64 length) {
            return block &&
                   QByteArray::fromRawData(reinterpret_cast<const char*>(block), length) == bytes.mid(offset, length);
        };

        ReadOnlyFile opened;
        QVERIFY(opened.open(path));
        {
            FileBlocks blocks(opened, way);
            QCOMPARE(blocks.viewLimit(), mapped ? FileBlocks::kMappedView : FileBlocks::kReadView);
            for (const auto& [offset, length] : {std::pair<qint64, qint64>{100, FileBlocks::kMappedView},
                                                 {FileBlocks::kMappedView, FileBlocks::kMappedView},
                                                 {3, 5000},
                                                 {size - 1, 1}}) {
                QVERIFY(holds(blocks.mapBlock(offset, length), offset, length));
                QCOMPARE(blocks.mapped(), mapped);
            }
            QVERIFY(!blocks.mapBlock(size - 10, 11));
            QVERIFY(!FileBlocks(ReadOnlyFile(), way).isOpen()); // no open file to read
            // Only an Either source takes the other way when asked.
            QCOMPARE(blocks.switchesWay(), way == FileBlocks::Way::Either);
            blocks.setReading(mapped);
            QCOMPARE(blocks.viewLimit(), way == FileBlocks::Way::Mapped ? FileBlocks::kMappedView : FileBlocks::kReadView);
            QVERIFY(holds(blocks.mapBlock(7, 9000), 7, 9000));
            QCOMPARE(blocks.mapped(), way == FileBlocks::Way::Mapped);
        }

        FileBlocks blocks(opened, way);
        glim_text::LineIndexBuilder builder(blocks, size, bom, charset);
        builder.setGuardedRead(glim::platform::runMappedRead);
        if (threads > 1)
            builder.setParallel(
                threads, [&] { return std::make_unique<FileBlocks>(opened, way); }, FileBlocks::kMappedView);
        const auto result = builder.build();
        const auto [expectedIndex, expectedEnding] = referenceIndex(bytes, bom, width, unit.littleEndian);
        QCOMPARE(result.status, glim_text::LineIndexResult::Done);
        QCOMPARE(result.index, expectedIndex);
        QCOMPARE(result.ending, expectedEnding);
    }

    // A source that switches way is tried both ways, and between trials scanned the way that costs the thread less,
    // whichever that is; a trial comes again further on, and the index is the same.
    void wayTrial_data()
    {
        QTest::addColumn<bool>("readingCostly");
        QTest::newRow("reading costs more") << true;
        QTest::newRow("mapping costs more") << false;
    }
    void wayTrial()
    {
        QFETCH(bool, readingCostly);
        // Trials at the start and after each stretch, which doubles up to the longest: two at the longest here.
        const qint64 trialBytes = glim_text::kWayTrialSample * glim_text::kWayTrialSamples;
        QList<qint64> trialStarts{0};
        for (qint64 stretch = glim_text::kWayTrialFirstStretch, longest = 0; longest < 2;
             stretch = std::min(stretch * 2, glim_text::kWayTrialLongestStretch)) {
            trialStarts.append(trialStarts.last() + trialBytes + stretch);
            longest += stretch == glim_text::kWayTrialLongestStretch;
        }
        const qint64 size = trialStarts.last() + trialBytes + 24 * TwoWaySource::kPattern;
        TwoWaySource source(readingCostly);
        glim_text::LineIndexBuilder builder(source, size, 0, QStringLiteral("UTF-8"));
        const auto result = builder.build();
        QCOMPARE(result.status, glim_text::LineIndexResult::Done);
        QCOMPARE(result.index.size(), size / TwoWaySource::kLine + 1);
        for (qsizetype i : {qsizetype(0), qsizetype(1), qsizetype(12345), result.index.size() - 1})
            QCOMPARE(result.index[i], quint64(i * TwoWaySource::kLine));

        qint64 covered = 0, trials = 0;
        bool lastRead = true;
        for (const auto& view : source.views) {
            // Views of the source's own size for the way, at multiples of it.
            QCOMPARE(view.length, view.read ? 256 * 1024 : TwoWaySource::kPattern);
            QCOMPARE(view.offset % view.length, 0);
            const qint64 trialStart =
                *(std::upper_bound(trialStarts.cbegin(), trialStarts.cend(), view.offset) - 1);
            const qint64 sinceTrial = view.offset - trialStart;
            if (sinceTrial < trialBytes) {
                // Mapped first, then in turn by samples.
                QCOMPARE(view.read, (sinceTrial / glim_text::kWayTrialSample) % 2 == 1);
                trials += sinceTrial == 0;
            } else {
                QCOMPARE(view.read, !readingCostly);
            }
            covered += view.length;
            lastRead = view.read;
        }
        QCOMPARE(trials, trialStarts.size());
        QCOMPARE(lastRead, !readingCostly);
        QCOMPARE(covered, size);
    }

    void mapFailureClearsIndex()
    {
        QByteArray bytes(1000, 'x');
        for (int i = 0; i < 1000; i += 10)
            bytes[i] = '\n';
        MemorySource source(bytes);
        source.failAt = 512;
        glim_text::LineIndexBuilder builder(source, bytes.size(), 0, QStringLiteral("UTF-8"));
        builder.setBlockSize(256);
        const auto result = builder.build();
        QCOMPARE(result.status, glim_text::LineIndexResult::MapFailed);
        QVERIFY(result.index.isEmpty());
        QCOMPARE(result.ending, LineEnding::LF); // of the views scanned before
        QCOMPARE(source.maps, 3);
    }

    // Exactly two views for a file of two view sizes, none for an empty one.
    void viewCount_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("views");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("exactly two views") << 512 << 2;
        QTest::newRow("one byte more") << 513 << 3;
    }
    void viewCount()
    {
        QFETCH(int, size);
        QFETCH(int, views);
        MemorySource source(QByteArray(size, 'a'));
        glim_text::LineIndexBuilder builder(source, size, 0, QStringLiteral("UTF-8"));
        builder.setBlockSize(256);
        QCOMPARE(builder.build().index, LineBreaker{0});
        QCOMPARE(source.maps, views);
    }

    void reserveIsBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("reserve");
        QTest::newRow("empty") << qint64(0) << qint64(100);
        QTest::newRow("6000 bytes") << qint64(6000) << qint64(200);
        QTest::newRow("1 GiB") << (qint64(1) << 30) << qint64(4) * 1024 * 1024;
        QTest::newRow("10 GB") << qint64(10'000'000'000) << qint64(4) * 1024 * 1024;
        QTest::newRow("negative") << qint64(-5) << qint64(100);
    }
    void reserveIsBounded()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, reserve);
        QCOMPARE(qint64(glim_text::indexReserveFor(size)), reserve);
    }

    void codeUnits_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("UTF-8") << "UTF-8" << 1 << false;
        QTest::newRow("GB18030") << "GB18030" << 1 << false;
        QTest::newRow("UTF-16LE") << "UTF-16LE" << 2 << true;
        QTest::newRow("UTF-16BE") << "UTF-16BE" << 2 << false;
        QTest::newRow("UTF-16") << "UTF-16" << 2 << false;
        QTest::newRow("UTF-32LE") << "UTF-32LE" << 4 << true;
        QTest::newRow("UTF-32") << "UTF-32" << 4 << false;
        QTest::newRow("lower case is not recognised") << "utf-16le" << 1 << false;
    }
    void codeUnits()
    {
        QFETCH(QString, charset);
        QFETCH(int, width);
        QFETCH(bool, littleEndian);
        const auto unit = glim_text::codeUnitForCharset(charset);
        QCOMPARE(unit.width, width);
        QCOMPARE(unit.littleEndian, littleEndian);
    }

    void classification_data()
    {
        QTest::addColumn<bool>("lf");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<bool>("cr");
        QTest::addColumn<int>("ending");
        QTest::newRow("none") << false << false << false << int(LineEnding::None);
        QTest::newRow("lf") << true << false << false << int(LineEnding::LF);
        QTest::newRow("crlf") << false << true << false << int(LineEnding::CRLF);
        QTest::newRow("cr") << false << false << true << int(LineEnding::CR);
        QTest::newRow("lf+cr") << true << false << true << int(LineEnding::Mixed);
        QTest::newRow("all") << true << true << true << int(LineEnding::Mixed);
    }
    void classification()
    {
        QFETCH(bool, lf);
        QFETCH(bool, crlf);
        QFETCH(bool, cr);
        QFETCH(int, ending);
        QCOMPARE(int(glim_text::classifyLineEnding({lf, crlf, cr})), ending);
    }
};

GLIM_TEST_CLASS(TstLineIndex)
#include "tst_lineindex.moc"
