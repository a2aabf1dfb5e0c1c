// The annotated-pages list that the sidebar reads from the helper's output file: any bytes give page indices that
// are not negative, in the order of the lines.

#include "viewers/pdf/sidebar/pdfsidebarwnd.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<int> pages = parseAnnotatedPages(bytes);
    if (pages.size() > bytes.count('\n') + 1)
        std::abort();
    for (int page : pages) {
        if (page < 0)
            std::abort();
    }
    return 0;
}
