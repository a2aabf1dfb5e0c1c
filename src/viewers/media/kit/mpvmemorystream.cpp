/*
 * Lets mpv play bytes that already lie in this process's memory. mpvUrlFor puts a prefix before a
 * memory URL; mpv then calls memOpen, which strips it, parses the range and hands back a cookie
 * that the read, seek, size and close callbacks share.
 */
#include "viewers/media/kit/mpvmemorystream.h"

#include "viewers/media/kit/ffinput.h"

#include "platform/core/mappedguard.h"

#include <algorithm>
#include <string_view>

#include <mpv/client.h>
#include <mpv/stream_cb.h>

namespace glim_media {

namespace {

// "mem:" URLs: the bytes of a mapping this process made, read through the fault guard.
struct MemStream {
    MemoryRange range;
    int64_t pos = 0;
};

int64_t memRead(void* cookie, char* buf, uint64_t size)
{
    auto* s = static_cast<MemStream*>(cookie);
    const int64_t left = s->range.size - s->pos;
    if (left <= 0)
        return 0;
    // One read is capped at 1 GiB, so the unsigned size fits int64_t; with 100 bytes left and 4096
    // asked for, n is 100.
    const int64_t n = std::min<int64_t>(left, int64_t(std::min<uint64_t>(size, 1u << 30)));
    // A failed copy is reported as a read error, and the position stays where it was.
    if (!glim::platform::mappedCopy(buf, s->range.data + s->pos, size_t(n)))
        return -1;
    s->pos += n;
    return n;
}

int64_t memSeek(void* cookie, int64_t offset)
{
    auto* s = static_cast<MemStream*>(cookie);
    // Seeking exactly to the end is allowed; the next read then returns 0, which mpv takes as end
    // of file.
    if (offset < 0 || offset > s->range.size)
        return MPV_ERROR_GENERIC;
    s->pos = offset;
    return offset;
}

int64_t memSize(void* cookie)
{
    return static_cast<MemStream*>(cookie)->range.size;
}

void memClose(void* cookie)
{
    delete static_cast<MemStream*>(cookie);
}

// mpv recognises custom protocols only in the "name://" form.
constexpr std::string_view kMpvMemPrefix = "glimmem://";

int memOpen(void*, char* uri, mpv_stream_cb_info* info)
{
    std::string_view u = uri ? uri : "";
    if (u.substr(0, kMpvMemPrefix.size()) != kMpvMemPrefix)
        return MPV_ERROR_LOADING_FAILED;
    u.remove_prefix(kMpvMemPrefix.size());
    auto range = parseMemoryUrl(u);
    if (!range)
        return MPV_ERROR_LOADING_FAILED;
    // mpv owns the cookie from a successful open until it calls memClose, which deletes it.
    auto* s = new MemStream{*range, 0};
    info->cookie = s;
    info->read_fn = memRead;
    info->seek_fn = memSeek;
    info->size_fn = memSize;
    info->close_fn = memClose;
    return 0;
}

} // namespace

void addMpvMemoryProtocol(mpv_handle* mpv)
{
    mpv_stream_cb_add_ro(mpv, "glimmem", nullptr, memOpen);
}

std::string mpvUrlFor(const std::string& url)
{
    if (parseMemoryUrl(url))
        return std::string(kMpvMemPrefix) + url;
    return url;
}

} // namespace glim_media
