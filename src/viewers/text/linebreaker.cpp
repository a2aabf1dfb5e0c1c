#include "viewers/text/linebreaker.h"

#include "platform/core/files.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Tables from this size on come from the platform's large blocks, which grow in place or by remapping, not copying.
constexpr qsizetype kLargeEntries = qsizetype(1) << 18; // 1 MiB
} // namespace

LineBreaker::Table::~Table()
{
    if (large)
        glim::platform::freeLargeBlock(low, size_t(capacity) * sizeof(quint32));
    else
        std::free(low);
}

LineBreaker::LineBreaker(std::initializer_list<qulonglong> entries)
{
    reserve(qsizetype(entries.size()));
    for (qulonglong e : entries)
        append(e);
}

void LineBreaker::resizeTable(Table& t, qsizetype capacity)
{
    const size_t bytes = size_t(capacity) * sizeof(quint32);
    void* p = nullptr;
    if (capacity >= kLargeEntries) {
        if (t.large) {
            p = glim::platform::resizeLargeBlock(t.low, size_t(t.capacity) * sizeof(quint32), bytes);
        } else if ((p = glim::platform::allocateLargeBlock(bytes))) {
            std::memcpy(p, t.low, size_t(t.size) * sizeof(quint32));
            std::free(t.low);
        }
    } else if (t.large) {
        if ((p = std::malloc(bytes))) {
            std::memcpy(p, t.low, size_t(t.size) * sizeof(quint32));
            glim::platform::freeLargeBlock(t.low, size_t(t.capacity) * sizeof(quint32));
        }
    } else {
        p = std::realloc(t.low, bytes);
    }
    if (!p)
        throw std::bad_alloc();
    t.low = static_cast<quint32*>(p);
    t.large = capacity >= kLargeEntries;
    t.capacity = capacity;
}

LineBreaker::Table& LineBreaker::writable(qsizetype room)
{
    if (!table_) {
        table_ = std::make_shared<Table>();
    } else if (table_.use_count() > 1) {
        auto copy = std::make_shared<Table>();
        resizeTable(*copy, std::max(table_->size + room, qsizetype(1)));
        std::memcpy(copy->low, table_->low, size_t(table_->size) * sizeof(quint32));
        copy->size = table_->size;
        copy->spans = table_->spans;
        table_ = std::move(copy);
    }
    Table& t = *table_;
    if (t.size + room > t.capacity)
        resizeTable(t, std::max({t.size + room, t.capacity * 2, qsizetype(16)}));
    return t;
}

void LineBreaker::reserve(qsizetype entries)
{
    if (entries > size())
        writable(entries - size());
}

void LineBreaker::squeeze()
{
    if (!table_ || table_->capacity == table_->size || table_->size == 0)
        return;
    Table& t = writable(0);
    resizeTable(t, t.size);
}

void LineBreaker::append(qulonglong offset)
{
    Table& t = writable(1);
    while (qulonglong(t.spans.size()) < (offset >> 32))
        t.spans.push_back(t.size);
    t.low[t.size++] = quint32(offset);
}

void LineBreaker::append(const qulonglong* offsets, qsizetype n)
{
    if (n <= 0)
        return;
    Table& t = writable(n);
    if ((offsets[n - 1] >> 32) != qulonglong(t.spans.size())) {
        for (qsizetype i = 0; i < n; ++i) {
            while (qulonglong(t.spans.size()) < (offsets[i] >> 32))
                t.spans.push_back(t.size + i);
            t.low[t.size + i] = quint32(offsets[i]);
        }
    } else {
        quint32* out = t.low + t.size;
        for (qsizetype i = 0; i < n; ++i)
            out[i] = quint32(offsets[i]);
    }
    t.size += n;
}

void LineBreaker::append(const LineBreaker& other)
{
    if (other.isEmpty())
        return;
    const LineBreaker keep = other; // `other` may be this very index
    Table& t = writable(keep.size());
    const Table& o = *keep.table_;
    for (size_t s = t.spans.size(); s < o.spans.size(); ++s)
        t.spans.push_back(t.size + o.spans[s]);
    std::memcpy(t.low + t.size, o.low, size_t(o.size) * sizeof(quint32));
    t.size += o.size;
}

void LineBreaker::copyLowTo(quint32* out) const
{
    if (table_ && table_->size > 0)
        std::memcpy(out, table_->low, size_t(table_->size) * sizeof(quint32));
}

qsizetype LineBreaker::bytesUsed() const
{
    return table_ ? table_->capacity * qsizetype(sizeof(quint32)) + qsizetype(table_->spans.size() * 8) : 0;
}

bool operator==(const LineBreaker& a, const LineBreaker& b)
{
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    return a.table_->spans == b.table_->spans &&
           std::memcmp(a.table_->low, b.table_->low, size_t(a.size()) * sizeof(quint32)) == 0;
}
