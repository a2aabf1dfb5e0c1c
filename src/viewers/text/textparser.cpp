/*
 * Turns a file into a line index on a worker thread. run() opens the file, turns away known binary
 * formats, finds the charset and byte-order mark, and passes the open file or bytes already read
 * to the indexing functions, which return an IndexedFile that run() translates into signals. Bytes
 * in memory and blocks of a file feed the same LineIndexBuilder through a block source. A file
 * that shrinks during the scan is indexed again over a smaller size. The signals that describe the
 * result go out before sigDone, and sigFinished comes last.
 */
#include "viewers/text/textparser.h"
#include "viewers/text/textlog.h"

#include "platform/core/files.h"
#include "platform/core/mappedguard.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"
#include "viewers/text/fileblocks.h"
#include "viewers/text/lineindexbuilder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

namespace {

// The length is stored because some signatures hold zero bytes: "II*\0" counts 4, where a string
// length would stop at 3. A null kind means that the bytes alone prove nothing and nonTextKind()
// must look further.
struct Signature {
    const char* bytes;
    int length;
    int offset;
    const char* kind;
};

// Signatures that text never starts with: each holds bytes outside printable text, or a fixed binary container tag.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, 0, "a PNG picture"},
    {"\xff\xd8\xff", 3, 0, "a JPEG picture"},
    {"GIF87a", 6, 0, "a GIF picture"},
    {"GIF89a", 6, 0, "a GIF picture"},
    {"WEBP", 4, 8, "a WebP picture"},
    {"II*\0", 4, 0, "a TIFF picture"},
    {"MM\0*", 4, 0, "a TIFF picture"},
    {"%PDF-", 5, 0, "a PDF document"},
    {"PK\x03\x04", 4, 0, "a ZIP archive"},
    {"7z\xbc\xaf\x27\x1c", 6, 0, "a 7-Zip archive"},
    {"Rar!\x1a\x07", 6, 0, "a RAR archive"},
    {"\x1f\x8b", 2, 0, "a gzip archive"},
    {"\xfd"
     "7zXZ\0",
     6, 0, "an xz archive"},
    {"BZh", 3, 0, nullptr}, // "BZh" starts words too: only with its block tag
    {"\x7f"
     "ELF",
     4, 0, "a program"},
    {"MZ", 2, 0, nullptr}, // checked below with its header
    {"ID3\x02\0", 5, 0, "an audio file"},
    {"ID3\x03\0", 5, 0, "an audio file"},
    {"ID3\x04\0", 5, 0, "an audio file"},
    {"OggS\0", 5, 0, "an audio or video file"},
    {"fLaC\0", 5, 0, "an audio file"},
    {"\x1a\x45\xdf\xa3", 4, 0, "a video file"},
    {"ftyp", 4, 4, "a video or picture file"},
    {"SQLite format 3\0", 16, 0, "an SQLite database"},
};

// Asks the thread it is called on, so it fits run() only; the scanning threads get a stop check
// bound to the parser's thread instead.
bool interruptionRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

