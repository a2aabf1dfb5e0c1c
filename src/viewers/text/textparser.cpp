#include "viewers/text/textparser.h"

#include "platform/core/mappedguard.h"
#include "utilities/sharedreadfile.h"
#include "utilities/textdecoder.h"
#include "viewers/text/lineindexbuilder.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>

#define TEXT_PARSER_ERROR() qWarning() << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO

namespace {

// The views of the parser come from one read-only mapping of the file at a time.
class MappedBlocks : public glim_text::BlockSource {
public:
    explicit MappedBlocks(MapReadFile& file) : file_(file) {}
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        const uchar* view = file_.map(offset, length);
        if (!view)
            error_ = qt_error_string(errno);
        return view;
    }
    bool unmapBlock() override
    {
        file_.unmap();
        return file_.data() == nullptr;
    }
    QString errorString() const override { return error_; }

private:
    MapReadFile& file_;
    QString error_;
};

// The views of one more scanning thread, through a file handle of its own.
class OwnMappedBlocks : public glim_text::BlockSource {
public:
    explicit OwnMappedBlocks(const QString& path) : blocks_(file_) { opened_ = file_.open(path); }
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        return opened_ ? blocks_.mapBlock(offset, length) : nullptr;
    }
    bool unmapBlock() override { return blocks_.unmapBlock(); }
    QString errorString() const override
    {
        return opened_ ? blocks_.errorString() : QStringLiteral("the file could not be opened again");
    }

private:
    MapReadFile file_;
    MappedBlocks blocks_;
    bool opened_ = false;
};

bool interruptionRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

TextParser::TextParser(QObject* parent) : AbstractWorker(parent)
{
    qRegisterMetaType<LineBreaker>("LineBreaker");
    qRegisterMetaType<glim_text::LineEnding>("glim_text::LineEnding");
    qDebug() << "[text]"
             << "[text_parser]" << this;
}

TextParser::~TextParser()
{
    qDebug() << "[text]"
             << "[text_parser]"
             << "~" << this;
}

void TextParser::setLineLimit(int limit)
{
    m_lineLimit = unsigned(std::max(limit, 0));
}

void TextParser::run()
{
    qDebug() << "[text]"
             << "[text_parser]"
             << "run" << QThread::currentThreadId();
    QElapsedTimer timer;
    timer.start();

    const auto finish = [this] {
        emit sigFinished(QVariant());
        deleteLater();
    };

    ReadOnlyIODevice device;
    MapReadFile file;
    if (!device.openFile(m_path) || !file.open(m_path)) {
        TEXT_PARSER_ERROR();
        emit sigDone(QString(), LineBreaker(), QString(), glim_text::LineEnding::Unknown);
        finish();
        return;
    }

    const QString charset = QString::fromLatin1(text_decoder::detectCharset(&device));
    qDebug() << "[text]"
             << "[text_parser]"
             << "detectCharset:" << charset << timer.elapsed() << "ms";
    const qint64 bom = bomLength(&device);
    device.close();

    const qint64 size = file.size();
    qDebug() << "[text]"
             << "[text_parser]"
             << "blocks size" << (size + glim_text::kIndexBlockSize - 1) / glim_text::kIndexBlockSize << "bom_t" << bom;

    MappedBlocks blocks(file);
    glim_text::LineIndexBuilder builder(blocks, size, bom, charset);
    // The scanning threads ask the parser's thread, not their own.
    QThread* const self = QThread::currentThread();
    builder.setStopCheck([self] { return self->isInterruptionRequested(); });
    const QString path = m_path;
    builder.setParallel(QThread::idealThreadCount(), [path] { return std::make_unique<OwnMappedBlocks>(path); });
    builder.setGuardedRead(glim::platform::runMappedRead);
    glim_text::LineIndexResult result = builder.build();
    file.close();

    if (result.status == glim_text::LineIndexResult::Stopped || interruptionRequested()) {
        qDebug() << "[text]"
                 << "[text_parser]"
                 << "requested to stop, after file close";
        finish();
        return;
    }

    qDebug() << "[text]"
             << "[text_parser]"
             << "run, line limit" << m_lineLimit << "in" << timer.elapsed() << "ms, "
             << "line count" << result.index.size() << "ending" << int(result.ending) << QThread::currentThreadId();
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
    scanner.scan(reinterpret_cast<const uchar*>(data), len, 0, nullptr);
    flags = scanner.flags();
    pendingCR = scanner.pendingCR();
}
