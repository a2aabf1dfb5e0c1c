#pragma once
// "mem:" URLs in libmpv: the bytes of a mapping this process made, read through the fault guard, under a custom
// protocol (mpv recognises custom protocols only in the "name://" form).

#include <string>

struct mpv_handle;

namespace glim_media {

// Registers the protocol with one mpv instance.
void addMpvMemoryProtocol(mpv_handle* mpv);
// The url mpv is given: a "mem:" URL under the custom protocol, anything else unchanged.
std::string mpvUrlFor(const std::string& url);

} // namespace glim_media
