#include "viewers/text/lineindexbuilder.h"
#include "viewers/text/textlog.h"

#include <QDebug>

#include <algorithm>
#include <thread>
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

constexpr qint64 kPieceSize = 256 * 1024;

struct PieceScan {
    LineScanner* scanner;
    const uchar* data;
    qint64 length;
    quint64 base;
    quint64* out;
    quint32* out32; // used instead of `out` when set
    qsizetype found;
};

void scanPiece(void* ctx)
{
    auto* piece = static_cast<PieceScan*>(ctx);
    piece->found = piece->out32 ? piece->scanner->scan(piece->data, piece->length, piece->base, piece->out32)
                                : piece->scanner->scan(piece->data, piece->length, piece->base, piece->out);
}

struct UnitPeek {
    const uchar* data;
    int width;
    quint32 value;
};

void peekUnit(void* ctx)
{
    auto* peek = static_cast<UnitPeek*>(ctx);
    quint32 v = 0;
    for (int k = 0; k < peek->width; ++k)
        v |= quint32(peek->data[k]) << (8 * k);
    peek->value = v;
}

// One contiguous range of the file, scanned by one thread through its own source.
struct RangeJob {
    BlockSource* source = nullptr;
    qint64 begin = 0;
    qint64 end = 0;
    bool first = true; // no range before it: nothing to peek at
    bool last = true;  // the file ends with it: a pending CR there is a bare CR
    LineIndexResult::Status status = LineIndexResult::Done;
    LineBreaker index;
    LineEndingFlags flags;
};

} // namespace

