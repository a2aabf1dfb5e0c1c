#pragma once
// A file's bytes for a reader that moves through it, one block at a time: mapped views of 2 MiB read in place, or
// 256 KiB read(2) into a page-aligned buffer that stays in the processor's cache where the judge says copying costs
// less (for a light scan, a file the system holds in 4 KiB pages: MapReadFile::inPlaceReadPays); the first block that
// can tell decides. A file that cannot be mapped (as on some network and user-space file systems) is read. Readers
// ask for blocks that start at multiples of kMappedView where they can: only there does the system map a large block
// of its cache at once. Small views keep the page-cache pages counted in the process's memory few while several
// threads read.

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

    // Whether a mapped block's bytes are cheaper read in place than copied; tests pin the answer.
    using InPlaceJudge = bool (*)(const uchar* view, qint64 length);

    // `expectedSize`: the size the caller saw; a different one means the path names another file by now. Without a
    // judge every block that can be mapped is.
    explicit FileBlocks(const QString& path, qint64 expectedSize = -1,
                        InPlaceJudge judge = &MapReadFile::inPlaceReadPays);

    bool isOpen() const { return file_.isOpen(); }
    // [offset, offset + length) within the file, any length; null on failure (errorString says why).
    const uchar* mapBlock(qint64 offset, qint64 length) override;
    bool unmapBlock() override;
    QString errorString() const override { return error_; }
    qint64 viewLimit() const override { return reading_ ? kReadView : kMappedView; }
    // The last block lies in a mapping: read it under the mapped-read guard.
    bool mapped() const { return file_.data() != nullptr; }
    // The next block will be mapped, if the system lets it.
    bool mapsBlocks() const { return !reading_; }

private:
    const uchar* readBlock(qint64 offset, qint64 length);

    struct Free {
        void operator()(uchar* p) const { std::free(p); }
    };
    MapReadFile file_;
    InPlaceJudge judge_;
    bool reading_ = false;
    bool judged_ = false;
    std::unique_ptr<uchar, Free> buffer_; // page-aligned
    qint64 capacity_ = 0;
    QString error_;
};

} // namespace glim_text
