#include "platform/memorymodule.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace glim::platform {

void* loadMemoryModule(const void* data, std::size_t size, const char* name, std::string* error)
{
    // Asked for as executable where the kernel knows the flag: a kernel set to seal memory files against execution
    // by default would refuse to map the module otherwise. An older kernel refuses the flag, and needs none.
    constexpr unsigned kExecutable = 0x0010U; // MFD_EXEC
    int fd = ::memfd_create(name, MFD_CLOEXEC | kExecutable);
    if (fd < 0 && errno == EINVAL)
        fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::string("memfd_create: ") + std::strerror(errno);
        return nullptr;
    }
    const char* at = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = std::string("write: ") + std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            return nullptr;
        }
        at += n;
        left -= std::size_t(n);
    }
    // The loader maps the object through the descriptor's name; once mapped, the descriptor is no longer needed.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* why = ::dlerror();
        *error = why ? why : "dlopen failed";
    }
    ::close(fd);
    return module;
}

void* memoryModuleSymbol(void* module, const char* symbol)
{
    return module ? ::dlsym(module, symbol) : nullptr;
}

} // namespace glim::platform
