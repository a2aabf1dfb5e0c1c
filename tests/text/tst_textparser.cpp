// The text parser on real files: encodings and marks, the 128 MiB view boundary, an exactly-256 MiB file,
// interruption, files that cannot be opened or shrink while being indexed.
#include "platform/core/files.h"
#include "platform/core/mappedguard.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "utilities/sharedreadfile.h"
#include "viewers/text/lineindexbuilder.h"
#include "viewers/text/textparser.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using glim_text::LineEnding;

namespace {

constexpr qint64 kView = glim_text::kIndexBlockSize;

struct Parsed {
    bool done = false;
    bool finished = false;
    QString path;
    LineBreaker index;
    QString charset;
    LineEnding ending = LineEnding::Unknown;
    std::shared_ptr<const ReadOnlyFile> opened;
    bool held = false;
    QByteArray heldBytes;
    QString note;
    QString failure;
    QString notText;
};

// Runs a parser on this thread, as its own thread would; `opened` runs where another program may act on the file.
Parsed parse(const QString& path, std::function<void()> opened = {})
{
    auto* parser = new TextParser(nullptr);
    parser->setPath(path);
    parser->setLineLimit(10000);
    parser->setOpenedHook(std::move(opened));
    Parsed out;
    QObject::connect(parser, &TextParser::sigOpened, parser,
                     [&out](std::shared_ptr<const ReadOnlyFile> f) { out.opened = std::move(f); });
    QObject::connect(parser, &TextParser::sigHeldBytes, parser, [&out](const QByteArray& b) {
        out.held = true;
        out.heldBytes = b;
    });
    QObject::connect(parser, &TextParser::sigCutShort, parser, [&out](const QString& n) { out.note = n; });
    QObject::connect(parser, &TextParser::sigFailed, parser, [&out](const QString& r) { out.failure = r; });
    QObject::connect(parser, &TextParser::sigNotText, parser, [&out](const QString& r) { out.notText = r; });
    QObject::connect(parser, &TextParser::sigDone, parser,
                     [&out](const QString& p, const LineBreaker& br, const QString& cs, LineEnding e) {
                         out.done = true;
                         out.path = p;
                         out.index = br;
                         out.charset = cs;
                         out.ending = e;
                     });
    QObject::connect(parser, &TextParser::sigFinished, parser, [&out] { out.finished = true; });
    QPointer<TextParser> alive(parser);
    parser->run();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (alive)
        qWarning() << "the parser did not delete itself";
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What an editor's save does: the new text under another name, renamed over the old one.
bool saveByRename(const QString& path, const QByteArray& bytes)
{
    return writeFile(path + QStringLiteral(".new"), bytes) &&
           glim::platform::renameEntry(QFile::encodeName(path + QStringLiteral(".new")).toStdString(),
                                       QFile::encodeName(path).toStdString());
}

// The index as the plain reading gives it: LF ends a line.
LineBreaker plainIndex(const QByteArray& bytes)
{
    LineBreaker index{0};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            index.append(quint64(i + 1));
    return index;
}

// Lines of 73 bytes up to `size`.
QByteArray longLog(qint64 size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes.append("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n");
    return bytes;
}

QByteArray readAllOf(const ReadOnlyFile& file)
{
    ReadOnlyFile own;
    if (!own.openSame(file))
        return {};
    QByteArray bytes(qsizetype(own.size()), '\0');
    const qint64 n = own.readAt(0, bytes.data(), own.size());
    return n == own.size() ? bytes : QByteArray();
}

// A sparse file of `size` bytes: ASCII CR LF lines at the start (so the encoding reads as UTF-8), zeros, and the
// given bytes written at their offsets.
bool writeSparse(const QString& path, qint64 size, const QList<std::pair<qint64, QByteArray>>& pieces)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        return false;
    for (const auto& [offset, bytes] : pieces)
        if (!f.seek(offset) || f.write(bytes) != bytes.size())
            return false;
    return true;
}

const QByteArray kHead = "first line\r\nsecond line\r\n"; // breaks at 12 and 25

using Pieces = QList<std::pair<qint64, QByteArray>>;

} // namespace

