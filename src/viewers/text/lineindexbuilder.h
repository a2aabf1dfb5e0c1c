#pragma once
// Builds the line index of a file that is seen through one mapped view of at most 128 MiB at a time.

#include "viewers/text/linebreaker.h"
#include "viewers/text/linescanner.h"

#include <QString>

namespace glim_text {

// Size of the views the file is scanned through; one is mapped at a time, which bounds the address space used.
constexpr qint64 kIndexBlockSize = 0x8000000; // 128 MiB

// Room reserved up front for the index: one entry per 60 bytes, but never more than 4 Mi entries (32 MiB), so that a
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
};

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
    // Asked before every view and every 256 KiB inside one.
    void setStopCheck(StopCheck stop) { stop_ = std::move(stop); }
    void setGuardedRead(GuardedRead guard) { guard_ = guard; }

    LineIndexResult build();

private:
    BlockSource& source_;
    qint64 fileSize_;
    qint64 bom_;
    QString charset_;
    qint64 blockSize_ = kIndexBlockSize;
    StopCheck stop_;
    GuardedRead guard_ = nullptr;
};

} // namespace glim_text
