// Stands for a kernel that refuses executable memory files (vm.memfd_noexec=2, as hardened distributions set it):
// preloaded into a program, every memfd_create fails the way it fails there.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int memfd_create(const char*, unsigned int)
{
    errno = EACCES;
    return -1;
}
