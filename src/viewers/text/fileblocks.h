#pragma once
// A file's bytes for a reader that moves through it, one block at a time: mapped views read in place (under the
// mapped-read guard), or 256 KiB read(2) into a page-aligned buffer that stays in the processor's cache, where the
// file cannot be mapped (as on some network and user-space file systems) or where the reader asks for it. Which way
// is faster depends on the machine's state: a mapped scan overlaps the bytes' transfer from memory, which pays while
// memory is busy, but mapping a file the system holds in 4 KiB pages costs more than copying it when it is not (the
// one-core line index took 1.28x wc -l mapped and 1.0x read in one such state, 0.97x mapped and 1.06x read in
// another). So the line index tries both (Way::Either; the builder switches). Readers ask for blocks that start at
// multiples of kMappedView where they can: only there does the system map a large block of its cache at once. Views
// of 2 MiB keep the page-cache pages counted in the process's memory few while several threads read.

#include "utilities/sharedreadfile.h"
#include "viewers/text/lineindexbuilder.h"

#include <QString>

#include <cstdlib>
#include <memory>

namespace glim_text {

class FileBlocks : public BlockSource {
public:
    static constexpr qint64 kMappedView = qint64(2) << 20;
    static constexpr qint64 kReadView = qint64(256) << 10;

    // How the blocks come: mapped, read, or either as the reader switches (setReading), mapped first.
    enum class Way { Mapped, Read, Either };

    // The file `opened` has open, through a handle of its own: never another one that took its name meanwhile.
    explicit FileBlocks(const ReadOnlyFile& opened, Way way = Way::Mapped);

    bool isOpen() const { return file_.isOpen(); }
    // The file's size when the blocks were opened, and now.
    qint64 size() const { return file_.size(); }
    qint64 currentSize() const { return file_.currentSize(); }
    // Plain bytes from `offset`, for a reader that keeps them: as ReadOnlyFile::readAt.
    qint64 readAt(qint64 offset, char* data, qint64 maxlen) { return file_.readAt(offset, data, maxlen); }
    // Where reading met the end of the file before its size (a file cut short, or one of /sys that reads shorter
    // than it says); -1 while it has not.
    qint64 readEnd() const { return readEnd_; }
    // [offset, offset + length) within the file, any length; null on failure (errorString says why).
    const uchar* mapBlock(qint64 offset, qint64 length) override;
    bool unmapBlock() override;
    QString errorString() const override { return error_; }
    qint64 viewLimit() const override { return reading_ ? kReadView : kMappedView; }
    // With Way::Either, until a view failed to map (the file is then read throughout).
    bool switchesWay() const override { return either_ && !mapFailed_; }
    void setReading(bool reading) override
    {
        if (switchesWay())
            reading_ = reading;
    }
    // The last block lies in a mapping: read it under the mapped-read guard.
    bool mapped() const { return file_.data() != nullptr; }
    // The next block will be mapped.
    bool mapsBlocks() const { return !reading_; }

private:
    const uchar* readBlock(qint64 offset, qint64 length);

    struct Free {
        void operator()(uchar* p) const { std::free(p); }
    };
    MapReadFile file_;
    bool reading_ = false;
    bool either_ = false;
    bool mapFailed_ = false;
    std::unique_ptr<uchar, Free> buffer_; // page-aligned
    qint64 capacity_ = 0;
    qint64 readEnd_ = -1;
    QString error_;
};

} // namespace glim_text
