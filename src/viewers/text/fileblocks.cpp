/*
 * Serves one block of a file at a time, mapped in place or copied into a buffer. Each request
 * drops the previous mapping and may overwrite the buffer, so a returned pointer must not be used
 * after the next one. A failed mapping turns the object to reading for good, and the same request
 * is then served from the buffer.
 */
#include "viewers/text/fileblocks.h"

#include "platform/core/files.h"

#include <algorithm>

namespace glim_text {

namespace {
constexpr qint64 kPage = 4096;
}

FileBlocks::FileBlocks(const ReadOnlyFile& opened, Way way) : reading_(way == Way::Read), either_(way == Way::Either)
{
    if (!file_.openSame(opened))
        error_ = QStringLiteral("the file could not be opened");
}

const uchar* FileBlocks::mapBlock(qint64 offset, qint64 length)
{
    file_.unmap();
    if (!file_.isOpen())
        return nullptr;
    // Subtracting from the size, not adding offset and length, keeps a huge offset from
    // overflowing.
    if (length <= 0 || offset < 0 || offset > file_.size() - length) {
        error_ = QStringLiteral("the block lies beyond the file");
        return nullptr;
    }
    if (!reading_) {
        if (const uchar* view = file_.map(offset, length)) {
            // Unmapping pages marked as recently used costs a little for each; a view is read once, front to back.
            glim::platform::adviseSequentialView(view, size_t(length));
            return view;
        }
        reading_ = true;
        mapFailed_ = true;
    }
    return readBlock(offset, length);
}

bool FileBlocks::unmapBlock()
{
    file_.unmap();
    return true;
}

const uchar* FileBlocks::readBlock(qint64 offset, qint64 length)
{
    // Page-aligned: read(2) into a buffer that starts a few bytes past a page boundary copies several times slower.
    if (length > capacity_) {
        // Whole pages, as aligned_alloc wants a multiple of the alignment: 300,000 bytes become 74
        // pages, 303,104 bytes.
        const qint64 capacity = std::max(kReadView, (length + kPage - 1) / kPage * kPage);
        buffer_.reset(static_cast<uchar*>(std::aligned_alloc(size_t(kPage), size_t(capacity))));
        // Zero after a failed allocation, so the next call tries again.
        capacity_ = buffer_ ? capacity : 0;
        if (!buffer_) {
            error_ = QStringLiteral("out of memory");
            return nullptr;
        }
    }
    char* out = reinterpret_cast<char*>(buffer_.get());
    for (qint64 got = 0; got < length;) {
        const qint64 n = file_.readAt(offset + got, out + got, length - got);
        if (n <= 0) {
            if (n == 0)
                readEnd_ = readEnd_ < 0 ? offset + got : std::min(readEnd_, offset + got);
            error_ = n < 0 ? QStringLiteral("read error") : QStringLiteral("the file was cut short meanwhile");
            return nullptr;
        }
        got += n;
    }
    return buffer_.get();
}

} // namespace glim_text