class TstTextParser : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void files_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<LineBreaker>("index");
        QTest::addColumn<int>("ending");
        QTest::newRow("empty") << QByteArray() << "UTF-8" << LineBreaker{0} << int(LineEnding::None);
        QTest::newRow("lf") << QByteArray("a\nb\n") << "UTF-8" << LineBreaker{0, 2, 4} << int(LineEnding::LF);
        QTest::newRow("cr only lines are split")
            << QByteArray("one\rtwo\rthree") << "UTF-8" << LineBreaker{0, 4, 8} << int(LineEnding::CR);
        QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf"
                                                 "a\n")
                                   << "UTF-8" << LineBreaker{3, 5} << int(LineEnding::LF);
        QTest::newRow("utf-16le bom") << QByteArray("\xff\xfe"
                                                    "a\0\n\0b\0",
                                                    8)
                                      << "UTF-16LE" << LineBreaker{2, 6} << int(LineEnding::LF);
        QTest::newRow("utf-16be bom") << QByteArray("\xfe\xff\0a\0\n\0b", 8) << "UTF-16BE" << LineBreaker{2, 6}
                                      << int(LineEnding::LF);
        QTest::newRow("utf-32le bom, crlf") << QByteArray("\xff\xfe\0\0a\0\0\0\r\0\0\0\n\0\0\0", 16) << "UTF-32LE"
                                            << LineBreaker{4, 16} << int(LineEnding::CRLF);
    }
    // A file whose first bytes are those of a known binary format is said to be one, not shown as garbage; text
    // that merely starts like a signature is text.
    void knownBinaryFormatsAreNotText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: parsed as text
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("png") << png << "The file is a PNG picture, not text.";
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10)
                              << "The file is a JPEG picture, not text.";
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n%\xe2\xe3\n") << "The file is a PDF document, not text.";
        QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\0", 6) << "The file is a ZIP archive, not text.";
        QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "The file is a WebP picture, not text.";
        QTest::newRow("elf") << QByteArray("\x7f"
                                           "ELF\x02\x01\x01\0",
                                           8)
                             << "The file is a program, not text.";
        QTest::newRow("bzip2") << QByteArray("BZh91AY&SY\0\0", 12) << "The file is a bzip2 archive, not text.";
        QTest::newRow("word BZh") << QByteArray("BZh is not a word\n") << "";
        QTest::newRow("word MZ") << QByteArray("MZ: a note\n") << "";
        QTest::newRow("word ID3") << QByteArray("ID3 tags\n") << "";
    }
    void knownBinaryFormatsAreNotText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("picture.txt");
        QVERIFY(writeFile(path, bytes));
        auto* parser = new TextParser(nullptr);
        parser->setPath(path);
        QSignalSpy notText(parser, &TextParser::sigNotText);
        QSignalSpy done(parser, &TextParser::sigDone);
        parser->run();
        QCOMPARE(done.size(), 1);
        if (reason.isEmpty()) {
            QCOMPARE(notText.size(), 0);
            QCOMPARE(done.first().first().toString(), path);
        } else {
            QCOMPARE(notText.size(), 1);
            QCOMPARE(notText.first().first().toString(), reason);
            QVERIFY(done.first().first().toString().isEmpty());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void files()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        QVERIFY(writeFile(path, bytes));
        const Parsed p = parse(path);
        QVERIFY(p.done);
        QVERIFY(p.finished);
        QCOMPARE(p.path, path);
        QTEST(p.charset, "charset");
        QTEST(p.index, "index");
        QTEST(int(p.ending), "ending");
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const Parsed p = parse(dir.filePath("missing.txt"));
        QVERIFY(p.done);
        QVERIFY(p.finished);
        QVERIFY(p.path.isEmpty());
        QVERIFY(p.index.isEmpty());
        QVERIFY(p.charset.isEmpty());
        QCOMPARE(p.ending, LineEnding::Unknown);
    }

    // Breaks at the 128 MiB seam between two views, and at the very end of an exactly-256 MiB file (two views, no
    // third empty one, which would fail to map and empty the index).
    void viewBoundary_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<LineBreaker>("tail");
        QTest::addColumn<int>("ending");
        QTest::newRow("cr | lf across the seam is one crlf")
            << kView + 100 << Pieces{{0, kHead}, {kView - 1, "\r"}, {kView, "\n"}} << LineBreaker{kView + 1}
            << int(LineEnding::CRLF);
        QTest::newRow("cr | x across the seam is a bare cr")
            << kView + 100 << Pieces{{0, kHead}, {kView - 1, "\r"}, {kView, "x"}} << LineBreaker{kView}
            << int(LineEnding::Mixed);
        QTest::newRow("lf as the last byte of the first view")
            << kView + 100 << Pieces{{0, kHead}, {kView - 1, "\n"}} << LineBreaker{kView} << int(LineEnding::Mixed);
        QTest::newRow("exactly 256 MiB ending in crlf") << 2 * kView << Pieces{{0, kHead}, {2 * kView - 2, "\r\n"}}
                                                        << LineBreaker{2 * kView} << int(LineEnding::CRLF);
        QTest::newRow("exactly 256 MiB ending in a bare cr") << 2 * kView << Pieces{{0, kHead}, {2 * kView - 1, "\r"}}
                                                             << LineBreaker{2 * kView} << int(LineEnding::Mixed);
    }
    void viewBoundary()
    {
        QFETCH(qint64, size);
        QFETCH(Pieces, pieces);
        QFETCH(LineBreaker, tail);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        QVERIFY(writeSparse(path, size, pieces));
        const Parsed p = parse(path);
        QFile::remove(path);
        QVERIFY(p.done);
        QCOMPARE(p.charset, QStringLiteral("UTF-8"));
        QCOMPARE(p.index, (LineBreaker{0, 12, 25} + tail));
        QTEST(int(p.ending), "ending");
    }

    // UTF-16LE with its mark: a CR unit ending the first view and an LF unit starting the second are one pair, and
    // the bytes 0A 0D of the character U+0D0A are no break.
    void utf16ViewBoundary()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("wide.txt");
        const QByteArray head("\xff\xfe"
                              "a\0\n\0\x0a\x0d",
                              8); // "a", LF, U+0D0A
        QVERIFY(writeSparse(path, kView + 64,
                            {{0, head}, {kView - 2, QByteArray("\r\0", 2)}, {kView, QByteArray("\n\0", 2)}}));
        const Parsed p = parse(path);
        QFile::remove(path);
        QVERIFY(p.done);
        QCOMPARE(p.charset, QStringLiteral("UTF-16LE"));
        QCOMPARE(p.index, (LineBreaker{2, 6, quint64(kView + 2)}));
        QCOMPARE(p.ending, LineEnding::Mixed); // a bare LF first, then the CR LF pair
    }

    // Interruption requested as the thread starts: the run ends without a result, but still finishes.
    void interruptedRun()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        QVERIFY(writeSparse(path, kView + 10, {{0, kHead}}));
        QThread thread;
        auto* parser = new TextParser(nullptr);
        parser->setPath(path);
        QSignalSpy done(parser, &TextParser::sigDone);
        QSignalSpy finished(parser, &TextParser::sigFinished);
        connect(
            &thread, &QThread::started, &thread, [&thread] { thread.requestInterruption(); }, Qt::DirectConnection);
        connect(&thread, &QThread::started, parser, &TextParser::run);
        connect(parser, &QObject::destroyed, &thread, &QThread::quit, Qt::DirectConnection);
        parser->moveToThread(&thread);
        thread.start();
        QVERIFY(thread.wait(30000));
        QCOMPARE(done.count(), 0);
        QCOMPARE(finished.count(), 1);
    }

    // The file is cut short by another program between mapping a view and scanning it: the index comes back empty
    // and nothing crashes.
    void fileCutWhileIndexing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shrinks.txt");
        QByteArray bytes;
        while (bytes.size() < (4 << 20))
            bytes.append("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n");
        QVERIFY(writeFile(path, bytes));

        class Cutting : public glim_text::BlockSource {
        public:
            explicit Cutting(const QString& p) : path(p) { file.open(p); }
            const uchar* mapBlock(qint64 offset, qint64 length) override
            {
                const uchar* view = file.map(offset, length);
                QFile::resize(path, 8192);
                return view;
            }
            bool unmapBlock() override
            {
                file.unmap();
                return true;
            }
            QString errorString() const override { return {}; }
            QString path;
            MapReadFile file;
        } source(path);

        glim_text::LineIndexBuilder builder(source, source.file.size(), 0, QStringLiteral("UTF-8"));
        builder.setGuardedRead(glim::platform::runMappedRead);
        const auto result = builder.build();
        QCOMPARE(result.status, glim_text::LineIndexResult::ReadFailed);
        QVERIFY(result.index.isEmpty());
    }

    // Another file of the same size takes the name (a save by rename) after the parser opened the file: the index,
    // and the file handed on for showing, are of the file that was opened.
    void indexesTheFileItOpened()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.log");
        QByteArray opened;
        for (int i = 0; i < 10; ++i)
            opened.append(QByteArray(99, char('a' + i))).append('\n');
        QByteArray other;
        for (int i = 0; i < 500; ++i)
            other.append("x\n");
        QCOMPARE(other.size(), opened.size() + 0);
        QVERIFY(writeFile(path, opened));
        const Parsed p = parse(path, [&] { QVERIFY(saveByRename(path, other)); });
        QVERIFY(p.done && p.finished);
        QCOMPARE(p.index, plainIndex(opened));
        QVERIFY(p.opened);
        QCOMPARE(readAllOf(*p.opened), opened);
        QVERIFY(p.note.isEmpty() && p.failure.isEmpty() && !p.held);
    }

    // A log cut short by another program after it was opened, before and while its views are read: the index is of
    // what it holds now and the viewer is told why; a file that keeps shrinking fails with its reason said.
    void cutShortWhileIndexed_data()
    {
        QTest::addColumn<bool>("throughParser"); // else the attempts alone, cut as each has taken its size
        QTest::addColumn<QList<qint64>>("cuts"); // the sizes the file is cut to, one an attempt
        QTest::addColumn<qint64>("indexed");     // -1: no index
        QTest::newRow("cut before its views are read") << true << QList<qint64>{3 << 20} << qint64(3 << 20);
        QTest::newRow("cut while its first view is read") << false << QList<qint64>{8192} << qint64(8192);
        QTest::newRow("cut while a later view is read") << false << QList<qint64>{3 << 20} << qint64(3 << 20);
        QTest::newRow("cut twice") << false << QList<qint64>{3 << 20, 1 << 20} << qint64(1 << 20);
        QTest::newRow("keeps getting shorter") << false << QList<qint64>{3 << 20, 1 << 20, 8192} << qint64(-1);
    }
    void cutShortWhileIndexed()
    {
        QFETCH(bool, throughParser);
        QFETCH(QList<qint64>, cuts);
        QFETCH(qint64, indexed);
        QTemporaryDir dir;
        const QString path = dir.filePath("growing.log");
        const QByteArray bytes = longLog(6 << 20);
        QVERIFY(writeFile(path, bytes));
        const QByteArray kept = bytes.left(indexed);

        if (throughParser) {
            const Parsed p = parse(path, [&] { QVERIFY(QFile::resize(path, cuts[0])); });
            QVERIFY(p.done && p.finished);
            QCOMPARE(p.index, plainIndex(kept));
            QVERIFY(!p.note.isEmpty());
            QVERIFY(p.failure.isEmpty());
            return;
        }
        ReadOnlyFile opened;
        QVERIFY(opened.open(path));
        const glim_text::IndexedFile out =
            glim_text::indexOpenFile(opened, 0, QStringLiteral("UTF-8"), {}, [&](int attempt) {
                if (attempt < cuts.size())
                    QVERIFY(QFile::resize(path, cuts[attempt]));
            });
        if (indexed < 0) {
            QVERIFY(out.result.index.isEmpty());
            QVERIFY(!out.failure.isEmpty());
            return;
        }
        QVERIFY(out.failure.isEmpty());
        QCOMPARE(out.result.status, glim_text::LineIndexResult::Done);
        QVERIFY(out.cutShort);
        QCOMPARE(out.result.index, plainIndex(kept));
    }

    // A file of /sys says a page and reads a few bytes, and cannot be mapped: what it reads is indexed and handed
    // on as it was read, with a note that it is less than its size.
    void fileThatReadsShorterThanItsSize()
    {
        const QString path = QStringLiteral("/sys/devices/system/cpu/online");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 64)
            QSKIP("no /sys file that says more than it holds");
        const QByteArray holds = file.readAll();
        QVERIFY(!holds.isEmpty() && holds.size() < file.size());
        MapReadFile probe;
        if (probe.open(path) && probe.map(0, 0))
            QSKIP("this system maps the /sys file");
        const Parsed p = parse(path);
        QVERIFY(p.done && p.finished);
        QVERIFY(p.failure.isEmpty());
        QCOMPARE(p.index, plainIndex(holds));
        QVERIFY(p.held);
        QCOMPARE(p.heldBytes, holds);
        QVERIFY(!p.note.isEmpty());
    }

    // A file of /proc says it is empty and holds what the kernel makes as it is read: that is read once, to a bound,
    // and shown from there; past the bound with a note.
    void fileOfProcThatSaysItIsEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("more");
        QTest::newRow("lines of text") << "/proc/filesystems" << false;
        QTest::newRow("more than the bound") << "/proc/self/pagemap" << true;
    }
    void fileOfProcThatSaysItIsEmpty()
    {
        QFETCH(QString, path);
        QFETCH(bool, more);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() != 0)
            QSKIP("no such file of /proc here");
        const Parsed p = parse(path);
        QVERIFY(p.done && p.finished);
        QVERIFY(p.failure.isEmpty());
        QVERIFY(p.held);
        if (!more) {
            const QByteArray holds = file.readAll();
            QVERIFY(!holds.isEmpty());
            QCOMPARE(p.heldBytes, holds);
            QCOMPARE(p.index, plainIndex(holds));
            QCOMPARE(p.ending, LineEnding::LF);
            QVERIFY(p.note.isEmpty());
            return;
        }
        QCOMPARE(p.heldBytes.size(), glim_text::kHeldBytesLimit);
        QCOMPARE(p.note, glim_text::generatedCutNote());
        QVERIFY(!p.index.isEmpty());
        QVERIFY(p.index.last() <= quint64(glim_text::kHeldBytesLimit));
    }

    // One whose reading may wait for events or take them from another reader is never read: it says why instead of
    // showing as an empty text.
    void fileTheKernelMakesThatIsNotRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a tracing file") << "/sys/kernel/tracing/trace";
        QTest::newRow("a tracing file, under debugfs") << "/sys/kernel/debug/tracing/trace";
        QTest::newRow("the kernel's log") << "/proc/kmsg";
    }
    void fileTheKernelMakesThatIsNotRead()
    {
        QFETCH(QString, path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() != 0)
            QSKIP("no such file here, or it can't be opened");
        file.close();
        const Parsed p = parse(path);
        QVERIFY(p.done && p.finished);
        QCOMPARE(p.notText, glim_text::notReadReason());
        QVERIFY(p.path.isEmpty());
        QVERIFY(!p.held);
    }

    void bomLengths_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("length");
        QTest::newRow("utf-32le") << QByteArray("\xff\xfe\0\0", 4) << qint64(4);
        QTest::newRow("utf-32be") << QByteArray("\0\0\xfe\xff", 4) << qint64(4);
        QTest::newRow("utf-8") << QByteArray("\xef\xbb\xbfx") << qint64(3);
        QTest::newRow("utf-8 mark alone") << QByteArray("\xef\xbb\xbf") << qint64(3);
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe"
                                                "a\0",
                                                4)
                                  << qint64(2);
        QTest::newRow("utf-16le mark alone") << QByteArray("\xff\xfe") << qint64(2);
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff") << qint64(2);
        QTest::newRow("one byte") << QByteArray("\xff") << qint64(0);
        QTest::newRow("none") << QByteArray("abcd") << qint64(0);
    }
    void bomLengths()
    {
        QFETCH(QByteArray, head);
        QBuffer buffer(&head);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        buffer.seek(2);
        QTEST(bomLength(&buffer), "length");
        QCOMPARE(buffer.pos(), qint64(0));
    }

    // The break kinds of consecutive blocks, with a CR left pending between them.
    void lineEndingBlocks_data()
    {
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("pending");
        QTest::newRow("cr | lf") << QByteArrayList{"a\r", "\nb"} << "UTF-8" << int(LineEnding::CRLF) << false;
        QTest::newRow("cr | x") << QByteArrayList{"a\r", "x"} << "UTF-8" << int(LineEnding::CR) << false;
        QTest::newRow("cr | empty | lf") << QByteArrayList{"a\r", "", "\n"} << "UTF-8" << int(LineEnding::CRLF)
                                         << false;
        QTest::newRow("cr at the end stays pending")
            << QByteArrayList{"a\n\r"} << "UTF-8" << int(LineEnding::LF) << true;
        QTest::newRow("utf-16le cr | lf") << QByteArrayList{QByteArray("\r\0", 2), QByteArray("\n\0", 2)} << "UTF-16LE"
                                          << int(LineEnding::CRLF) << false;
        QTest::newRow("utf-16le half unit keeps pending") << QByteArrayList{QByteArray("\r\0", 2), QByteArray("\n", 1)}
                                                          << "UTF-16LE" << int(LineEnding::None) << true;
    }
    void lineEndingBlocks()
    {
        QFETCH(QByteArrayList, blocks);
        QFETCH(QString, charset);
        glim_text::LineEndingFlags flags;
        bool pending = false;
        for (const QByteArray& block : blocks)
            scanLineEndings(block.constData(), block.size(), charset, flags, pending);
        QTEST(pending, "pending");
        QTEST(int(glim_text::classifyLineEnding(flags)), "ending");
    }
};

GLIM_TEST_CLASS(TstTextParser)
#include "tst_textparser.moc"
