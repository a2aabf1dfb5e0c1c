#include "viewers/text/lineindexbuilder.h"
#include "viewers/text/textlog.h"

#include "platform/core/processes.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <limits>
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
// How much of a file's cache the system maps at a time when a view is first touched (its default fault-around).
constexpr qint64 kFaultAround = 64 * 1024;

struct PieceScan {
    LineScanner* scanner;
    const uchar* data;
    qint64 length;
    qint64 viewRest; // bytes of the view from data on: a fault may be taken that far ahead
    quint64 base;
    quint32* out; // the low 32 bits of every break
    qsizetype found;
};

void scanPiece(void* ctx)
{
    auto* piece = static_cast<PieceScan*>(ctx);
    // A mapped view is faulted in ahead of the scan, one read in each 64 KiB: the scan's prefetch is dropped where a
    // page is not mapped yet, and a scan that met each fault itself waited on memory after it. Each fault is taken
    // just before the stretch in front of it is scanned, so that the bytes the scan has asked for come from memory
    // while the system maps the next stretch: for a file cached in 4 KiB pages, its walk over their records waits on
    // memory one record at a time and leaves the memory's bandwidth idle (2 % of the one-core index of such a file
    // while memory is slow, against faulting a whole piece in first). For bytes already in memory these are a few
    // reads more.
    const auto* bytes = static_cast<const volatile uchar*>(piece->data);
    uchar touched = bytes[0]; // mapped already unless the piece starts its view
    qsizetype found = 0;
    for (qint64 at = 0; at < piece->length; at += kFaultAround) {
        if (at + kFaultAround < piece->viewRest)
            touched |= bytes[at + kFaultAround];
        const qint64 n = std::min(kFaultAround, piece->length - at);
        found += piece->scanner->scan(piece->data + at, n, piece->base + quint64(at), piece->out + found);
    }
    (void)touched;
    piece->found = found;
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

// On a source that switches way, a thread's views go mapped and read in turn for a trial, and then the way that cost
// the thread less processor time a byte, the scan included, until the next trial. Which is cheaper changes with
// how busy memory is, also from one part of a file to another, so a trial comes again further on; the first ones
// soon, as the first views of a process are the least like the rest. A trial takes two samples of each way, in turn
// so that both meet the same parts of the file, and keeps the lower of each: a sample may also hold the first touch
// of the table's fresh memory. The thread's own processor time: the other way's views may have waited on other
// programs meanwhile.
class WayTrial {
public:
    explicit WayTrial(BlockSource& source) : source_(source) { startTrial(); }

    void viewStarts()
    {
        if (sample_ < kWayTrialSamples && source_.switchesWay())
            started_ = glim::platform::threadProcessorNanoseconds();
    }
    void viewEnded(qint64 length)
    {
        if (!source_.switchesWay())
            return;
        if (sample_ == kWayTrialSamples) {
            settledBytes_ += length;
            if (settledBytes_ >= stretch_)
                startTrial();
            return;
        }
        sampleNs_ += glim::platform::threadProcessorNanoseconds() - started_;
        sampleBytes_ += length;
        if (sampleBytes_ < kWayTrialSample)
            return;
        const int way = sample_ % 2; // 0 mapped, 1 read
        best_[way] = std::min(best_[way], double(sampleNs_) / double(sampleBytes_));
        sampleNs_ = 0;
        sampleBytes_ = 0;
        if (++sample_ < kWayTrialSamples) {
            source_.setReading(sample_ % 2 == 1);
            return;
        }
        const bool reading = best_[1] < best_[0];
        qCDebug(lcText) << "[text] [text_parser] blocks" << (reading ? "read" : "mapped") << "after a trial:"
                        << qint64(best_[0] * (1 << 20)) << "ns a MiB mapped," << qint64(best_[1] * (1 << 20))
                        << "read";
        source_.setReading(reading);
        settledBytes_ = 0;
        stretch_ = std::min(stretch_ * 2, kWayTrialLongestStretch);
    }

private:
    void startTrial()
    {
        sample_ = 0;
        best_[0] = best_[1] = std::numeric_limits<double>::infinity();
        sampleNs_ = 0;
        sampleBytes_ = 0;
        source_.setReading(false);
    }

    BlockSource& source_;
    int sample_ = 0; // kWayTrialSamples: settled
    qint64 started_ = 0;
    qint64 sampleNs_ = 0;
    qint64 sampleBytes_ = 0;
    double best_[2]; // the lower sample of each way, in ns a byte
    qint64 settledBytes_ = 0;
    qint64 stretch_ = kWayTrialFirstStretch / 2; // doubled at the end of each trial
};

// One contiguous range of the file, scanned by one thread; its entries become a segment of the index.
struct RangeJob {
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

    // Ranges start on whole units, counted from the mark, and at multiples of the source's views (64 KiB for a source
    // that takes any) where they can: a view the system maps as a whole block of its cache needs a start there. With
    // several threads there are about four ranges a thread, taken in turn by whichever thread is free, so that a thread
    // the system holds back delays the index by one range at most. A file of less than two ranges is not split.
    const qint64 body = fileSize_ - bom_;
    int ranges = 1;
    int workers = 1;
    qint64 rangeBytes = std::max<qint64>(body, 1);
    if (factory_ && threads_ > 1 && body >= 2 * minRange_) {
        rangeBytes = std::max(minRange_, body / (qint64(threads_) * 4) + 1);
        ranges = int((body + rangeBytes - 1) / rangeBytes);
        workers = std::min(threads_, ranges);
    }
    std::vector<RangeJob> jobs(static_cast<size_t>(ranges));
    const qint64 align = std::min(blockSize_, source_.viewLimit() > 0 ? source_.viewLimit() : qint64(64) * 1024);
    qint64 at = bom_;
    for (int r = 0; r < ranges; ++r) {
        RangeJob& job = jobs[size_t(r)];
        job.begin = at;
        qint64 end = fileSize_;
        if (r + 1 < ranges) {
            end = bom_ + rangeBytes * (r + 1);
            end -= end % align;
            end -= (end - bom_) % width;
            end = std::max(end, at);
        }
        job.end = end;
        job.first = r == 0;
        job.last = r + 1 == ranges;
        at = end;
    }
    std::vector<std::unique_ptr<BlockSource>> ownSources;
    for (int w = 1; w < workers; ++w)
        ownSources.push_back(factory_());
    const size_t breakRoom = size_t(std::min(kPieceSize, std::max<qint64>(body, 0)) / width + 1 +
                                    LineScanner::kOutSlack); // a piece lies in the body

    const auto runJob = [&](RangeJob& job, BlockSource& source, WayTrial& trial, quint32* breaks) {
        LineScanner scanner(unit, vectorBytes_);
        job.index.reserve(indexReserveFor(job.end - job.begin) + 1);
        if (job.first)
            job.index.append(quint64(bom_));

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
                GLIM_ERROR(lcText) << "Map failed:" << source.errorString() << " offset:" << job.begin - width;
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
        // The source may change its size from one view to the next.
        for (qint64 from = job.begin; from < job.end;) {
            // Whole units: a view that ended inside one would leave its bytes to neither view.
            const qint64 asked = source.viewLimit() > 0 ? std::min(blockSize_, source.viewLimit()) : blockSize_;
            const qint64 viewSize = std::max<qint64>(width, asked - asked % width);
            const qint64 length = std::min(from - from % viewSize + viewSize, job.end) - from;
            if (stopped()) {
                qCDebug(lcText) << "[text]"
                                << "[text_parser]"
                                << "requested to stop, for";
                job.status = LineIndexResult::Stopped;
                job.flags = scanner.flags();
                return;
            }
            trial.viewStarts();
            const uchar* view = source.mapBlock(from, length);
            if (!view) {
                GLIM_ERROR(lcText) << "Map failed:" << source.errorString() << " offset:" << from;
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
                // The breaks land in a buffer that stays in the cache; the table then keeps them compactly.
                PieceScan piece{&scanner, view + pos, pieceLength, length - pos, pieceStart, breaks, 0};
                if (guard_ ? !guard_(scanPiece, &piece) : (scanPiece(&piece), false)) {
                    readFailed = true;
                    break;
                }
                // Every break lies past the piece's start, or just at it for a CR pending from before.
                job.index.appendLow(breaks, piece.found, pieceStart - std::min<quint64>(pieceStart, 8));
            }
            if (!source.unmapBlock())
                GLIM_ERROR(lcText) << "Unmap error:" << job.index.size();
            if (readFailed) {
                GLIM_ERROR(lcText) << "Read failed, the file was cut short meanwhile; offset:" << from;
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
            from += length;
            trial.viewEnded(length);
        }
        // A CR pending at the end of an inner range is the next range's to decide.
        if (job.last)
            scanner.finish(quint64(fileSize_), &job.index);
        job.index.squeeze();
        job.flags = scanner.flags();
    };

    // Ranges past one that failed are of no use: the index ends before them.
    std::atomic<int> next{0};
    std::atomic<int> failed{ranges};
    const auto work = [&](BlockSource& source) {
        const std::unique_ptr<quint32[]> breaks(new quint32[breakRoom]);
        WayTrial trial(source);
        for (int r = next++; r < ranges; r = next++) {
            if (r > failed.load())
                continue;
            RangeJob& job = jobs[size_t(r)];
            runJob(job, source, trial, breaks.get());
            if (job.status != LineIndexResult::Done) {
                int seen = failed.load();
                while (r < seen && !failed.compare_exchange_weak(seen, r)) {
                }
            }
        }
    };
    if (workers == 1) {
        work(source_);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers - 1));
        for (int w = 1; w < workers; ++w)
            threads.emplace_back([&work, &ownSources, w] { work(*ownSources[size_t(w - 1)]); });
        work(source_);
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
    // Each range's entries join the table as a segment of their own, without being copied.
    result.index = std::move(jobs[0].index);
    for (int r = 1; r < merged; ++r) {
        result.index.append(jobs[size_t(r)].index);
        jobs[size_t(r)].index = LineBreaker();
    }
    if (result.status != LineIndexResult::Done && result.status != LineIndexResult::Stopped)
        result.index.clear();
    result.index.squeeze();
    result.ending = classifyLineEnding(flags);
    return result;
}

} // namespace glim_text
