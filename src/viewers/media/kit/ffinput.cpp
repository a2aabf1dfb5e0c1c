/*
 * Opens one media source for FFmpeg, either a local file or a block of memory, and holds the
 * format context with the reader beneath it. open() and openBytes() choose the source and both go
 * through openWith(), which installs the interrupt callback, attaches the reader and probes the
 * streams. Blocking calls are bounded by a shared deadline and an optional abort flag. close()
 * undoes everything and runs before each open, so one object can be used again.
 */
#include "viewers/media/kit/ffinput.h"

#include "platform/core/mappedguard.h"

#include <cstring>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace glim_media {

namespace {
constexpr int kIoBufferSize = 64 * 1024;

bool parseHex(std::string_view s, uint64_t* out)
{
    // Sixteen hex digits fill 64 bits exactly, so the shift below can't lose any. "1f" gives 1 *
    // 16 + 15 = 31.
    if (s.empty() || s.size() > 16)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | uint64_t(d);
    }
    *out = v;
    return true;
}

bool parseDecimal(std::string_view s, uint64_t* out)
{
    // The largest 19-digit number is below 2^64, so the sum can't overflow.
    if (s.empty() || s.size() > 19)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}
} // namespace

// Reads "mem:0x" + hex address + "+" + decimal length: "mem:0x1000+4096" gives address 4096 and
// 4096 bytes. Anything else yields nullopt, and open() then treats the string as a file path.
std::optional<MemoryRange> parseMemoryUrl(std::string_view url)
{
    constexpr std::string_view prefix = "mem:0x";
    if (url.size() <= prefix.size() || url.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    url.remove_prefix(prefix.size());
    const size_t plus = url.find('+');
    if (plus == std::string_view::npos)
        return std::nullopt;
    uint64_t address = 0;
    uint64_t length = 0;
    if (!parseHex(url.substr(0, plus), &address) || !parseDecimal(url.substr(plus + 1), &length))
        return std::nullopt;
    // Rejects null and empty ranges, lengths that don't fit qint64, and ranges whose end would
    // wrap around the address space.
    if (address == 0 || length == 0 || length > uint64_t(std::numeric_limits<qint64>::max()) ||
        address > std::numeric_limits<uintptr_t>::max() - length)
        return std::nullopt;
    return MemoryRange{reinterpret_cast<const uint8_t*>(uintptr_t(address)), qint64(length)};
}

// The counterpart of parseMemoryUrl. The URL carries only the address, so the memory must stay
// valid while anyone may still open or read it. A null pointer or a size of zero or less gives a
// URL that the parser refuses.
std::string makeMemoryUrl(const void* data, qint64 size)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "mem:0x%llx+%lld", static_cast<unsigned long long>(uintptr_t(data)),
                  static_cast<long long>(size));
    return buf;
}

FFInput::FFInput() = default;

FFInput::~FFInput()
{
    close();
}

void FFInput::close()
{
    // The format context goes first because it still refers to the reader. It leaves that reader
    // open, as AVFMT_FLAG_CUSTOM_IO is set, so the reader is released separately below.
    if (m_fmt)
        avformat_close_input(&m_fmt);
    if (m_io) {
        // Freed through the context, not through the pointer first allocated, since FFmpeg may
        // have replaced the buffer; avio_context_free doesn't release it.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fileIo)
        avio_closep(&m_fileIo);
    m_memory = {};
    m_memoryPos = 0;
}

// The deadline is a fixed point in time, not renewed by progress, so it has to be armed before
// each blocking step. One left over from an earlier step would interrupt the next at once.
void FFInput::armDeadline(std::chrono::milliseconds timeout)
{
    m_deadline = std::chrono::steady_clock::now() + timeout;
}

int FFInput::refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// FFmpeg polls this during blocking work; 1 makes it give up. The abort flag may be null, in which
// case the deadline alone counts.
int FFInput::interruptCallback(void* opaque)
{
    auto* self = static_cast<FFInput*>(opaque);
    if (self->m_abort && self->m_abort->load(std::memory_order_relaxed))
        return 1;
    return std::chrono::steady_clock::now() > self->m_deadline ? 1 : 0;
}

int FFInput::readMemory(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<FFInput*>(opaque);
    const qint64 left = self->m_memory.size - self->m_memoryPos;
    if (left <= 0)
        return AVERROR_EOF;
    // The minimum is taken in 64 bits before narrowing, so large sources don't truncate. With
    // 100000 bytes and requests of 65536, the reads return 65536, then 34464, then end of file.
    const int n = int(std::min<qint64>(left, size));
    const uint8_t* src = self->m_memory.data + self->m_memoryPos;
    // A mapped file may shrink under us; the guarded copy turns the fault into a read error.
    if (self->m_guardedMemory) {
        if (!glim::platform::mappedCopy(buf, src, size_t(n)))
            return AVERROR(EIO);
    } else {
        std::memcpy(buf, src, size_t(n));
    }
    // Advanced only after a successful copy, so a failed read leaves the position unchanged.
    self->m_memoryPos += n;
    return n;
}

int64_t FFInput::seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<FFInput*>(opaque);
    // A query for the total size, not a seek; the position must not move.
    if (whence & AVSEEK_SIZE)
        return self->m_memory.size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = self->m_memoryPos;
        break;
    case SEEK_END:
        base = self->m_memory.size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        return AVERROR(EINVAL);
    const int64_t pos = base + offset;
    // The end itself is a valid position, and the next read there reports end of file.
    if (pos < 0 || pos > self->m_memory.size)
        return AVERROR(EINVAL);
    self->m_memoryPos = pos;
    return pos;
}

