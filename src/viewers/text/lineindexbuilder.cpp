#include "viewers/text/lineindexbuilder.h"

#include <QDebug>

#include <algorithm>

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

LineIndexResult LineIndexBuilder::build()
{
    LineIndexResult result;
    LineScanner scanner(codeUnitForCharset(charset_));
    const auto stopped = [this] { return stop_ && stop_(); };

    result.index.reserve(indexReserveFor(fileSize_));
    result.index.append(quint64(bom_));

    const qint64 blocks = (fileSize_ + blockSize_ - 1) / blockSize_;
    for (qint64 i = 0; i < blocks; ++i) {
        if (stopped()) {
            qDebug() << "[text]" << "[text_parser]" << "requested to stop, for";
            result.status = LineIndexResult::Stopped;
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
        const qint64 skip = i == 0 ? bom_ : 0;
        const bool complete = scanner.scan(view + skip, length - skip, quint64(offset + skip), &result.index, stop_);
        if (!source_.unmapBlock())
            qWarning() << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                       << "Unmap error:" << result.index.size();
        if (!complete || stopped()) {
            qDebug() << "[text]" << "[text_parser]" << "requested to stop, after unmap";
            result.status = LineIndexResult::Stopped;
            return result;
        }
    }
    scanner.finish(quint64(fileSize_), &result.index);
    result.ending = classifyLineEnding(scanner.flags());
    return result;
}

} // namespace glim_text