LineIndexResult LineIndexBuilder::build()
{
    const CodeUnit unit = codeUnitForCharset(charset_);
    const int width = LineScanner(unit).unitWidth();
    const auto stopped = [this] { return stop_ && stop_(); };

    // Ranges start on whole units, counted from the mark, and at multiples of 64 KiB where they can.
    const qint64 body = fileSize_ - bom_;
    int ranges = 1;
    if (factory_ && threads_ > 1)
        ranges = int(std::clamp<qint64>(body / minRange_, 1, threads_));
    std::vector<RangeJob> jobs(static_cast<size_t>(ranges));
    std::vector<std::unique_ptr<BlockSource>> ownSources;
    qint64 at = bom_;
    for (int r = 0; r < ranges; ++r) {
        RangeJob& job = jobs[size_t(r)];
        job.begin = at;
        qint64 end = fileSize_;
        if (r + 1 < ranges) {
            end = bom_ + body / ranges * (r + 1);
            end -= end % std::min(qint64(64) * 1024, blockSize_);
            end -= (end - bom_) % width;
            end = std::max(end, at);
        }
        job.end = end;
        job.first = r == 0;
        job.last = r + 1 == ranges;
        if (r == 0) {
            job.source = &source_;
        } else {
            ownSources.push_back(factory_());
            job.source = ownSources.back().get();
        }
        at = end;
    }

    const auto runJob = [&](RangeJob& job) {
        LineScanner scanner(unit, wide_);
        BlockSource& source = *job.source;
        job.index.reserve(indexReserveFor(job.end - job.begin) + 1);
        if (job.first)
            job.index.append(quint64(bom_));
        // Left uninitialised: only the slow path past a 4 GiB mark writes it, and untouched pages cost nothing.
        const std::unique_ptr<quint64[]> breaks(
            new quint64[size_t(std::min(kPieceSize, std::max<qint64>(job.end - job.begin, 0)) / width + 1)]);

        const auto fail = [&](LineIndexResult::Status status) {
            job.status = status;
            job.index.clear();
            job.flags = scanner.flags();
        };

        // A CR just before the range: the range's first unit decides what it was. (The mark is no text.)
        if (!job.first && job.begin > bom_ && job.begin < job.end) {
            if (stopped()) {
                job.status = LineIndexResult::Stopped;
                return;
            }
            const uchar* view = source.mapBlock(job.begin - width, width);
            if (!view) {
                qCWarning(lcText) << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                                  << "Map failed:" << source.errorString() << " offset:" << job.begin - width;
                return fail(LineIndexResult::MapFailed);
            }
            UnitPeek peek{view, width, 0};
            const bool read = guard_ ? guard_(peekUnit, &peek) : (peekUnit(&peek), true);
            source.unmapBlock();
            if (!read)
                return fail(LineIndexResult::ReadFailed);
            const quint32 crUnit = unit.width == 1 || unit.littleEndian ? 0x0D : 0x0Du << (8 * (width - 1));
            if (peek.value == crUnit)
                scanner.setPendingCR(quint64(job.begin));
        }

        // Views end at multiples of the view size, so a file is seen through the same views by any thread count.
        const qint64 viewSize = source.viewLimit() > 0 ? std::min(blockSize_, source.viewLimit()) : blockSize_;
        for (qint64 offset = job.begin - job.begin % viewSize; offset < job.end; offset += viewSize) {
            if (stopped()) {
                qCDebug(lcText) << "[text]"
                                << "[text_parser]"
                                << "requested to stop, for";
                job.status = LineIndexResult::Stopped;
                job.flags = scanner.flags();
                return;
            }
            const qint64 from = std::max(offset, job.begin);
            const qint64 length = std::min(offset + viewSize, job.end) - from;
            const uchar* view = source.mapBlock(from, length);
            if (!view) {
                qCWarning(lcText) << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                                  << "Map failed:" << source.errorString() << " offset:" << from;
                return fail(LineIndexResult::MapFailed);
            }
            bool readFailed = false;
            bool interrupted = false;
            // Pieces keep each guarded call short and let a stop request end the scan inside a view.
            for (qint64 pos = 0; pos < length; pos += kPieceSize) {
                if (stopped()) {
                    interrupted = true;
                    break;
                }
                const qint64 pieceLength = std::min(kPieceSize, length - pos);
                const quint64 pieceStart = quint64(from + pos);
                // Breaks that all lie in the span of the last entry go straight into the table (the +1 is a CR
                // pending from before the piece).
                const bool sameSpan =
                    !job.index.isEmpty() &&
                    (pieceStart + quint64(pieceLength) + quint64(width)) >> 32 == job.index.lastSpan();
                quint32* direct = sameSpan ? job.index.prepareAppend(pieceLength / width + 1) : nullptr;
                PieceScan piece{&scanner, view + pos, pieceLength, pieceStart, breaks.get(), direct, 0};
                if (guard_ ? !guard_(scanPiece, &piece) : (scanPiece(&piece), false)) {
                    readFailed = true;
                    break;
                }
                if (direct)
                    job.index.commitAppend(piece.found);
                else
                    job.index.append(breaks.get(), piece.found);
            }
            if (!source.unmapBlock())
                qCWarning(lcText) << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                                  << "Unmap error:" << job.index.size();
            if (readFailed) {
                qCWarning(lcText) << "ERROR" << __LINE__ << "src/viewers/text/textparser" << Q_FUNC_INFO
                                  << "Read failed, the file was cut short meanwhile; offset:" << from;
                return fail(LineIndexResult::ReadFailed);
            }
            if (interrupted || stopped()) {
                qCDebug(lcText) << "[text]"
                                << "[text_parser]"
                                << "requested to stop, after unmap";
                job.status = LineIndexResult::Stopped;
                job.flags = scanner.flags();
                return;
            }
        }
        // A CR pending at the end of an inner range is the next range's to decide.
        if (job.last)
            scanner.finish(quint64(fileSize_), &job.index);
        job.flags = scanner.flags();
    };

    if (ranges == 1) {
        runJob(jobs[0]);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(size_t(ranges - 1));
        for (int r = 1; r < ranges; ++r)
            threads.emplace_back([&runJob, &jobs, r] { runJob(jobs[size_t(r)]); });
        runJob(jobs[0]);
        for (std::thread& t : threads)
            t.join();
    }

    // The ranges in file order, up to the first that did not finish.
    LineIndexResult result;
    LineEndingFlags flags;
    int merged = 0;
    while (merged < ranges) {
        const RangeJob& job = jobs[size_t(merged++)];
        flags.lf |= job.flags.lf;
        flags.crlf |= job.flags.crlf;
        flags.cr |= job.flags.cr;
        if (job.status != LineIndexResult::Done) {
            result.status = job.status;
            break;
        }
    }
    result.index = std::move(jobs[0].index);
    std::vector<qsizetype> place(size_t(merged), 0); // where each range's entries go, after the first range's
    qsizetype rest = 0;
    for (int r = 1; r < merged; ++r) {
        place[size_t(r)] = rest;
        rest += jobs[size_t(r)].index.size();
    }
    if (rest > 0 && fileSize_ < (qint64(1) << 32)) {
        // All entries lie in the first 4 GiB: each thread copies its range's entries into place, so that the
        // fresh pages of the table are written by several cores at once rather than by one.
        quint32* out = result.index.prepareAppend(rest);
        const auto copyRange = [&jobs, &place, out](int r) {
            jobs[size_t(r)].index.copyLowTo(out + place[size_t(r)]);
            jobs[size_t(r)].index = LineBreaker();
        };
        std::vector<std::thread> copiers;
        copiers.reserve(size_t(std::max(merged - 2, 0)));
        for (int r = 2; r < merged; ++r)
            copiers.emplace_back(copyRange, r);
        copyRange(1);
        for (std::thread& t : copiers)
            t.join();
        result.index.commitAppend(rest);
    } else if (rest > 0) {
        result.index.reserve(result.index.size() + rest);
        for (int r = 1; r < merged; ++r) {
            result.index.append(jobs[size_t(r)].index);
            jobs[size_t(r)].index = LineBreaker();
        }
    }
    if (result.status != LineIndexResult::Done && result.status != LineIndexResult::Stopped)
        result.index.clear();
    result.index.squeeze();
    result.ending = classifyLineEnding(flags);
    return result;
}

} // namespace glim_text
