// Fuzz target of the kit option text handed to the media viewer from outside ("glim_mdk_adapter"): any bytes as
// name=value pairs; every pair read is checked against the parser's own bounds.
#include "viewers/media/mediaviewerutils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto pairs = glim_media::parseKitOptions(text);
    if (pairs.size() > 64)
        std::abort();
    for (const auto& pair : pairs)
        if (pair.first.contains(QLatin1Char('=')) || pair.first.contains(QLatin1Char(';')) ||
            pair.second.contains(QLatin1Char('=')) || pair.second.contains(QLatin1Char(';')))
            std::abort();
    return 0;
}