namespace glim_text {

QString nonTextKind(const QByteArray& head)
{
    for (const Signature& s : kSignatures) {
        // A head too short for a signature cannot match it: "WEBP" at offset 8 needs at least 12
        // bytes.
        if (head.size() < s.offset + s.length || head.mid(s.offset, s.length) != QByteArray(s.bytes, s.length))
            continue;
        if (s.kind)
            return QString::fromLatin1(s.kind);
        // bzip2: "BZh", a block size digit and the block magic; a program: "MZ" with a header offset in range.
        if (head.startsWith("BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
            head.mid(4, 6) == QByteArray("\x31\x41\x59\x26\x53\x59", 6))
            return QStringLiteral("a bzip2 archive");
        // Words may begin with "MZ" too, so this also wants a full 64 bytes with a zero among
        // them; a shorter file passes as text.
        if (head.startsWith("MZ") && head.size() >= 64 && head.contains('\0'))
            return QStringLiteral("a program");
    }
    return {};
}

QString notTextReason(const QString& kind)
{
    return QCoreApplication::translate("TextViewer", "The file is %1, not text.").arg(kind);
}

} // namespace glim_text

TextParser::TextParser(QObject* parent) : AbstractWorker(parent)
{
    // The signals carry these types from the parser's thread to receivers on other threads, and a
    // queued connection can copy only registered types.
    qRegisterMetaType<LineBreaker>("LineBreaker");
    qRegisterMetaType<glim_text::LineEnding>("glim_text::LineEnding");
    qRegisterMetaType<std::shared_ptr<const ReadOnlyFile>>();
    qCDebug(lcText) << "[text]"
                    << "[text_parser]" << this;
}

TextParser::~TextParser()
{
    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "~" << this;
}

void TextParser::setLineLimit(int limit)
{
    // A negative limit becomes 0 here; converted to unsigned as it is, it would turn into a huge
    // number.
    m_lineLimit = unsigned(std::max(limit, 0));
}

void TextParser::run()
{
    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "run" << QThread::currentThreadId();
    QElapsedTimer timer;
    timer.start();

    // Every way out of run() ends with this, once, followed by a return. The deletion waits for
    // the thread's event loop, so members stay valid until run() has returned.
    const auto finish = [this] {
        emit sigFinished(QVariant());
        deleteLater();
    };

    ReadOnlyIODevice device;
    if (!device.openFile(m_path)) {
        GLIM_ERROR(lcText);
        emit sigDone(QString(), LineBreaker(), QString(), glim_text::LineEnding::Unknown);
        finish();
        return;
    }

    QThread* const self = QThread::currentThread();
    const glim_text::StopCheck stop = [self] { return self->isInterruptionRequested(); };
    // A file of /proc says it is empty: what the kernel gives for it is read once, and that is what is shown.
    const glim::platform::MadeOnRead made = device.file().size() == 0
                                                ? glim::platform::madeOnRead(device.file().handle())
                                                : glim::platform::MadeOnRead::Ordinary;
    if (made == glim::platform::MadeOnRead::NotRead) {
        GLIM_ERROR(lcText) << "made as it is read, and not read";
        emit sigNotText(glim_text::notReadReason());
        emit sigDone(QString(), LineBreaker(), QString(), glim_text::LineEnding::Unknown);
        finish();
        return;
    }
    QByteArray generated;
    bool generatedMore = false;
    // If that read fails or is stopped, isGenerated is false and the steps below use the device
    // itself.
    const bool isGenerated = made == glim::platform::MadeOnRead::ReadOnce &&
                             glim_text::readGeneratedFile(device.file(), stop, &generated, &generatedMore);
    // The buffer reads from `generated` without owning it, so head must not be used once the bytes
    // are moved into indexHeldBytes() below.
    QBuffer generatedDevice(&generated);
    generatedDevice.open(QIODevice::ReadOnly);
    QIODevice* const head = isGenerated ? static_cast<QIODevice*>(&generatedDevice) : &device;

    if (head->seek(0)) {
        // Peeking leaves the position at 0, and 64 bytes are what the longest test in
        // nonTextKind() needs.
        const QString kind = glim_text::nonTextKind(head->peek(64));
        if (!kind.isEmpty()) {
            GLIM_ERROR(lcText) << "not text:" << kind;
            emit sigNotText(glim_text::notTextReason(kind));
            emit sigDone(QString(), LineBreaker(), QString(), glim_text::LineEnding::Unknown);
            finish();
            return;
        }
    }
    const QString charset = QString::fromLatin1(text_decoder::detectCharset(head));
    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "detectCharset:" << charset << timer.elapsed() << "ms";
    // bomLength() seeks to 0 itself, so it does not matter where the charset detection left the
    // device.
    const qint64 bom = bomLength(head);
    // The device stays open to the end: every later read goes to this file, whatever takes its name meanwhile.
    const ReadOnlyFile& opened = device.file();
    if (m_openedHook)
        m_openedHook();

    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "blocks size" << (opened.size() + glim_text::kIndexBlockSize - 1) / glim_text::kIndexBlockSize
                    << "bom_t" << bom;

    glim_text::IndexedFile indexed = isGenerated ? glim_text::indexHeldBytes(std::move(generated), bom, charset, stop)
                                                 : glim_text::indexOpenFile(opened, bom, charset, stop);
    // indexHeldBytes() leaves cutShort false, and generatedMore is set only for generated bytes,
    // so the two causes never meet and generatedMore can choose the note below.
    indexed.cutShort = indexed.cutShort || generatedMore;
    const glim_text::LineIndexResult& result = indexed.result;

    // A stopped scan leaves an index that must not be shown, so only sigFinished follows. The
    // second test catches a request that came after the scan had ended.
    if (result.status == glim_text::LineIndexResult::Stopped || interruptionRequested()) {
        qCDebug(lcText) << "[text]"
                        << "[text_parser]"
                        << "requested to stop, after file close";
        finish();
        return;
    }

    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "run, line limit" << m_lineLimit << "in" << timer.elapsed() << "ms, "
                    << "line count" << result.index.size() << "ending" << int(result.ending)
                    << QThread::currentThreadId();
    if (!indexed.failure.isEmpty()) {
        emit sigFailed(indexed.failure);
    } else {
        // `device` closes when run() returns, so receivers get a handle of their own on the same
        // file. If that cannot be had, sigOpened is left out and sigDone still follows.
        auto shared = std::make_shared<ReadOnlyFile>();
        if (shared->openSame(opened))
            emit sigOpened(std::move(shared));
        if (indexed.held)
            emit sigHeldBytes(indexed.bytes);
        if (indexed.cutShort)
            emit sigCutShort(generatedMore ? glim_text::generatedCutNote() : glim_text::cutShortNote());
    }
    // The path is sent here even after sigFailed; the early exits above send an empty one.
    emit sigDone(m_path, result.index, charset, result.ending);
    finish();
}

namespace glim_text {

namespace {

// A file's bytes already in memory, as blocks.
class HeldBlocks : public BlockSource {
public:
    // Keeps a reference, so the array must outlive this object and stay unchanged while blocks of
    // it are in use.
    explicit HeldBlocks(const QByteArray& bytes) : bytes_(bytes) {}
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        // Subtracting the length avoids an overflow in offset + length. With 10 bytes and a length
        // of 4, offset 6 passes (6 > 6 is false) and offset 7 fails; a length above the size makes
        // the right side negative and fails for any offset.
        if (length <= 0 || offset < 0 || offset > bytes_.size() - length)
            return nullptr;
        return reinterpret_cast<const uchar*>(bytes_.constData()) + offset;
    }
    bool unmapBlock() override { return true; }
    QString errorString() const override { return QStringLiteral("the block lies beyond the bytes read"); }

private:
    const QByteArray& bytes_;
};

QString parserTr(const char* text)
{
    return QCoreApplication::translate("TextViewer", text);
}

} // namespace

QString cutShortNote()
{
    return parserTr("The file holds less than its size said when it was opened: shown is what it holds now.");
}

QString generatedCutNote()
{
    return parserTr("The system makes this file as it is read: shown are its first %1 MiB.").arg(kHeldBytesLimit >> 20);
}

QString notReadReason()
{
    return parserTr("The system makes this file as it is read, and reading it may wait for events or take them from "
                    "the program that reads them: it is not read.");
}

IndexedFile indexHeldBytes(QByteArray bytes, qint64 bom, const QString& charset, const StopCheck& stop)
{
    IndexedFile out;
    out.bytes = std::move(bytes);
    out.held = true;
    // The size is taken after the move, from the array that the blocks will point into.
    const qint64 size = out.bytes.size();
    HeldBlocks held(out.bytes);
    // The mark was measured earlier, so it is held to the bytes there are: a mark of 3 over 2
    // bytes counts as 2.
    LineIndexBuilder builder(held, size, std::min(bom, size), charset);
    builder.setStopCheck(stop);
    out.result = builder.build();
    return out;
}

bool readGeneratedFile(const ReadOnlyFile& opened, const StopCheck& stop, QByteArray* bytes, bool* more)
{
    // Whole steps (some of these files take reads of whole records only), one past the bound to tell there is more.
    constexpr qint64 kStep = qint64(256) << 10;
    QByteArray out;
    qint64 got = 0;
    // With full reads, 32 steps reach 8 MiB and the 33rd goes past it, which proves there is more.
    // A file of exactly 8 MiB ends on a read of 0 instead, and `more` stays false.
    while (got < kHeldBytesLimit + kStep) {
        if (stop && stop())
            return false;
        // Room for a whole step is made after what has arrived, so a short read does not shrink
        // the next one.
        out.resize(qsizetype(got + kStep));
        const qint64 n = opened.readAt(got, out.data() + got, kStep);
        // On failure neither `bytes` nor `more` has been touched.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    *more = got > kHeldBytesLimit;
    // Drops both the unused room of the last step and whatever was read beyond the limit.
    out.truncate(qsizetype(std::min(got, kHeldBytesLimit)));
    *bytes = std::move(out);
    return true;
}

IndexedFile indexOpenFile(const ReadOnlyFile& opened, qint64 bom, const QString& charset, const StopCheck& stop,
                          const std::function<void(int)>& sized)
{
    IndexedFile out;
    qint64 limit = opened.size(); // no more than the file said at open, nor than a read found there
    // Each pass opens fresh blocks and indexes from the start; nothing of an earlier index is
    // kept, only the lowered limit and the cutShort flag.
    for (int attempt = 0; attempt < kIndexAttempts; ++attempt) {
        FileBlocks blocks(opened, FileBlocks::Way::Either);
        if (!blocks.isOpen()) {
            out.result.status = LineIndexResult::MapFailed;
            out.failure = parserTr("The file could not be read: %1.").arg(blocks.errorString());
            return out;
        }
        // Bytes added to the file after it was opened are left out, because the limit starts at
        // the size it had then.
        const qint64 size = std::min(blocks.size(), limit);
        out.cutShort = out.cutShort || size < opened.size();
        if (sized)
            sized(attempt);
        // A file that cannot be mapped is read block by block; a small one is read once and kept, so that the
        // viewer shows the very bytes indexed.
        bool unmappable = false;
        if (size > 0) {
            // A trial mapping: its result is not looked at, since mapsBlocks() tells afterwards
            // whether mapping works here. An empty file skips the trial and goes to the builder.
            blocks.mapBlock(0, std::min(size, FileBlocks::kMappedView));
            unmappable = !blocks.mapsBlocks();
            blocks.unmapBlock();
        }
        if (unmappable && size <= kHeldBytesLimit) {
            QByteArray bytes(qsizetype(size), Qt::Uninitialized);
            qint64 got = 0;
            // Reads may come back short, so this goes on until the size is reached or a read gives
            // nothing. If 100 bytes are expected and 60 arrive before the end, the array is cut to
            // 60 and the result is marked cut short.
            for (qint64 n = 0; got < size; got += n) {
                n = blocks.readAt(got, bytes.data() + got, size - got);
                if (n <= 0)
                    break;
            }
            bytes.truncate(qsizetype(got));
            // Saved first, because the assignment below replaces the whole of `out`, flag
            // included.
            const bool cutShort = out.cutShort || got < size;
            out = indexHeldBytes(std::move(bytes), bom, charset, stop);
            out.cutShort = cutShort;
            return out;
        }
        LineIndexBuilder builder(blocks, size, std::min(bom, size), charset);
        // Touching a mapped page beyond the end of a file that has shrunk raises a fault instead
        // of returning an error, so mapped reads need a guard.
        builder.setGuardedRead(glim::platform::runMappedRead);
        // The scanning threads ask the parser's thread, not their own.
        builder.setStopCheck(stop);
        // Each call makes a separate source over the same open file: unmapBlock() names no block,
        // so threads sharing one source could release each other's.
        builder.setParallel(QThread::idealThreadCount(),
                            [&opened] { return std::make_unique<FileBlocks>(opened, FileBlocks::Way::Either); });
        out.result = builder.build();
        if (out.result.status == LineIndexResult::Done || out.result.status == LineIndexResult::Stopped)
            return out;
        // Cut short while it was read: once more, over what it holds now.
        const qint64 now = blocks.currentSize();
        const qint64 readEnd = blocks.readEnd();
        // Only a size or read end known to be below the size tried counts as shrinking; negative
        // values mean unknown. Any other failure would just repeat, so it is reported at once.
        if (!(now >= 0 && now < size) && !(readEnd >= 0 && readEnd < size)) {
            out.failure = parserTr("The file could not be read: %1.").arg(blocks.errorString());
            return out;
        }
        // Takes the smaller of the known ends: with size 1000, now 800 and readEnd unknown, the
        // next pass covers at most 800. The limit thus falls with each retry.
        limit = std::min(now >= 0 ? now : size, readEnd >= 0 ? readEnd : size);
        out.cutShort = true;
        if (stop && stop()) {
            out.result.status = LineIndexResult::Stopped;
            return out;
        }
    }
    // No attempt succeeded, so whatever the last one gathered is dropped before the failure is
    // reported.
    out.result.index.clear();
    out.failure = parserTr("The file kept getting shorter while it was read.");
    return out;
}

} // namespace glim_text

qint64 bomLength(QIODevice* device)
{
    if (!device || !device->seek(0))
        return 0;
    const QByteArray head = device->peek(4);
    const auto starts = [&head](std::initializer_list<uchar> bytes) {
        // A file shorter than the mark cannot match; one holding just EF BB BF still gives 3.
        if (head.size() < qsizetype(bytes.size()))
            return false;
        qsizetype i = 0;
        for (uchar b : bytes)
            if (uchar(head[i++]) != b)
                return false;
        return true;
    };
    // The four-byte marks go first: FF FE 00 00 also begins with the two-byte mark FF FE, and
    // would otherwise give 2 and leave two zero bytes in the text.
    if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x00, 0x00, 0xFE, 0xFF}))
        return 4;
    if (starts({0xEF, 0xBB, 0xBF}))
        return 3;
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}))
        return 2;
    return 0;
}

void scanLineEndings(const char* data, qint64 len, const QString& charset, glim_text::LineEndingFlags& flags,
                     bool& pendingCR)
{
    // A new scanner is made for each block, so flags and pendingCR carry the state between calls.
    // Blocks must come in file order, with both variables passed on unchanged.
    glim_text::LineScanner scanner(glim_text::codeUnitForCharset(charset));
    scanner.setFlags(flags);
    scanner.setPendingCR(pendingCR);
    // The null pointer gives the scanner nowhere to store line positions; only the kinds of break
    // are wanted here.
    scanner.scan(reinterpret_cast<const uchar*>(data), len, 0, static_cast<quint64*>(nullptr));
    flags = scanner.flags();
    pendingCR = scanner.pendingCR();
}
