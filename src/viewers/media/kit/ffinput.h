#pragma once
// Opening media with FFmpeg for the kit's information reader and audio tap: a path, or a "mem:0x<address>+<length>"
// URL naming a read-only mapping of the file that this process made. Every open and read is bounded in time through
// FFmpeg's interrupt callback, and mapped bytes are read with the platform's fault guard.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;

namespace glim_media {

struct MemoryRange {
    const uint8_t* data = nullptr;
    qint64 size = 0;
};

// "mem:0x" + lower- or upper-case hex address without sign + "+" + decimal length; both non-zero and the range must
// not wrap. Anything else (spaces, signs, overflow, trailing bytes) is not a memory URL.
std::optional<MemoryRange> parseMemoryUrl(std::string_view url);
std::string makeMemoryUrl(const void* data, qint64 size);

class FFInput {
public:
    FFInput();
    ~FFInput();
    FFInput(const FFInput&) = delete;
    FFInput& operator=(const FFInput&) = delete;

    // Opens and probes the url; each blocking FFmpeg call gets at most timeout. abort, when given, stops any call
    // as soon as it turns true.
    bool open(const std::string& url, std::chrono::milliseconds timeout, const std::atomic<bool>* abort = nullptr);
    // Opens bytes held in memory (tests and fuzzing).
    bool openBytes(const uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    void close();
    // A fresh deadline for the next blocking call.
    void armDeadline(std::chrono::milliseconds timeout);

    AVFormatContext* context() const { return m_fmt; }
    const std::string& error() const { return m_error; }

private:
    bool openWith(const std::string& url, bool memory, std::chrono::milliseconds timeout);
    static int interruptCallback(void* opaque);
    static int refuseOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int readMemory(void* opaque, uint8_t* buf, int size);
    static int64_t seekMemory(void* opaque, int64_t offset, int whence);

    AVFormatContext* m_fmt = nullptr;
    AVIOContext* m_io = nullptr;
    AVIOContext* m_fileIo = nullptr;
    MemoryRange m_memory;
    qint64 m_memoryPos = 0;
    bool m_guardedMemory = false;
    std::chrono::steady_clock::time_point m_deadline;
    const std::atomic<bool>* m_abort = nullptr;
    std::string m_error;
};

} // namespace glim_media
