// The stored shell-handler cache ("SystemViewer/ext_cache") is read back at every start: any bytes must decode or be
// refused, never crash or allocate without bound, and what decodes must survive its own encoding unchanged.
#include "viewers/syshandler/shellextscan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    glim_syshandler::HandlerMap map;
    QStringList thumbs;
    if (glim_syshandler::decodeExtCache(bytes, map, thumbs)) {
        glim_syshandler::HandlerMap again;
        QStringList thumbsAgain;
        if (!glim_syshandler::decodeExtCache(glim_syshandler::encodeExtCache(map, thumbs), again, thumbsAgain) ||
            again != map || thumbsAgain != thumbs)
            std::abort();
    } else if (!map.isEmpty() || !thumbs.isEmpty()) {
        std::abort();
    }
    return 0;
}