// The abort flag is kept by pointer and must outlive this input or its next open. Memory named by
// the URL is read in place with the guarded copy, as it may be a mapped file.
bool FFInput::open(const std::string& url, std::chrono::milliseconds timeout, const std::atomic<bool>* abort)
{
    close();
    m_abort = abort;
    if (auto range = parseMemoryUrl(url)) {
        m_memory = *range;
        m_guardedMemory = true;
        return openWith(std::string(), true, timeout);
    }
    return openWith(url, false, timeout);
}

// The bytes are neither copied nor owned, so the caller must keep them valid until close(). They
// are read with plain memcpy and without an abort flag, which leaves the deadline as the only
// limit.
bool FFInput::openBytes(const uint8_t* data, size_t size, std::chrono::milliseconds timeout)
{
    close();
    m_abort = nullptr;
    m_memory = MemoryRange{data, qint64(size)};
    m_guardedMemory = false;
    return openWith(std::string(), true, timeout);
}

// On failure m_error holds the reason and the members are released again, so the caller needs no
// cleanup of its own.
bool FFInput::openWith(const std::string& url, bool memory, std::chrono::milliseconds timeout)
{
    m_error.clear();
    m_fmt = avformat_alloc_context();
    if (!m_fmt) {
        m_error = "out of memory";
        return false;
    }
    m_fmt->interrupt_callback.callback = &FFInput::interruptCallback;
    // FFmpeg keeps this pointer, as does the memory reader below, so the object must stay at its
    // address while open.
    m_fmt->interrupt_callback.opaque = this;
    if (memory) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        m_io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &FFInput::readMemory, nullptr,
                                           &FFInput::seekMemory)
                      : nullptr;
        if (!m_io) {
            // Still ours if the context couldn't be made, and av_free accepts null. Once m_io
            // exists, close() frees the buffer through it.
            av_free(buffer);
            avformat_free_context(m_fmt);
            m_fmt = nullptr;
            m_error = "out of memory";
            return false;
        }
        m_fmt->pb = m_io;
        m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The one file (or our own memory) is read through a reader opened here; any other open a demuxer asks for (a
    // playlist's entries, HLS segments, references) is refused, whatever protocol or local path it names.
    armDeadline(timeout);
    if (!memory) {
        AVDictionary* ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
        // The "file:" prefix makes the whole string a path: a name such as "a:b.mp3" isn't split
        // at the colon and taken for a protocol.
        const int rc =
            avio_open2(&m_fileIo, ("file:" + url).c_str(), AVIO_FLAG_READ, &m_fmt->interrupt_callback, &ioOptions);
        av_dict_free(&ioOptions);
        if (rc < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            m_error = text;
            // avformat_open_input hasn't seen the context yet, so it is freed here by hand.
            avformat_free_context(m_fmt);
            m_fmt = nullptr;
            close();
            return false;
        }
        m_fmt->pb = m_fileIo;
        m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    m_fmt->io_open = &FFInput::refuseOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The reader is already attached, so the name serves only as a hint for detecting the format;
    // memory sources have none.
    int rc = avformat_open_input(&m_fmt, url.empty() ? nullptr : url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        m_error = text;
        m_fmt = nullptr; // freed by avformat_open_input on failure
        // The failed open doesn't free a custom reader, so close() still has that to do.
        close();
        return false;
    }
    // Probing gets its own full timeout, so an open may take up to about twice the given time.
    armDeadline(timeout);
    rc = avformat_find_stream_info(m_fmt, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        m_error = text;
        close();
        return false;
    }
    return true;
}

} // namespace glim_media
