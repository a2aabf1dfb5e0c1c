#pragma once
// Builds the line index of a file that is seen through views of at most 128 MiB, one at a time per thread; a large
// file is cut into ranges that several threads scan at once.

#include "viewers/text/linebreaker.h"
#include "viewers/text/linescanner.h"

#include <QString>

#include <functional>
#include <memory>

namespace glim_text {

// Size of the views the file is scanned through; one is mapped at a time, which bounds the address space used.
constexpr qint64 kIndexBlockSize = 0x8000000; // 128 MiB

// Room reserved up front for the index: one entry per 60 bytes, but never more than 4 Mi entries (8 MiB), so that a
// file of many gigabytes does not reserve gigabytes before a single line is found; the list grows beyond that.
qsizetype indexReserveFor(qint64 fileSize);

// The file, one read-only view at a time.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Maps [offset, offset + length); null on failure. A previous view is dropped first.
    virtual const uchar* mapBlock(qint64 offset, qint64 length) = 0;
    virtual bool unmapBlock() = 0;
    virtual QString errorString() const = 0;
    // Largest view worth asking for, 0 for any up to the block size: a source that copies the bytes out of the file
    // rather than mapping them asks for small views, which stay in the processor's cache.
    virtual qint64 viewLimit() const { return 0; }
    // A source that can hand its blocks over both ways, mapped in place or copied out, lets the builder choose: the
    // views after setReading(true) are copied out, after setReading(false) mapped, and viewLimit() follows.
    virtual bool switchesWay() const { return false; }
    virtual void setReading(bool reading) { (void)reading; }
};

// A thread with a source that switches way tries both in turn, samples of kWayTrialSample bytes, kWayTrialSamples in
// all (mapped first), and then goes the way that cost it less for kWayTrialFirstStretch bytes, twice as far after
// each further trial, up to kWayTrialLongestStretch.
constexpr qint64 kWayTrialSample = qint64(2) << 20;
constexpr int kWayTrialSamples = 4;
constexpr qint64 kWayTrialFirstStretch = qint64(16) << 20;
constexpr qint64 kWayTrialLongestStretch = qint64(256) << 20;

// Scans mapped bytes under a guard that turns a fault (the file was cut short by another program) into false.
using GuardedRead = bool (*)(void (*fn)(void*), void* ctx);

struct LineIndexResult {
    enum Status { Done, Stopped, MapFailed, ReadFailed };
    Status status = Done;
    LineBreaker index;                       // empty after a map failure
    LineEnding ending = LineEnding::Unknown; // of the blocks scanned
};

class LineIndexBuilder {
public:
    LineIndexBuilder(BlockSource& source, qint64 fileSize, qint64 bomLength, const QString& charset);

    void setBlockSize(qint64 bytes) { blockSize_ = bytes > 0 ? bytes : kIndexBlockSize; } // tests use small blocks
    // Asked before every view and every 256 KiB inside one; from every scanning thread when there are several.
    void setStopCheck(StopCheck stop) { stop_ = std::move(stop); }
    void setGuardedRead(GuardedRead guard) { guard_ = guard; }
    // Vectors of at most `bytes` (16, 32 or 64) even where wider ones are available (tests compare them).
    void setVectorBytes(int bytes) { vectorBytes_ = bytes; }
    // Up to `threads` threads scan ranges of at least `minRangeBytes` each, every thread but the calling one through
    // a source of its own from `factory`; without a factory the constructor's source scans the whole file alone.
    void setParallel(int threads, std::function<std::unique_ptr<BlockSource>()> factory,
                     qint64 minRangeBytes = qint64(16) << 20)
    {
        threads_ = std::max(threads, 1);
        factory_ = std::move(factory);
        minRange_ = std::max<qint64>(minRangeBytes, 1);
    }

    LineIndexResult build();

private:
    BlockSource& source_;
    qint64 fileSize_;
    qint64 bom_;
    QString charset_;
    qint64 blockSize_ = kIndexBlockSize;
    StopCheck stop_;
    GuardedRead guard_ = nullptr;
    int vectorBytes_ = LineScanner::widestVectors();
    int threads_ = 1;
    std::function<std::unique_ptr<BlockSource>()> factory_;
    qint64 minRange_ = qint64(16) << 20;
};

} // namespace glim_text
