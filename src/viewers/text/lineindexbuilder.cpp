#include "viewers/text/lineindexbuilder.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <vector>

namespace glim_text {

namespace {
constexpr qsizetype kMaxIndexReserve = qsizetype(4) << 20;
}

qsizetype indexReserveFor(qint64 fileSize)
{
    if (fileSize < 0)
        fileSize = 0;
    return qsizetype(std::min<qint64>(fileSize / 60 + 100, kMaxIndexReserve));
}

LineIndexBuilder::LineIndexBuilder(BlockSource& source, qint64 fileSize, qint64 bomLength, const QString& charset)
    : source_(source), fileSize_(std::max<qint64>(fileSize, 0)), bom_(std::clamp<qint64>(bomLength, 0, fileSize_)),
      charset_(charset)
{
}

namespace {

struct PieceScan {
    LineScanner* scanner;
    const uchar* data;
    qint64 length;
    quint64 base;
    quint64* out;
    qsizetype found;
};

void scanPiece(void* ctx)
{
    auto* piece = static_cast<PieceScan*>(ctx);
    piece->found = piece->scanner->scan(piece->data, piece->length, piece->base, piece->out);
}

void appendBreaks(LineBreaker& index, const quint64* breaks, qsizetype count)
{
    if (count <= 0)
        return;
    const qsizetype at = index.size();
    index.resize(at + count);
    std::memcpy(index.data() + at, breaks, size_t(count) * sizeof(quint64));
}

constexpr qint64 kPieceSize = 256 * 1024;

} // namespace

LineIndexResult LineIndexBuilder::build()
{
    LineIndexResult result;
    LineScanner scanner(codeUnitForCharset(charset_));
    const auto stopped = [this] { return stop_ && stop_(); };
    const auto stopFor = [&result](const char* where) {
        qDebug() << "[text]"
                 << "[text_parser]" << where;
        result.status = LineIndexResult::Stopped;
    };

    result.index.reserve(indexReserveFor(fileSize_));
    result.index.append(quint64(bom_));
    std::vector<quint64> breaks(size_t(std::min(kPieceSize, fileSize_) / scanner.unitWidth() + 1));

    const qint64 blocks = (fileSize_ + blockSize_ - 1) / blockSize_;
    for (qint64 i = 0; i < blocks; ++i) {
        if (stopped()) {
            stopFor("requested to stop, for");
            return result;
        }
        const qint64 offset = i * blockSize_;
        const qint64 length = std::min(blockSize_, fileSize_ - offset);
        const uchar* view = source_.mapBlock(offset, length);
        if (!view) {
            qWarning() << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                       << "Map failed:" << source_.errorString() << " offset:" << offset;
            result.index.clear();
            result.status = LineIndexResult::MapFailed;
            result.ending = classifyLineEnding(scanner.flags());
            return result;
        }
        bool readFailed = false;
        bool interrupted = false;
        // Pieces keep each guarded call short and let a stop request end the scan inside a view.
        for (qint64 pos = i == 0 ? bom_ : 0; pos < length; pos += kPieceSize) {
            if (stopped()) {
                interrupted = true;
                break;
            }
            PieceScan piece{&scanner,      view + pos, std::min(kPieceSize, length - pos), quint64(offset + pos),
                            breaks.data(), 0};
            if (guard_ ? !guard_(scanPiece, &piece) : (scanPiece(&piece), false)) {
                readFailed = true;
                break;
            }
            appendBreaks(result.index, breaks.data(), piece.found);
        }
        if (!source_.unmapBlock())
            qWarning() << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                       << "Unmap error:" << result.index.size();
        if (readFailed) {
            qWarning() << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                       << "Read failed, the file was cut short meanwhile; offset:" << offset;
            result.index.clear();
            result.status = LineIndexResult::ReadFailed;
            result.ending = classifyLineEnding(scanner.flags());
            return result;
        }
        if (interrupted || stopped()) {
            stopFor("requested to stop, after unmap");
            return result;
        }
    }
    scanner.finish(quint64(fileSize_), &result.index);
    result.ending = classifyLineEnding(scanner.flags());
    return result;
}

} // namespace glim_text
