#include "viewers/text/textparser.h"
#include "viewers/text/textlog.h"

#include "platform/core/mappedguard.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"
#include "viewers/text/lineindexbuilder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdlib>

namespace {

// The views of the parser are mappings of the file, 8 MiB at a time, scanned in place under the guard that turns a
// fault (the file was cut short meanwhile) into a failed read: on a file that the system holds in memory, that is
// about a fifth faster than copying the bytes out into a cached buffer, as the scan then overlaps the memory's
// transfer. A file that cannot be mapped (as on some network and user-space file systems) is read into a
// page-aligned buffer instead.
class FileBlocks : public glim_text::BlockSource {
public:
    static constexpr qint64 kView = qint64(8) << 20;

    // `expectedSize`: the size the first thread saw; a different one means the path names another file by now.
    explicit FileBlocks(const QString& path, qint64 expectedSize = -1)
    {
        if (!file_.open(path)) {
            error_ = QStringLiteral("the file could not be opened");
        } else if (expectedSize >= 0 && file_.size() != expectedSize) {
            error_ = QStringLiteral("the file was replaced meanwhile");
            file_.close();
        }
    }
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        if (!file_.isOpen())
            return nullptr;
        if (length > kView || length <= 0) {
            error_ = QStringLiteral("view too large");
            return nullptr;
        }
        if (!reading_) {
            if (const uchar* view = file_.map(offset, length))
                return view;
            reading_ = true;
        }
        return readBlock(offset, length);
    }
    bool unmapBlock() override
    {
        file_.unmap();
        return true;
    }
    QString errorString() const override { return error_; }
    qint64 viewLimit() const override { return kView; }

private:
    const uchar* readBlock(qint64 offset, qint64 length)
    {
        // Page-aligned: read(2) into a buffer that starts a few bytes past a page boundary copies several times slower.
        if (!buffer_)
            buffer_.reset(static_cast<uchar*>(std::aligned_alloc(kPage, size_t(kView))));
        if (!buffer_) {
            error_ = QStringLiteral("out of memory");
            return nullptr;
        }
        if (file_.pos() != offset && !file_.seek(offset)) {
            error_ = QStringLiteral("the file is shorter than when it was opened");
            return nullptr;
        }
        char* out = reinterpret_cast<char*>(buffer_.get());
        for (qint64 got = 0; got < length;) {
            const qint64 n = file_.read(out + got, length - got);
            if (n <= 0) {
                error_ = n < 0 ? QStringLiteral("read error") : QStringLiteral("the file was cut short meanwhile");
                return nullptr;
            }
            got += n;
        }
        return buffer_.get();
    }

    static constexpr std::size_t kPage = 4096;
    struct Free {
        void operator()(uchar* p) const { std::free(p); }
    };
    MapReadFile file_;
    bool reading_ = false;
    std::unique_ptr<uchar, Free> buffer_;
    QString error_;
};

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

bool interruptionRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

namespace glim_text {

QString nonTextKind(const QByteArray& head)
{
    for (const Signature& s : kSignatures) {
        if (head.size() < s.offset + s.length || head.mid(s.offset, s.length) != QByteArray(s.bytes, s.length))
            continue;
        if (s.kind)
            return QString::fromLatin1(s.kind);
        // bzip2: "BZh", a block size digit and the block magic; a program: "MZ" with a header offset in range.
        if (head.startsWith("BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
            head.mid(4, 6) == QByteArray("\x31\x41\x59\x26\x53\x59", 6))
            return QStringLiteral("a bzip2 archive");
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
    qRegisterMetaType<LineBreaker>("LineBreaker");
    qRegisterMetaType<glim_text::LineEnding>("glim_text::LineEnding");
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
    m_lineLimit = unsigned(std::max(limit, 0));
}

void TextParser::run()
{
    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "run" << QThread::currentThreadId();
    QElapsedTimer timer;
    timer.start();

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

    if (device.seek(0)) {
        const QString kind = glim_text::nonTextKind(device.peek(64));
        if (!kind.isEmpty()) {
            GLIM_ERROR(lcText) << "not text:" << kind;
            emit sigNotText(glim_text::notTextReason(kind));
            emit sigDone(QString(), LineBreaker(), QString(), glim_text::LineEnding::Unknown);
            finish();
            return;
        }
    }
    const QString charset = QString::fromLatin1(text_decoder::detectCharset(&device));
    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "detectCharset:" << charset << timer.elapsed() << "ms";
    const qint64 bom = bomLength(&device);
    const qint64 size = device.size();
    device.close();

    qCDebug(lcText) << "[text]"
                    << "[text_parser]"
                    << "blocks size" << (size + glim_text::kIndexBlockSize - 1) / glim_text::kIndexBlockSize << "bom_t"
                    << bom;

    FileBlocks blocks(m_path, size);
    glim_text::LineIndexBuilder builder(blocks, size, bom, charset);
    builder.setGuardedRead(glim::platform::runMappedRead);
    // The scanning threads ask the parser's thread, not their own.
    QThread* const self = QThread::currentThread();
    builder.setStopCheck([self] { return self->isInterruptionRequested(); });
    const QString path = m_path;
    builder.setParallel(QThread::idealThreadCount(), [path, size] { return std::make_unique<FileBlocks>(path, size); });
    glim_text::LineIndexResult result = builder.build();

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
    emit sigDone(m_path, result.index, charset, result.ending);
    finish();
}

qint64 bomLength(QIODevice* device)
{
    if (!device || !device->seek(0))
        return 0;
    const QByteArray head = device->peek(4);
    const auto starts = [&head](std::initializer_list<uchar> bytes) {
        if (head.size() < qsizetype(bytes.size()))
            return false;
        qsizetype i = 0;
        for (uchar b : bytes)
            if (uchar(head[i++]) != b)
                return false;
        return true;
    };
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
    glim_text::LineScanner scanner(glim_text::codeUnitForCharset(charset));
    scanner.setFlags(flags);
    scanner.setPendingCR(pendingCR);
    scanner.scan(reinterpret_cast<const uchar*>(data), len, 0, static_cast<quint64*>(nullptr));
    flags = scanner.flags();
    pendingCR = scanner.pendingCR();
}
